// Failures injected by named step: an HRESULT, after K calls, N times or always, or a variant.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace QorvSim {

struct FaultRule {
    std::string step;
    std::string target;      // empty: every target
    std::string machine;     // empty: every machine
    int32_t hr = 0;
    uint64_t after = 0;      // matching calls that pass first
    int64_t times = -1;      // -1: always
    std::string mode;        // "", "noout", "lacking", "empty", "packnotobject", "applied"
    std::string modeArg;     // the property of "lacking"
    uint64_t seen = 0;
    uint64_t fired = 0;
};

struct FaultHit {
    bool hit = false;
    int32_t hr = 0;
    std::string mode;
    std::string modeArg;
};

class FaultTable {
public:
    void Add(const FaultRule& rule);
    void Clear();
    FaultHit Check(const std::string& step, const std::string& target, const std::string& machine);
    std::vector<std::string> List() const;

private:
    mutable std::mutex m_lock;
    std::vector<FaultRule> m_rules;
};

bool SameText(const std::string& a, const std::string& b);   // ASCII, without case

}  // namespace QorvSim
