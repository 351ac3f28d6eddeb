// The record of every call that reached the simulator.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace QorvSim {

using Fields = std::vector<std::pair<std::string, std::string>>;

struct JournalEntry {
    uint64_t seq = 0;
    uint32_t thread = 0;
    std::string step;
    std::string target;
    std::string machine;
    int32_t hr = 0;
    Fields fields;

    void Add(const std::string& key, const std::string& value) { fields.emplace_back(key, value); }
    std::string Line() const;
    // Every filter key=value must match one field exactly ("value*" matches a prefix).
    bool Matches(const Fields& filters) const;
};

class Journal {
public:
    void Add(JournalEntry entry);
    std::vector<std::string> Dump(const Fields& filters) const;
    size_t Count(const Fields& filters) const;
    void Clear();

private:
    static const size_t kLimit = 200000;   // oldest entries go first
    mutable std::mutex m_lock;
    std::deque<JournalEntry> m_entries;
    uint64_t m_next = 1;
};

}  // namespace QorvSim
