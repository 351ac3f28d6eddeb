// Holds a call at a named step until the test releases it, so that races run in a fixed order.
#pragma once

#include <condition_variable>
#include <list>
#include <mutex>
#include <string>

namespace QorvSim {

class HoldGates {
public:
    void Arm(const std::string& step, const std::string& target);
    // Lets a held call go on (or cancels a hold nobody reached yet); returns how many.
    int Release(const std::string& step, const std::string& target);
    bool WaitHeld(const std::string& step, const std::string& target, unsigned ms);
    // Called at every step: blocks while an armed hold matches this call.
    void Pass(const std::string& step, const std::string& target);
    void Clear();

private:
    enum class State { Armed, Held, Released };
    struct Gate {
        std::string step;
        std::string target;
        State state;
    };
    static bool Covers(const Gate& g, const std::string& step, const std::string& target);

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::list<Gate> m_gates;
};

}  // namespace QorvSim
