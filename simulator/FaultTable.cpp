/*
 * Keeps the injected-failure rules and decides, for each simulated call, whether one of them
 * fires. Add, Clear, List and Check all take one mutex, so rules can change while calls are
 * running. Check walks the rules in the order they were added. It advances the seen counter of
 * every rule that matches, but fires only the first rule that is eligible. Rules stay until Clear,
 * and List shows their counters.
 */
#include "FaultTable.h"

#include "SimCodes.h"

namespace QorvSim {

// Folds only ASCII A-Z; other bytes must be equal.
bool SameText(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t k = 0; k < a.size(); ++k) {
        char x = a[k], y = b[k];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

void FaultTable::Add(const FaultRule& rule)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_rules.push_back(rule);
}

void FaultTable::Clear()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_rules.clear();
}

FaultHit FaultTable::Check(const std::string& step, const std::string& target, const std::string& machine)
{
    std::lock_guard<std::mutex> g(m_lock);
    FaultHit hit;
    for (FaultRule& r : m_rules) {
        if (!SameText(r.step, step) || (!r.target.empty() && !SameText(r.target, target)) ||
            (!r.machine.empty() && r.machine != machine))
            continue;
        // seen advances on every matching call, even after an earlier rule has already hit, so
        // after= counts all matching calls. With after=2, calls 0 and 1 pass and the third fires.
        // times then caps fired.
        const uint64_t n = r.seen++;
        if (hit.hit || n < r.after || (r.times >= 0 && r.fired >= static_cast<uint64_t>(r.times)))
            continue;
        ++r.fired;
        hit.hit = true;
        hit.hr = r.hr;
        hit.mode = r.mode;
        hit.modeArg = r.modeArg;
    }
    return hit;
}

std::vector<std::string> FaultTable::List() const
{
    std::lock_guard<std::mutex> g(m_lock);
    std::vector<std::string> lines;
    for (const FaultRule& r : m_rules)
        lines.push_back("step=" + r.step + " target=" + r.target + " at=" + r.machine + " hr=" + ResultText(r.hr) +
                        " after=" + std::to_string(r.after) +
                        " times=" + (r.times < 0 ? std::string("always") : std::to_string(r.times)) +
                        " mode=" + r.mode + (r.modeArg.empty() ? "" : ":" + r.modeArg) +
                        " seen=" + std::to_string(r.seen) + " fired=" + std::to_string(r.fired));
    return lines;
}

}  // namespace QorvSim
