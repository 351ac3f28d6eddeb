// An owned BSTR. Running out of memory for one raises the platform's COM error, as the
// platform's own string class does.
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <comdef.h>

namespace WMIACCESS {

class CBstr {
public:
    explicit CBstr(const wchar_t* text) : m_str(SysAllocString(text ? text : L""))
    {
        if (!m_str)
            throw _com_error(E_OUTOFMEMORY);
    }
    ~CBstr() { SysFreeString(m_str); }
    CBstr(const CBstr&) = delete;
    CBstr& operator=(const CBstr&) = delete;
    operator BSTR() const { return m_str; }

private:
    BSTR m_str;
};

// Releases a COM interface pointer when it leaves scope.
template <class T>
class CComRef {
public:
    CComRef() = default;
    ~CComRef() { Reset(); }
    CComRef(const CComRef&) = delete;
    CComRef& operator=(const CComRef&) = delete;
    T** operator&() { Reset(); return &m_p; }
    T* operator->() const { return m_p; }
    T* Get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    T* Detach() { T* p = m_p; m_p = nullptr; return p; }
    void Reset()
    {
        if (m_p) {
            m_p->Release();
            m_p = nullptr;
        }
    }

private:
    T* m_p = nullptr;
};

}  // namespace WMIACCESS
