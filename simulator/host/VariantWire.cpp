/*
 * Encodes VARIANTs, COAUTHIDENTITY credentials and blanket principal names onto a Writer and
 * rebuilds them from a Reader. Every variant starts with its 16-bit VARTYPE. Scalars follow as raw
 * bytes, BSTRs as presence-flagged UTF-16 texts, and arrays as a presence byte, lower bound, count
 * and elements. Interface pointers go as whatever the ObjectCodec writes, which ReadVariant
 * expects to be a tag byte and an eight-byte handle. BlanketArgs keeps the decoded texts in its
 * own buffers, so the pointers it hands out live only as long as it does.
 */
#include "VariantWire.h"

#include <cstring>

namespace QorvSimHost {

namespace {

// Bytes of one scalar of the type, 0 when it does not travel as plain bytes.
size_t ScalarSize(VARTYPE vt)
{
    // For example, VT_DATE and VT_CY are copied as 8-byte values, while VT_DECIMAL, VT_VARIANT and
    // VT_RECORD fall to 0 and are refused in both directions.
    switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_I8: case VT_UI8: case VT_R8: case VT_DATE: case VT_CY: return 8;
    default: return 0;
    }
}

// Longer identity texts are cut to this many characters when written and refused when read.
const size_t kMaxIdentityText = 32768;   // characters of one identity text

void WriteIdentityText(Writer& w, const USHORT* text, ULONG length, size_t unit)
{
    // A presence byte keeps a null text apart from an empty one. The length counts characters and
    // unit gives bytes per character, so 5 Unicode characters write a count of 5 and then 10
    // bytes.
    w.U8(text ? 1 : 0);
    if (!text)
        return;
    // A 40000-character text is sent as its first 32768 characters.
    const size_t n = length > kMaxIdentityText ? kMaxIdentityText : length;
    w.U32(static_cast<uint32_t>(n));
    w.Bytes(text, n * unit);
}

bool ReadIdentityText(Reader& r, size_t unit, std::vector<uint8_t>* buffer, USHORT** text, ULONG* length)
{
    const bool present = r.U8() != 0;
    *length = 0;
    *text = nullptr;
    if (!present)
        return r.Ok();
    const uint32_t n = r.U32();
    // n comes from the wire and is checked against the cap before any buffer is allocated.
    if (!r.Ok() || n > kMaxIdentityText)
        return false;
    // Two zero bytes more: the text ends as the caller's did.
    buffer->assign(n * unit + 2, 0);
    if (!r.Bytes(buffer->data(), n * unit))
        return false;
    *text = reinterpret_cast<USHORT*>(buffer->data());
    *length = n;
    return true;
}

}  // namespace

