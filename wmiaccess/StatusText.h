// The title-bar status text: written by workers, the login and reconnect threads and the
// connection code, drawn by the UI thread. Always read and replaced as a whole text.
#pragma once

#include <string>
#include <mutex>

class CStatusText {
public:
    static const size_t kCapacity = 260;   // characters, terminator included

    void Set(const wchar_t* text);         // cut to kCapacity - 1 characters
    void Clear();
    std::wstring Get() const;
    bool IsEmpty() const;

private:
    mutable std::mutex m_lock;
    std::wstring m_text;
};

extern CStatusText g_szStatus;
