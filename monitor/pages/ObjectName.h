// Firmware object names as text for the files the program writes (the hourly sensor log and
// the keys of "Set.ini").
#pragma once

#include <string>

#include "WmiRecords.h"

// The name of entry `index` of the list, as one line of text: a carriage return or a line feed
// becomes a blank, so that the name never starts another line of a file. With `iniKey`, '['
// and '=' become blanks too, so that as the key of a private-profile entry it opens no section
// and ends at no '='.
inline std::wstring ObjectNameText(const ObjectIdList& list, int index, bool iniKey = false)
{
    const uint16_t* units = list.names[index];
    std::wstring name;
    for (size_t k = 0; k < OBJECT_NAME_CHARS && units[k] != 0; ++k) {
        const wchar_t c = static_cast<wchar_t>(units[k]);
        const bool lineBreak = c == L'\r' || c == L'\n';
        const bool keySyntax = iniKey && (c == L'[' || c == L'=');
        name += (lineBreak || keySyntax) ? L' ' : c;
    }
    return name;
}
