// IWbemClassObject over one simulated class, instance or parameter object.
#pragma once

#include <windows.h>
#include <wbemidl.h>

#include <mutex>
#include <string>

#include "ComBase.h"
#include "Journal.h"
#include "SimValue.h"

namespace QorvSim {

struct ObjectContext {
    std::string machine;
    std::wstring server;      // the machine's name in "__PATH"
    std::wstring nameSpace;   // "root\wmi" or "root\cimv2"
    std::wstring method;      // signatures and in-parameters: the method they belong to
};

// {6B1F5D0E-3C1A-4B7E-9D55-0A2F6C9E8B41}: asks one of our objects for itself.
extern const IID IID_ISimClassObject;

class SimClassObject : public IWbemClassObject, public ComBase {
public:
    SimClassObject(const ObjectPtr& data, const ObjectContext& ctx);

    // A copy of the object's properties, taken under its lock.
    ObjectPtr Snapshot();
    const ObjectContext& Context() const { return m_ctx; }
    // The journal entry of a Get that was answered elsewhere from a copy of this object;
    // type: the VARIANT type handed out, null when no value was asked for.
    void RecordGet(const std::wstring& name, LONG flags, const VARTYPE* type, HRESULT hr);

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return AddRefImpl(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseImpl(); }

    // IWbemClassObject
    HRESULT STDMETHODCALLTYPE GetQualifierSet(IWbemQualifierSet** ppQualSet) override;
    HRESULT STDMETHODCALLTYPE Get(LPCWSTR wszName, LONG lFlags, VARIANT* pVal, CIMTYPE* pType, LONG* plFlavor) override;
    HRESULT STDMETHODCALLTYPE Put(LPCWSTR wszName, LONG lFlags, VARIANT* pVal, CIMTYPE Type) override;
    HRESULT STDMETHODCALLTYPE Delete(LPCWSTR wszName) override;
    HRESULT STDMETHODCALLTYPE GetNames(LPCWSTR wszQualifierName, LONG lFlags, VARIANT* pQualifierVal,
                                       SAFEARRAY** pNames) override;
    HRESULT STDMETHODCALLTYPE BeginEnumeration(LONG lEnumFlags) override;
    HRESULT STDMETHODCALLTYPE Next(LONG lFlags, BSTR* strName, VARIANT* pVal, CIMTYPE* pType, LONG* plFlavor) override;
    HRESULT STDMETHODCALLTYPE EndEnumeration() override;
    HRESULT STDMETHODCALLTYPE GetPropertyQualifierSet(LPCWSTR wszProperty, IWbemQualifierSet** ppQualSet) override;
    HRESULT STDMETHODCALLTYPE Clone(IWbemClassObject** ppCopy) override;
    HRESULT STDMETHODCALLTYPE GetObjectText(LONG lFlags, BSTR* pstrObjectText) override;
    HRESULT STDMETHODCALLTYPE SpawnDerivedClass(LONG lFlags, IWbemClassObject** ppNewClass) override;
    HRESULT STDMETHODCALLTYPE SpawnInstance(LONG lFlags, IWbemClassObject** ppNewInstance) override;
    HRESULT STDMETHODCALLTYPE CompareTo(LONG lFlags, IWbemClassObject* pCompareTo) override;
    HRESULT STDMETHODCALLTYPE GetPropertyOrigin(LPCWSTR wszName, BSTR* pstrClassName) override;
    HRESULT STDMETHODCALLTYPE InheritsFrom(LPCWSTR strAncestor) override;
    HRESULT STDMETHODCALLTYPE GetMethod(LPCWSTR wszName, LONG lFlags, IWbemClassObject** ppInSignature,
                                        IWbemClassObject** ppOutSignature) override;
    HRESULT STDMETHODCALLTYPE PutMethod(LPCWSTR wszName, LONG lFlags, IWbemClassObject* pInSignature,
                                        IWbemClassObject* pOutSignature) override;
    HRESULT STDMETHODCALLTYPE DeleteMethod(LPCWSTR wszName) override;
    HRESULT STDMETHODCALLTYPE BeginMethodEnumeration(LONG lEnumFlags) override;
    HRESULT STDMETHODCALLTYPE NextMethod(LONG lFlags, BSTR* pstrName, IWbemClassObject** ppInSignature,
                                         IWbemClassObject** ppOutSignature) override;
    HRESULT STDMETHODCALLTYPE EndMethodEnumeration() override;
    HRESULT STDMETHODCALLTYPE GetMethodQualifierSet(LPCWSTR wszMethod, IWbemQualifierSet** ppQualSet) override;
    HRESULT STDMETHODCALLTYPE GetMethodOrigin(LPCWSTR wszMethodName, BSTR* pstrClassName) override;

protected:
    void OnZombie() override;
    const char* TypeName() const override { return "IWbemClassObject"; }

private:
    JournalEntry GetEntry(const std::wstring& name, LONG flags);
    HRESULT SystemProperty(const std::wstring& name, VARIANT* pVal, bool* known);
    HRESULT NotSupported(const char* method);

    std::mutex m_lock;
    ObjectPtr m_data;
    ObjectContext m_ctx;
};

// Values of our objects as VARIANTs and back.
HRESULT ToVariant(const PropValue& v, const ObjectContext& ctx, VARIANT* out, CIMTYPE* type);
HRESULT FromVariant(const VARIANT* v, ValueKind declared, PropValue* out);
// A short text of a property value as the caller sent it, for the journal.
std::string ValueText(const Property& p);
std::string ObjectText(const ObjectData& o);

}  // namespace QorvSim