HRESULT WriteVariant(Writer& w, const VARIANT* v, ObjectCodec& codec)
{
    // A null VARIANT pointer travels as VT_EMPTY.
    const VARTYPE vt = v ? V_VT(v) : static_cast<VARTYPE>(VT_EMPTY);
    // By-reference variants are refused; only values are encoded.
    if (vt & VT_BYREF)
        return DISP_E_BADVARTYPE;
    const VARTYPE base = vt & VT_TYPEMASK;
    if (vt & VT_ARRAY) {
        // Arrays must be plain VT_ARRAY over a BSTR or scalar base; any other flag bits, or a base
        // of size 0, refuse the variant.
        if ((vt & ~(VT_ARRAY | VT_TYPEMASK)) || (base != VT_BSTR && ScalarSize(base) == 0))
            return DISP_E_BADVARTYPE;
        SAFEARRAY* sa = V_ARRAY(v);
        if (sa && SafeArrayGetDim(sa) != 1)
            return DISP_E_BADVARTYPE;
        w.U16(vt);
        w.U8(sa ? 1 : 0);
        if (!sa)
            return S_OK;
        // If the bound calls fail, lo=0 and hi=-1 give a count of 0. Bounds 1..3 give count 3 and
        // are sent with lower bound 1, so the reader rebuilds the same indices.
        LONG lo = 0, hi = -1;
        SafeArrayGetLBound(sa, 1, &lo);
        SafeArrayGetUBound(sa, 1, &hi);
        const uint32_t count = hi >= lo ? static_cast<uint32_t>(hi - lo + 1) : 0;
        w.I32(lo);
        w.U32(count);
        void* data = nullptr;
        // The data is locked only when there are elements, and it is unlocked under the same
        // condition below.
        if (count && FAILED(SafeArrayAccessData(sa, &data)))
            return E_UNEXPECTED;
        if (base == VT_BSTR) {
            for (uint32_t k = 0; k < count; ++k)
                w.Bstr(static_cast<BSTR*>(data)[k]);
        } else if (count) {
            // Scalar elements go as one block; for example, 3 VT_R8 elements are 24 bytes.
            w.Bytes(data, count * ScalarSize(base));
        }
        if (count)
            SafeArrayUnaccessData(sa);
        return S_OK;
    }
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
        w.U16(vt);
        return S_OK;
    case VT_BSTR:
        w.U16(vt);
        w.Bstr(V_BSTR(v));
        return S_OK;
    case VT_UNKNOWN:
    case VT_DISPATCH: {
        // The object goes to a scratch Writer first, so a codec failure leaves w without a type
        // tag that has no object after it.
        Writer obj;
        const HRESULT hr = codec.WriteObject(obj, vt == VT_UNKNOWN ? V_UNKNOWN(v) : V_DISPATCH(v));
        if (FAILED(hr))
            return hr;
        w.U16(vt);
        w.Bytes(obj.Data().data(), obj.Data().size());
        return S_OK;
    }
    default:
        break;
    }
    const size_t size = ScalarSize(vt);
    if (size == 0)
        return DISP_E_BADVARTYPE;
    w.U16(vt);
    // All scalar members of a VARIANT start at the same union address, so the first size bytes at
    // V_I8 are the value, for example 2 bytes for VT_BOOL.
    w.Bytes(&V_I8(v), size);
    return S_OK;
}

HRESULT ReadVariant(Reader& r, VARIANT* v, ObjectCodec& codec)
{
    // v is initialised first, so on each error return it is a VT_EMPTY or cleared variant.
    VariantInit(v);
    const VARTYPE vt = r.U16();
    const VARTYPE base = vt & VT_TYPEMASK;
    if (!r.Ok())
        return RPC_E_INVALID_DATA;
    if (vt & VT_ARRAY) {
        const bool present = r.U8() != 0;
        if (!present) {
            V_VT(v) = vt;
            V_ARRAY(v) = nullptr;
            return r.Ok() ? S_OK : RPC_E_INVALID_DATA;
        }
        const LONG lo = r.I32();
        const uint32_t count = r.U32();
        // 5 stands for a present string's presence byte plus its 4-byte length. The count check
        // keeps count*size within kMaxFrame before SafeArrayCreateVector allocates, for example at
        // most 4194304 four-byte elements.
        const size_t size = base == VT_BSTR ? 5 : ScalarSize(base);
        if (!r.Ok() || size == 0 || count > kMaxFrame / size)
            return RPC_E_INVALID_DATA;
        SAFEARRAY* sa = SafeArrayCreateVector(base, lo, count);
        if (!sa)
            return E_OUTOFMEMORY;
        void* data = nullptr;
        bool ok = true;
        if (count && SUCCEEDED(SafeArrayAccessData(sa, &data))) {
            if (base == VT_BSTR) {
                for (uint32_t k = 0; k < count && ok; ++k) {
                    bool has = false;
                    const std::wstring s = r.WStr(&has);
                    ok = r.Ok();
                    // An absent element string stays a null BSTR in the array.
                    static_cast<BSTR*>(data)[k] = has ? SysAllocStringLen(s.data(), static_cast<UINT>(s.size())) : nullptr;
                }
            } else {
                ok = r.Bytes(data, count * size);
            }
            SafeArrayUnaccessData(sa);
        }
        V_VT(v) = vt;
        V_ARRAY(v) = sa;
        if (!ok) {
            // VariantClear destroys the array together with any BSTRs already allocated into it.
            VariantClear(v);
            return RPC_E_INVALID_DATA;
        }
        return S_OK;
    }
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
        V_VT(v) = vt;
        return S_OK;
    case VT_BSTR: {
        bool has = false;
        const std::wstring s = r.WStr(&has);
        if (!r.Ok())
            return RPC_E_INVALID_DATA;
        V_VT(v) = VT_BSTR;
        V_BSTR(v) = has ? SysAllocStringLen(s.data(), static_cast<UINT>(s.size())) : nullptr;
        return S_OK;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
        const ObjTag tag = static_cast<ObjTag>(r.U8());
        const uint64_t handle = r.U64();
        if (!r.Ok())
            return RPC_E_INVALID_DATA;
        IUnknown* obj = nullptr;
        const HRESULT hr = codec.ReadObject(tag, handle, &obj);
        if (FAILED(hr))
            return hr;
        // Objects come back as IUnknown whatever the caller sent.
        V_VT(v) = VT_UNKNOWN;
        V_UNKNOWN(v) = obj;
        return S_OK;
    }
    default:
        break;
    }
    const size_t size = ScalarSize(vt);
    // Unknown types and short input both answer RPC_E_INVALID_DATA. V_VT is set only after the
    // bytes have arrived.
    if (size == 0 || !r.Bytes(&V_I8(v), size))
        return RPC_E_INVALID_DATA;
    V_VT(v) = vt;
    return S_OK;
}

