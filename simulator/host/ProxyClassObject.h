// IWbemClassObject of the locator DLL: a class, instance or parameter object of the service.
#pragma once

#include <wbemidl.h>

#include <memory>
#include <mutex>
#include <vector>

#include "ProxyBase.h"

namespace QorvSimHost {

// What the service sent with an object's handle: each property as its Get answers it.
struct PropertyCopy {
    std::wstring name;
    HRESULT hr;
    VARIANT value;
    CIMTYPE type;
};

class ObjectCopy {
public:
    ObjectCopy() = default;
    ~ObjectCopy();
    ObjectCopy(const ObjectCopy&) = delete;
    ObjectCopy& operator=(const ObjectCopy&) = delete;

    // The copy written after a handle (nested objects with their own copies); null when
    // the service sent none or the data is broken.
    static std::shared_ptr<const ObjectCopy> Read(Reader& r, const std::string& address);
    // The property of that name (compared without case), else null.
    const PropertyCopy* Find(const wchar_t* name) const;

private:
    std::vector<PropertyCopy> m_props;
};

class ProxyClassObject : public IWbemClassObject, public ProxyBase {
public:
    ProxyClassObject(uint64_t handle, const std::string& address, std::shared_ptr<const ObjectCopy> copy = nullptr)
        : ProxyBase(handle, address), m_copy(std::move(copy)) {}

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return AddRefImpl(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseImpl(); }

    // IWbemClassObject: the calls that travel
    HRESULT STDMETHODCALLTYPE Get(LPCWSTR wszName, LONG lFlags, VARIANT* pVal, CIMTYPE* pType, LONG* plFlavor) override;
    HRESULT STDMETHODCALLTYPE Put(LPCWSTR wszName, LONG lFlags, VARIANT* pVal, CIMTYPE Type) override;
    HRESULT STDMETHODCALLTYPE GetMethod(LPCWSTR wszName, LONG lFlags, IWbemClassObject** ppInSignature,
                                        IWbemClassObject** ppOutSignature) override;
    HRESULT STDMETHODCALLTYPE SpawnInstance(LONG lFlags, IWbemClassObject** ppNewInstance) override;
    HRESULT STDMETHODCALLTYPE Clone(IWbemClassObject** ppCopy) override;

    // IWbemClassObject: not supported by the simulator
    HRESULT STDMETHODCALLTYPE GetQualifierSet(IWbemQualifierSet**) override;
    HRESULT STDMETHODCALLTYPE Delete(LPCWSTR) override;
    HRESULT STDMETHODCALLTYPE GetNames(LPCWSTR, LONG, VARIANT*, SAFEARRAY**) override;
    HRESULT STDMETHODCALLTYPE BeginEnumeration(LONG) override;
    HRESULT STDMETHODCALLTYPE Next(LONG, BSTR*, VARIANT*, CIMTYPE*, LONG*) override;
    HRESULT STDMETHODCALLTYPE EndEnumeration() override;
    HRESULT STDMETHODCALLTYPE GetPropertyQualifierSet(LPCWSTR, IWbemQualifierSet**) override;
    HRESULT STDMETHODCALLTYPE GetObjectText(LONG, BSTR*) override;
    HRESULT STDMETHODCALLTYPE SpawnDerivedClass(LONG, IWbemClassObject**) override;
    HRESULT STDMETHODCALLTYPE CompareTo(LONG, IWbemClassObject*) override;
    HRESULT STDMETHODCALLTYPE GetPropertyOrigin(LPCWSTR, BSTR*) override;
    HRESULT STDMETHODCALLTYPE InheritsFrom(LPCWSTR) override;
    HRESULT STDMETHODCALLTYPE PutMethod(LPCWSTR, LONG, IWbemClassObject*, IWbemClassObject*) override;
    HRESULT STDMETHODCALLTYPE DeleteMethod(LPCWSTR) override;
    HRESULT STDMETHODCALLTYPE BeginMethodEnumeration(LONG) override;
    HRESULT STDMETHODCALLTYPE NextMethod(LONG, BSTR*, IWbemClassObject**, IWbemClassObject**) override;
    HRESULT STDMETHODCALLTYPE EndMethodEnumeration() override;
    HRESULT STDMETHODCALLTYPE GetMethodQualifierSet(LPCWSTR, IWbemQualifierSet**) override;
    HRESULT STDMETHODCALLTYPE GetMethodOrigin(LPCWSTR, BSTR*) override;

protected:
    const char* TypeName() const override { return "IWbemClassObject"; }
    bool DeferRelease() const override { return true; }
    void OnFinalRelease() override;

private:
    HRESULT NotSupported(const char* method);
    std::shared_ptr<const ObjectCopy> Copy();
    // A Get request: the name as spelled, the flags and the want bits.
    Writer GetRequest(LPCWSTR name, LONG flags, uint8_t want) const;

    // Objects that came by value (out-parameters) answer Get from this copy, as WMI's
    // objects do in the caller's process; the service still journals each read.
    std::mutex m_copyLock;
    std::shared_ptr<const ObjectCopy> m_copy;
};

}  // namespace QorvSimHost
