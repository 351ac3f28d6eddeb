/*
 * Lets a test freeze a simulated call at a named step and let it go later. A test thread uses Arm,
 * Release, WaitHeld and Clear, while the calling threads use Pass. All of them share the gate list
 * under one mutex and one condition variable, which is notified on each state change. A gate moves
 * from Armed, to Held when Pass meets it, to Released by Release or Clear, and is then erased by
 * the Pass that was waiting on it. The usual order is: hold, start the call, wait-held, release.
 */
#include "HoldGates.h"

#include <chrono>

#include "FaultTable.h"

namespace QorvSim {

// An empty target on either side matches anything. Release and WaitHeld use this looser test,
// while Pass treats only the gate's own empty target as a wildcard.
bool HoldGates::Covers(const Gate& g, const std::string& step, const std::string& target)
{
    return SameText(g.step, step) && (g.target.empty() || target.empty() || SameText(g.target, target));
}

void HoldGates::Arm(const std::string& step, const std::string& target)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_gates.push_back(Gate{step, target, State::Armed});
}

int HoldGates::Release(const std::string& step, const std::string& target)
{
    std::lock_guard<std::mutex> g(m_lock);
    int n = 0;
    for (auto it = m_gates.begin(); it != m_gates.end();) {
        // Gates already Released are skipped, so a repeated release does not count them again.
        if (!Covers(*it, step, target) || it->state == State::Released) {
            ++it;
            continue;
        }
        ++n;
        // A held gate is only marked; its waiting Pass erases it. An armed gate nobody reached is
        // removed outright, which cancels the hold. Both cases count toward n.
        if (it->state == State::Held) {
            it->state = State::Released;
            ++it;
        } else {
            it = m_gates.erase(it);
        }
    }
    m_changed.notify_all();
    return n;
}

bool HoldGates::WaitHeld(const std::string& step, const std::string& target, unsigned ms)
{
    std::unique_lock<std::mutex> g(m_lock);
    // The predicate is checked before waiting, so a gate that is already held returns true at
    // once; false means the time ran out.
    return m_changed.wait_for(g, std::chrono::milliseconds(ms), [&] {
        for (const Gate& gate : m_gates)
            if (gate.state == State::Held && Covers(gate, step, target))
                return true;
        return false;
    });
}

void HoldGates::Pass(const std::string& step, const std::string& target)
{
    std::unique_lock<std::mutex> g(m_lock);
    if (m_gates.empty())
        return;
    // Only the first armed gate that matches takes the call. No other method erases a Held or
    // Released gate, so it stays in the list while wait drops the lock.
    for (auto it = m_gates.begin(); it != m_gates.end(); ++it) {
        if (it->state != State::Armed || !SameText(it->step, step) ||
            (!it->target.empty() && !SameText(it->target, target)))
            continue;
        it->state = State::Held;
        m_changed.notify_all();
        m_changed.wait(g, [&] { return it->state == State::Released; });
        m_gates.erase(it);
        return;
    }
}

void HoldGates::Clear()
{
    std::lock_guard<std::mutex> g(m_lock);
    // Held calls are released and armed gates are dropped. Released gates stay for their own Pass
    // to erase.
    for (auto it = m_gates.begin(); it != m_gates.end();) {
        if (it->state == State::Held) {
            it->state = State::Released;
            ++it;
        } else if (it->state == State::Armed) {
            it = m_gates.erase(it);
        } else {
            ++it;
        }
    }
    m_changed.notify_all();
}

}  // namespace QorvSim