void WriteIdentity(Writer& w, const void* authInfo)
{
    w.U8(authInfo ? 1 : 0);
    if (!authInfo)
        return;
    const COAUTHIDENTITY* id = static_cast<const COAUTHIDENTITY*>(authInfo);
    // Unicode identities carry 2 bytes per character; any other flag value is treated as 1-byte
    // text.
    const size_t unit = id->Flags == SEC_WINNT_AUTH_IDENTITY_UNICODE ? 2 : 1;
    w.U32(id->Flags);
    WriteIdentityText(w, id->User, id->UserLength, unit);
    WriteIdentityText(w, id->Domain, id->DomainLength, unit);
    WriteIdentityText(w, id->Password, id->PasswordLength, unit);
}

void WritePrincipal(Writer& w, const OLECHAR* name)
{
    // COLE_DEFAULT_PRINCIPAL is a sentinel pointer rather than a text, so it is matched by address
    // and sent as kind 1. Null is sent as kind 0 and a real name as kind 2.
    if (name == COLE_DEFAULT_PRINCIPAL) {
        w.U8(1);
    } else if (!name) {
        w.U8(0);
    } else {
        w.U8(2);
        w.WStr(name);
    }
}

bool BlanketArgs::ReadIdentity(Reader& r)
{
    m_hasIdentity = r.U8() != 0;
    if (!m_hasIdentity)
        return r.Ok();
    // The identity is reset so that no field from an earlier read survives. Its three text
    // pointers end up inside m_user, m_domain and m_password.
    m_identity = COAUTHIDENTITY{};
    m_identity.Flags = r.U32();
    const size_t unit = m_identity.Flags == SEC_WINNT_AUTH_IDENTITY_UNICODE ? 2 : 1;
    return ReadIdentityText(r, unit, &m_user, &m_identity.User, &m_identity.UserLength) &&
           ReadIdentityText(r, unit, &m_domain, &m_identity.Domain, &m_identity.DomainLength) &&
           ReadIdentityText(r, unit, &m_password, &m_identity.Password, &m_identity.PasswordLength);
}

bool BlanketArgs::ReadPrincipal(Reader& r)
{
    m_principalKind = r.U8();
    if (m_principalKind == 2)
        m_principal = r.WStr();
    // Kinds above 2 are refused, so Principal only sees 0, 1 or 2.
    return r.Ok() && m_principalKind <= 2;
}

OLECHAR* BlanketArgs::Principal()
{
    if (m_principalKind == 1)
        return COLE_DEFAULT_PRINCIPAL;
    // The returned pointer aims into m_principal and stays valid until this object is destroyed or
    // read again.
    return m_principalKind == 2 ? &m_principal[0] : nullptr;
}

}  // namespace QorvSimHost
