// The hourly sensor log: an INI-style file, one line "key=value" per entry, added at the end
// of its section. Entries are never rewritten: the keys hold "=" themselves, which a
// private-profile writer would take apart when it writes the file back.
#pragma once

#include <string>

class CSensorLog {
public:
    // Adds the entry to the section, creating the file and the section when missing. Safe to
    // call from several threads at once (the temperature and fan workers share one file).
    static bool Append(const std::wstring& path, const std::wstring& section,
                       const std::wstring& key, const std::wstring& value);
};
