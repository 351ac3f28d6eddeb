/*
 * Keeps a bounded log of calls in a deque under one mutex. Add stamps each entry with an
 * increasing seq and drops the oldest entry once kLimit is exceeded. Dump and Count apply the same
 * filter rules, and Dump renders matching entries as key=value lines through Line. Clear empties
 * the log but leaves m_next alone, so seq numbers keep rising across clears.
 */
#include "Journal.h"

#include "SimCodes.h"

namespace QorvSim {

namespace {

// Empty values and values containing a blank, tab or quote are wrapped in quotes, so "" prints as
// `""` and "a b" as `"a b"`. Embedded quotes are not escaped.
std::string Quoted(const std::string& v)
{
    if (!v.empty() && v.find_first_of(" \t\"") == std::string::npos)
        return v;
    return "\"" + v + "\"";
}

// A trailing * asks for a prefix match: "Exec*" matches "ExecMethod", and "*" alone matches
// anything. A value shorter than the prefix fails.
bool ValueMatches(const std::string& want, const std::string& have)
{
    if (!want.empty() && want.back() == '*')
        return have.compare(0, want.size() - 1, want, 0, want.size() - 1) == 0;
    return want == have;
}

}  // namespace

std::string JournalEntry::Line() const
{
    std::string line = "seq=" + std::to_string(seq) + " thread=" + std::to_string(thread) + " step=" + step +
                       " target=" + Quoted(target) + " machine=" + machine + " hr=" + ResultText(hr);
    for (const auto& f : fields)
        line += " " + f.first + "=" + Quoted(f.second);
    return line;
}

bool JournalEntry::Matches(const Fields& filters) const
{
    // Filters combine with AND, and an empty filter list matches every entry. A key that is not a
    // fixed column matches if any extra field with that key matches.
    for (const auto& f : filters) {
        bool ok = false;
        if (f.first == "step")
            ok = ValueMatches(f.second, step);
        else if (f.first == "target")
            ok = ValueMatches(f.second, target);
        else if (f.first == "machine")
            ok = ValueMatches(f.second, machine);
        else if (f.first == "hr")
            ok = ValueMatches(f.second, ResultText(hr));
        else if (f.first == "thread")
            ok = ValueMatches(f.second, std::to_string(thread));
        else
            for (const auto& have : fields)
                ok = ok || (have.first == f.first && ValueMatches(f.second, have.second));
        if (!ok)
            return false;
    }
    return true;
}

void Journal::Add(JournalEntry entry)
{
    std::lock_guard<std::mutex> g(m_lock);
    // seq is assigned under the lock, so entries are numbered in the order they were added.
    entry.seq = m_next++;
    m_entries.push_back(std::move(entry));
    // Drops one entry from the front, so the log never holds more than kLimit.
    if (m_entries.size() > kLimit)
        m_entries.pop_front();
}

std::vector<std::string> Journal::Dump(const Fields& filters) const
{
    std::lock_guard<std::mutex> g(m_lock);
    std::vector<std::string> lines;
    for (const JournalEntry& e : m_entries)
        if (e.Matches(filters))
            lines.push_back(e.Line());
    return lines;
}

size_t Journal::Count(const Fields& filters) const
{
    std::lock_guard<std::mutex> g(m_lock);
    size_t n = 0;
    for (const JournalEntry& e : m_entries)
        n += e.Matches(filters) ? 1 : 0;
    return n;
}

void Journal::Clear()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_entries.clear();
}

}  // namespace QorvSim
