// A wide text with value semantics: every copy owns its characters, so copies may move
// freely between threads. Formatting accepts only a literal format and plain arguments.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <string>
#include <type_traits>

class CString {
public:
    CString() = default;
    CString(const wchar_t* text) : m_str(text ? text : L"") {}
    CString(const wchar_t* text, int length);
    CString(wchar_t ch, int repeat = 1) : m_str(repeat > 0 ? repeat : 0, ch) {}
    CString(const std::wstring& text) : m_str(text) {}
    explicit CString(const char* text);   // from the ANSI code page

    operator const wchar_t*() const { return m_str.c_str(); }
    const wchar_t* GetString() const { return m_str.c_str(); }
    const std::wstring& str() const { return m_str; }

    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    wchar_t GetAt(int index) const { return m_str.at(static_cast<size_t>(index)); }
    void SetAt(int index, wchar_t ch) { m_str.at(static_cast<size_t>(index)) = ch; }

    CString& operator=(const wchar_t* text) { m_str = text ? text : L""; return *this; }
    CString& operator+=(const CString& other) { m_str += other.m_str; return *this; }
    CString& operator+=(const wchar_t* text) { if (text) m_str += text; return *this; }
    CString& operator+=(wchar_t ch) { m_str += ch; return *this; }

    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_str + b.m_str); }
    friend CString operator+(const CString& a, const wchar_t* b) { CString r(a); r += b; return r; }
    friend CString operator+(const wchar_t* a, const CString& b) { CString r(a); r += b; return r; }
    friend CString operator+(const CString& a, wchar_t b) { CString r(a); r += b; return r; }
    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
    friend bool operator==(const CString& a, const wchar_t* b) { return a.m_str == (b ? b : L""); }
    friend bool operator==(const wchar_t* a, const CString& b) { return b == a; }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, const wchar_t* b) { return !(a == b); }
    friend bool operator<(const CString& a, const CString& b) { return a.m_str < b.m_str; }

    int Compare(const wchar_t* text) const { return m_str.compare(text ? text : L""); }
    int CompareNoCase(const wchar_t* text) const;
    CString Left(int count) const;
    CString Right(int count) const;
    CString Mid(int first, int count = -1) const;
    int Find(wchar_t ch, int start = 0) const;
    int Find(const wchar_t* text, int start = 0) const;
    int ReverseFind(wchar_t ch) const;
    CString& MakeUpper();
    CString& MakeLower();
    CString& Trim();
    int Replace(const wchar_t* oldText, const wchar_t* newText);

    // The text of a string resource of this module; FALSE when there is none.
    BOOL LoadString(UINT id);

    // printf-style formatting with the platform's wide conventions (%s takes a wide text).
    // The format must be a literal, so outside text can never become a format; arguments must
    // be numbers or pointers (pass a CString as its GetString()).
    template <size_t N, class... Args>
    void Format(const wchar_t (&format)[N], Args... args) {
        CheckArgs<Args...>();
        m_str = FormatText(format, args...);
    }
    template <size_t N, class... Args>
    void AppendFormat(const wchar_t (&format)[N], Args... args) {
        CheckArgs<Args...>();
        m_str += FormatText(format, args...);
    }

private:
    template <class... Args>
    static void CheckArgs() {
        static_assert(((std::is_arithmetic<Args>::value || std::is_pointer<Args>::value ||
                        std::is_enum<Args>::value) && ...),
                      "Format takes numbers and pointers only; pass a CString as GetString()");
    }
    template <class... Args>
    static std::wstring FormatText(const wchar_t* format, Args... args) {
        std::wstring out(128, L'\0');
        for (;;) {
            int n = _snwprintf(&out[0], out.size(), format, args...);
            if (n >= 0 && static_cast<size_t>(n) < out.size()) {
                out.resize(static_cast<size_t>(n));
                return out;
            }
            if (out.size() >= (1u << 24)) return std::wstring();   // runaway width: give up
            out.assign(out.size() * 2, L'\0');
        }
    }

    std::wstring m_str;
};
