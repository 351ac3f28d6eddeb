/*
 * Appends key=value entries to an INI-style text file by reading the whole file, splicing the
 * entry in and writing the whole file back. Text is converted to the ANSI code page first. A
 * process-wide mutex serializes each Append, so two threads never interleave a read and a write.
 */
#include "SensorLog.h"

#include <winsock2.h>
#include <windows.h>

#include <mutex>

namespace {

std::mutex g_logLock;

std::string ToAnsi(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    // A failed conversion gives an empty string, not an error.
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &out[0], n,
                            nullptr, nullptr);
    return out;
}

bool ReadAll(const std::wstring& path, std::string& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    bool ok = true;
    char chunk[4096];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr)) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        bytes.append(chunk, got);
    }
    CloseHandle(file);
    return ok;
}

bool WriteAll(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

// The line's text without surrounding blanks and tabs.
std::string Trimmed(const std::string& bytes, size_t begin, size_t end)
{
    while (begin < end && (bytes[begin] == ' ' || bytes[begin] == '\t'))
        ++begin;
    // The '\r' of a CRLF line end is dropped too, because lines are split at '\n' only.
    while (end > begin && (bytes[end - 1] == ' ' || bytes[end - 1] == '\t' || bytes[end - 1] == '\r'))
        --end;
    return bytes.substr(begin, end - begin);
}

bool SameHeader(const std::string& line, const std::string& header)
{
    // The header is matched case-insensitively under the invariant locale.
    return line.size() == header.size()
        && CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, line.data(), static_cast<int>(line.size()),
                          header.data(), static_cast<int>(header.size())) == CSTR_EQUAL;
}

}  // namespace

bool CSensorLog::Append(const std::wstring& path, const std::wstring& section,
                        const std::wstring& key, const std::wstring& value)
{
    const std::string header = "[" + ToAnsi(section) + "]";
    const std::string entry = ToAnsi(key) + "=" + ToAnsi(value) + "\r\n";

    std::lock_guard<std::mutex> guard(g_logLock);
    std::string bytes;
    if (!ReadAll(path, bytes))
        return false;
    // An unterminated last line is closed, so an appended header or entry starts on a line of its
    // own.
    if (!bytes.empty() && bytes.back() != '\n')
        bytes += "\r\n";

    // Find the section; the entry goes after its last non-blank line.
    size_t insertAt = std::string::npos;
    bool inSection = false;
    for (size_t begin = 0; begin < bytes.size();) {
        size_t end = bytes.find('\n', begin);
        const size_t next = end == std::string::npos ? bytes.size() : end + 1;
        if (end == std::string::npos)
            end = bytes.size();
        const std::string line = Trimmed(bytes, begin, end);
        if (!line.empty() && line[0] == '[') {
            // The next header after the matching section ends the search, so a later section with
            // the same name is never reached.
            if (inSection)
                break;
            inSection = SameHeader(line, header);
            if (inSection)
                insertAt = next;
        } else if (inSection && !line.empty()) {
            // Each non-blank line moves the insertion point past itself, so blank lines at the
            // section's end stay after the new entry.
            insertAt = next;
        }
        begin = next;
    }

    // With no matching section, a new one is added at the end of the file.
    if (insertAt == std::string::npos)
        bytes += header + "\r\n" + entry;
    else
        bytes.insert(insertAt, entry);
    return WriteAll(path, bytes);
}
