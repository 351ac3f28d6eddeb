// VARIANTs and client identities on the hosted simulator's wire. Interface pointers travel as
// object handles: each side says how its own pointers become handles and back.
#pragma once

#include "Wire.h"

#include <objidl.h>

namespace QorvSimHost {

class ObjectCodec {
public:
    virtual ~ObjectCodec() = default;
    // Writes the tag and handle of obj (null allowed); a failure ends the call with that code.
    virtual HRESULT WriteObject(Writer& w, IUnknown* obj) = 0;
    // One reference to the object that tag and handle name (null for ObjTag::Null).
    virtual HRESULT ReadObject(ObjTag tag, uint64_t handle, IUnknown** out) = 0;
};

// Integers, reals, BOOL, BSTR, VT_NULL/EMPTY, objects and one-dimensional SAFEARRAYs of the
// scalar types and of BSTRs; other types answer DISP_E_BADVARTYPE.
HRESULT WriteVariant(Writer& w, const VARIANT* v, ObjectCodec& codec);
HRESULT ReadVariant(Reader& r, VARIANT* v, ObjectCodec& codec);

// The auth-info of a blanket: absent, or a COAUTHIDENTITY with its three texts.
void WriteIdentity(Writer& w, const void* authInfo);

// The principal name of a blanket: absent, COLE_DEFAULT_PRINCIPAL, or a text.
void WritePrincipal(Writer& w, const OLECHAR* name);

// A blanket's identity and principal rebuilt from the wire, owned for one call.
class BlanketArgs {
public:
    bool ReadIdentity(Reader& r);
    bool ReadPrincipal(Reader& r);
    void* AuthInfo() { return m_hasIdentity ? &m_identity : nullptr; }
    OLECHAR* Principal();
    bool DefaultPrincipal() const { return m_principalKind == 1; }

private:
    bool m_hasIdentity = false;
    COAUTHIDENTITY m_identity{};
    std::vector<uint8_t> m_user, m_domain, m_password;
    int m_principalKind = 0;
    std::wstring m_principal;
};

}  // namespace QorvSimHost
