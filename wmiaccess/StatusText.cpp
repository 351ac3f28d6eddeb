/*
 * Holds one status text under a mutex. Set cuts the text to kCapacity - 1 characters before
 * locking and then swaps it in, so readers always get one whole text.
 */
#include "StatusText.h"

CStatusText g_szStatus;

void CStatusText::Set(const wchar_t* text)
{
    std::wstring value = text ? text : L"";
    if (value.size() > kCapacity - 1)
        value.resize(kCapacity - 1);
    std::lock_guard<std::mutex> hold(m_lock);
    m_text.swap(value);
}

void CStatusText::Clear()
{
    Set(L"");
}

std::wstring CStatusText::Get() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_text;
}

bool CStatusText::IsEmpty() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_text.empty();
}
