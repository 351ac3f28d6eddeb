// A small WMI client for the simulator's tests and benchmark: the calls the system makes,
// with every HRESULT kept for the test to check.
#pragma once

#include <windows.h>
#include <wbemidl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace SimTest {

// Owns one COM reference.
template <class T>
class Ref {
public:
    Ref() = default;
    ~Ref() { Reset(); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    T** Out() { Reset(); return &m_p; }
    T* operator->() const { return m_p; }
    T* Get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    void Reset()
    {
        if (m_p)
            m_p->Release();
        m_p = nullptr;
    }
    T* Detach()
    {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }

private:
    T* m_p = nullptr;
};

std::string Sim(const std::string& command);   // QorvSim::Command
long SimNumber(const std::string& command);     // the answer as a number

struct Identity {
    std::wstring user;
    std::wstring password;
    COAUTHIDENTITY ident{};
    void Fill();
};

// One connection as the firmware access layer makes it.
class Client {
public:
    // server empty: local. Stops at the first failing step; step() names it.
    HRESULT Connect(const std::wstring& server = L"", const std::wstring& user = L"", const std::wstring& password = L"");
    const std::string& FailedStep() const { return m_step; }

    // The firmware method pattern: GetMethod, SpawnInstance, Put, ExecMethod.
    HRESULT Call(const wchar_t* method, const wchar_t* inName, int32_t inValue, IWbemClassObject** out);
    // The same from any number of threads at once (no failed step kept).
    HRESULT CallShared(const wchar_t* method, const wchar_t* inName, int32_t inValue, IWbemClassObject** out) const;
    HRESULT CallWithPackage(const wchar_t* method, const wchar_t* packName, const wchar_t* idName, int32_t id,
                            int32_t v1, int32_t v2, IWbemClassObject** out);
    HRESULT Beep();
    HRESULT OsMethod(const wchar_t* method);

    IWbemServices* Wmi() const { return m_wmi.Get(); }
    IWbemServices* Cimv2() const { return m_cimv2.Get(); }
    IWbemClassObject* AcpiClass() const { return m_class.Get(); }
    const std::wstring& AcpiPath() const { return m_acpiPath; }
    const std::wstring& OsPath() const { return m_osPath; }

private:
    HRESULT Step(const char* name, HRESULT hr);
    HRESULT Invoke(const wchar_t* method, const wchar_t* inName, int32_t inValue, IWbemClassObject** out,
                   std::string* failedStep) const;
    HRESULT FindInstance(IWbemServices* services, const wchar_t* query, std::wstring* path);

    Identity m_id;
    bool m_remote = false;
    Ref<IWbemLocator> m_locator;
    Ref<IWbemServices> m_wmi;
    Ref<IWbemServices> m_cimv2;
    Ref<IWbemClassObject> m_class;
    std::wstring m_acpiPath;
    std::wstring m_osPath;
    std::string m_step;
};

// Reads a property; VT_EMPTY when the read fails.
HRESULT GetProp(IWbemClassObject* obj, const wchar_t* name, VARIANT* v);
int32_t GetInt(IWbemClassObject* obj, const wchar_t* name);
// The embedded "pack" of out-parameters (null when absent).
IWbemClassObject* GetPack(IWbemClassObject* out);
std::vector<int32_t> GetInts(IWbemClassObject* obj, const wchar_t* name);
std::vector<std::wstring> GetStrings(IWbemClassObject* obj, const wchar_t* name);

}  // namespace SimTest
