/*
 * Implements the CString members that need more than one line (ANSI conversion, case-insensitive
 * comparison, substrings, searching, case changes, trimming, replacement and resource loading),
 * all on the std::wstring member. Positions are ints, and -1 means not found. Negative or
 * oversized starts and counts are clamped, so these members return empty or shorter text instead
 * of throwing.
 */
#include "CString.h"

#include <algorithm>
#include <cwctype>

CString::CString(const wchar_t* text, int length) {
    if (text && length > 0) m_str.assign(text, static_cast<size_t>(length));
}

CString::CString(const char* text) {
    if (!text || !*text) return;
    // The first call counts the wide characters, terminator included. A result of 0 (failure) or 1
    // (only the terminator) leaves the string empty, and the terminator is cut after the second
    // call.
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 1) return;
    m_str.assign(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &m_str[0], n);
    m_str.resize(static_cast<size_t>(n - 1));
}

int CString::CompareNoCase(const wchar_t* text) const {
    return _wcsicmp(m_str.c_str(), text ? text : L"");
}

CString CString::Left(int count) const {
    if (count <= 0) return CString();
    return CString(m_str.substr(0, static_cast<size_t>(count)));
}

CString CString::Right(int count) const {
    if (count <= 0) return CString();
    // For example, "hello".Right(3) gives n=3 and substr(2), which is "llo"; a count beyond the
    // length returns the whole text.
    size_t n = std::min(static_cast<size_t>(count), m_str.size());
    return CString(m_str.substr(m_str.size() - n));
}

CString CString::Mid(int first, int count) const {
    if (first < 0) first = 0;
    if (static_cast<size_t>(first) >= m_str.size()) return CString();
    // A negative count takes everything to the end.
    if (count < 0) return CString(m_str.substr(static_cast<size_t>(first)));
    return CString(m_str.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

int CString::Find(wchar_t ch, int start) const {
    if (start < 0) start = 0;
    size_t at = m_str.find(ch, static_cast<size_t>(start));
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CString::Find(const wchar_t* text, int start) const {
    if (!text) return -1;
    if (start < 0) start = 0;
    size_t at = m_str.find(text, static_cast<size_t>(start));
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(wchar_t ch) const {
    size_t at = m_str.rfind(ch);
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

CString& CString::MakeUpper() {
    for (auto& c : m_str) c = static_cast<wchar_t>(std::towupper(c));
    return *this;
}

CString& CString::MakeLower() {
    for (auto& c : m_str) c = static_cast<wchar_t>(std::towlower(c));
    return *this;
}

CString& CString::Trim() {
    // Only space, tab, CR and LF count as white space; text made only of them becomes empty.
    size_t b = m_str.find_first_not_of(L" \t\r\n");
    if (b == std::wstring::npos) { m_str.clear(); return *this; }
    size_t e = m_str.find_last_not_of(L" \t\r\n");
    m_str = m_str.substr(b, e - b + 1);
    return *this;
}

int CString::Replace(const wchar_t* oldText, const wchar_t* newText) {
    if (!oldText || !*oldText) return 0;
    std::wstring from(oldText), to(newText ? newText : L"");
    int count = 0;
    // The search resumes after the inserted text, so new text that contains the old one is not
    // replaced again. For example, "aXa" with "a" replaced by "aa" becomes "aaXaa" and returns 2.
    // A null newText deletes each occurrence.
    for (size_t at = m_str.find(from); at != std::wstring::npos; at = m_str.find(from, at + to.size())) {
        m_str.replace(at, from.size(), to);
        ++count;
    }
    return count;
}

BOOL CString::LoadString(UINT id) {
    const wchar_t* res = nullptr;
    // With a buffer length of 0, LoadStringW stores a pointer to the resource's read-only text and
    // returns its length; that text has no terminator, so the length is used to copy it.
    int n = ::LoadStringW(::GetModuleHandleW(nullptr), id, reinterpret_cast<LPWSTR>(&res), 0);
    if (n <= 0 || !res) {
        m_str.clear();
        return FALSE;
    }
    m_str.assign(res, static_cast<size_t>(n));
    return TRUE;
}
