/*
 * Runs the firmware's WMI methods on the "KVT_ACPI" instance and turns their answers into the
 * shared records. Each public call hands ExecFirmwareMethod a Filler that writes the in-parameters
 * and a Reader that copies the out-parameters. The steps therefore always run in this order:
 * method signature, spawned in-parameters, fill, gated ExecMethod, read. Every answer value is
 * type-checked through VariantToInt32 and CArrayProperty, so a missing or foreign-typed value
 * becomes 0 or an empty name rather than failing the call. Only the ExecMethod itself runs between
 * the gate's Enter and Leave, and the reader runs after Leave.
 */
#include "FirmwareCalls.h"

#include <cstring>
#include <functional>

#include "ComString.h"

namespace WMIACCESS {
namespace {

// The firmware's answers are outside input (another machine's, under remote management):
// every value is type-checked, and what is missing or of a foreign type reads as 0.
// False when the value is of no integer type.
bool VariantToInt32(const VARIANT& v, int32_t* result)
{
    // Wider and unsigned types are cast to int32_t, keeping their low 32 bits: a VT_UI4 of
    // 0xFFFFFFFF reads as -1. VT_BOOL reads as 1 for any nonzero value, so VARIANT_TRUE (-1) gives
    // 1.
    switch (v.vt) {
    case VT_I4: *result = v.lVal; return true;
    case VT_UI4: *result = static_cast<int32_t>(v.ulVal); return true;
    case VT_INT: *result = v.intVal; return true;
    case VT_UINT: *result = static_cast<int32_t>(v.uintVal); return true;
    case VT_I2: *result = v.iVal; return true;
    case VT_UI2: *result = v.uiVal; return true;
    case VT_I1: *result = v.cVal; return true;
    case VT_UI1: *result = v.bVal; return true;
    case VT_I8: *result = static_cast<int32_t>(v.llVal); return true;
    case VT_UI8: *result = static_cast<int32_t>(v.ullVal); return true;
    case VT_BOOL: *result = v.boolVal ? 1 : 0; return true;
    default: *result = 0; return false;
    }
}

// For callers that only need the number; the false case has already written 0.
int32_t VariantToInt32(const VARIANT& v)
{
    int32_t result;
    VariantToInt32(v, &result);
    return result;
}

// `given`, when asked for, tells whether the property was there with an integer value.
int32_t ReadInt(IWbemClassObject* obj, const wchar_t* name, bool* given = nullptr)
{
    // The VARIANT is cleared whether Get succeeded or not, so a text or object answer is freed
    // here too.
    VARIANT v;
    VariantInit(&v);
    int32_t result = 0;
    bool found = false;
    if (SUCCEEDED(obj->Get(name, 0, &v, nullptr, nullptr)))
        found = VariantToInt32(v, &result);
    VariantClear(&v);
    if (given)
        *given = found;
    return result;
}

// A one-dimensional array property; nullptr when the property is missing or no array.
class CArrayProperty {
public:
    // Any failed check returns with m_ok still false, so every later Int or Text gives 0 or an
    // empty name. The VARIANT still owns whatever Get returned, and the destructor clears it.
    CArrayProperty(IWbemClassObject* obj, const wchar_t* name)
    {
        VariantInit(&m_v);
        if (FAILED(obj->Get(name, 0, &m_v, nullptr, nullptr)))
            return;
        // Only a direct array with a data pointer is read; a by-reference array is refused.
        if (!(m_v.vt & VT_ARRAY) || (m_v.vt & VT_BYREF) || !m_v.parray)
            return;
        if (SafeArrayGetDim(m_v.parray) != 1)
            return;
        LONG lo = 0, hi = -1;
        if (FAILED(SafeArrayGetLBound(m_v.parray, 1, &lo)) || FAILED(SafeArrayGetUBound(m_v.parray, 1, &hi)))
            return;
        m_lower = lo;
        // An empty array has upper bound lo - 1, which gives count 0. Counting in 64 bits keeps hi
        // - lo + 1 from overflowing LONG. Example: bounds 0..4 give 5.
        m_count = hi >= lo ? static_cast<LONGLONG>(hi) - lo + 1 : 0;
        // The element type is the VARIANT type without the array bit, so VT_ARRAY|VT_I4 gives
        // VT_I4.
        m_type = static_cast<VARTYPE>(m_v.vt & ~VT_ARRAY);
        m_ok = true;
    }
    ~CArrayProperty() { VariantClear(&m_v); }

    // Element i (counted from 0) as an integer; 0 when absent or not an integer.
    int32_t Int(LONG i) const
    {
        // Text, object and nested-VARIANT elements are refused because they cannot be held in the
        // plain-number union below.
        if (!Has(i) || m_type == VT_BSTR || m_type == VT_UNKNOWN || m_type == VT_DISPATCH || m_type == VT_VARIANT)
            return 0;
        union {
            LONGLONG ll;
            LONG l;
            SHORT s;
            CHAR c;
            VARIANT_BOOL b;
            unsigned char raw[16];
        } u;
        std::memset(&u, 0, sizeof u);
        // The union holds 16 bytes, so an array with wider elements reads as 0 rather than
        // overrunning it.
        if (SafeArrayGetElemsize(m_v.parray) > sizeof u)
            return 0;
        // i counts from 0 whatever the array's lower bound: with lower bound 1, i = 0 reads index
        // 1.
        LONG index = m_lower + i;
        if (FAILED(SafeArrayGetElement(m_v.parray, &index, &u)))
            return 0;
        VARIANT v;
        VariantInit(&v);
        // The element's raw bytes are placed in the VARIANT's value field under the array's
        // element type, so VariantToInt32 applies the same type rules as for single values.
        // Because the union was zeroed, a narrow type reads its unused bytes as 0.
        v.vt = m_type;
        std::memcpy(&v.llVal, &u, sizeof v.llVal);
        return VariantToInt32(v);
    }

    // Element i as text, cut to `max` characters, into `out` (max + 1 units). False when
    // absent or not text: the name then stays empty.
    void Text(LONG i, uint16_t* out, size_t max) const
    {
        // out is emptied first so that every early return leaves an empty name; the caller's
        // buffer must hold max + 1 units.
        out[0] = 0;
        if (!Has(i) || m_type != VT_BSTR)
            return;
        BSTR s = nullptr;
        LONG index = m_lower + i;
        // The BSTR handed back here is this method's to free, hence the SysFreeString at the end.
        if (FAILED(SafeArrayGetElement(m_v.parray, &index, &s)) || !s)
            return;
        size_t n = SysStringLen(s);
        // Longer text is cut: with max 3, "ABCDE" gives "ABC".
        if (n > max)
            n = max;
        for (size_t k = 0; k < n; ++k)
            out[k] = static_cast<uint16_t>(s[k]);
        out[n] = 0;
        SysFreeString(s);
    }

private:
    // m_count is 64-bit, so the comparison covers any LONG index.
    bool Has(LONG i) const { return m_ok && i >= 0 && i < m_count; }

    VARIANT m_v;
    bool m_ok = false;
    LONG m_lower = 0;
    LONGLONG m_count = 0;
    VARTYPE m_type = VT_EMPTY;
};

// The embedded object "pack" of the out-parameters; 6 when it is not an object.
WmiResult ReadPack(IWbemClassObject* out, CComRef<IWbemClassObject>& pack)
{
    VARIANT v;
    VariantInit(&v);
    WmiResult result = WMI_EXEC_FAILED;
    // The pack is accepted as either an IUnknown or an IDispatch value and asked for
    // IWbemClassObject; CComRef's operator& resets pack before it is filled. Anything else,
    // including a missing pack, gives WMI_EXEC_FAILED.
    if (SUCCEEDED(out->Get(L"pack", 0, &v, nullptr, nullptr)) && (v.vt == VT_UNKNOWN || v.vt == VT_DISPATCH) && v.punkVal) {
        if (SUCCEEDED(v.punkVal->QueryInterface(IID_IWbemClassObject, reinterpret_cast<void**>(&pack))))
            result = WMI_OK;
    }
    VariantClear(&v);
    return result;
}

void PutInt(IWbemClassObject* obj, const wchar_t* name, uint32_t value)
{
    // A VT_I4 value holds no resource, so this VARIANT needs no VariantClear.
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = static_cast<LONG>(value);   // the bits travel unchanged
    obj->Put(name, 0, &v, 0);
}

using Filler = std::function<WmiResult(IWbemClassObject* inParams)>;
using Reader = std::function<WmiResult(IWbemClassObject* outParams)>;

// The common pattern: in-signature, in-parameters, the gate around the execution, the
// out-parameters read. Everything created here is released here.
WmiResult ExecFirmwareMethod(const FirmwareTarget& t, CExecGate& gate, const wchar_t* method,
                             const Filler& fill, const Reader& read)
{
    // The same BSTR names the method for both GetMethod and ExecMethod.
    CBstr name(method);
    CComRef<IWbemClassObject> signature;
    HRESULT hr = t.acpiClass->GetMethod(name, 0, &signature, nullptr);
    if (FAILED(hr) || !signature)
        return WmiStepResult(hr, WMI_GET_METHOD_FAILED);

    CComRef<IWbemClassObject> inParams;
    // The in-parameters are an instance spawned from the method's in-signature, and fillers write
    // into it by parameter name.
    hr = signature->SpawnInstance(0, &inParams);
    if (FAILED(hr) || !inParams)
        return WmiStepResult(hr, WMI_SPAWN_FAILED);

    // A filler's failure returns before the gate, so nothing reaches the firmware.
    WmiResult filled = fill(inParams.Get());
    if (filled != WMI_OK)
        return filled;

    // A refused gate means the method never executed, and the caller gets WMI_NOT_CONNECTED.
    if (!gate.Enter())
        return WMI_NOT_CONNECTED;
    CComRef<IWbemClassObject> outParams;
    hr = t.services->ExecMethod(t.acpiPath, name, 0, nullptr, inParams.Get(), &outParams, nullptr);
    // Leave runs before any result is checked, so the gate is never held during the reader or on
    // an error return.
    gate.Leave();

    if (FAILED(hr))
        return WmiStepResult(hr, WMI_EXEC_FAILED);
    // A success with no out-parameters still counts as an execution failure, because every reader
    // needs them.
    if (!outParams)
        return WMI_EXEC_FAILED;
    return read(outParams.Get());
}

// The package of SetValue and SetWDT: an instance of "SetValuePackage" with the id under
// its own spelling, then put as the method's in-parameter.
Filler PackageFiller(const FirmwareTarget& t, const wchar_t* idName, const wchar_t* paramName, const ObjectValue* value)
{
    // The lambda keeps a reference to t, which lives for the ExecFirmwareMethod call that uses the
    // filler. Id and the values are read from value when the filler runs, not when it is built.
    return [&t, idName, paramName, value](IWbemClassObject* inParams) -> WmiResult {
        CBstr className(L"SetValuePackage");
        CComRef<IWbemClassObject> packageClass;
        HRESULT hr = t.services->GetObject(className, 0, nullptr, &packageClass, nullptr);
        if (FAILED(hr) || !packageClass)
            return WmiStepResult(hr, WMI_PACKAGE_CLASS_FAILED);
        CComRef<IWbemClassObject> package;
        hr = packageClass->SpawnInstance(0, &package);
        if (FAILED(hr) || !package)
            return WmiStepResult(hr, WMI_SPAWN_FAILED);
        // Only the property names differ between callers: SetValue uses "Id" and "InPack", SetWDT
        // uses "ID" and "Pack".
        PutInt(package.Get(), idName, value->Id);
        PutInt(package.Get(), L"Value1", value->Value1);
        PutInt(package.Get(), L"Value2", value->Value2);
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_UNKNOWN;
        // The VARIANT borrows the package pointer without AddRef and is not cleared; package's
        // CComRef releases its own reference when the lambda returns.
        v.punkVal = package.Get();
        inParams->Put(paramName, 0, &v, 0);
        return WMI_OK;
    };
}

// Puts one integer in-parameter, with the value's bits passed as VT_I4.
Filler IntFiller(const wchar_t* paramName, uint32_t value)
{
    return [paramName, value](IWbemClassObject* inParams) -> WmiResult {
        PutInt(inParams, paramName, value);
        return WMI_OK;
    };
}

// Reads Value1, Value2 and status from "pack" into the record; Id stays. `given`, when asked
// for, says whether the pack had a status.
Reader ValueReader(ObjectValue* value, bool* given = nullptr)
{
    // Value1 and Value2 reinterpret the signed reading as unsigned, so -1 becomes 0xFFFFFFFF, and
    // a missing field becomes 0.
    return [value, given](IWbemClassObject* out) -> WmiResult {
        CComRef<IWbemClassObject> pack;
        if (ReadPack(out, pack) != WMI_OK)
            return WMI_EXEC_FAILED;
        value->Value1 = static_cast<uint32_t>(ReadInt(pack.Get(), L"Value1"));
        value->Value2 = static_cast<uint32_t>(ReadInt(pack.Get(), L"Value2"));
        value->status = ReadInt(pack.Get(), L"status", given);
        return WMI_OK;
    };
}

// Reads "status" into the record; `given`, when asked for, says whether the answer had one.
Reader StatusReader(ObjectValue* value, bool* given = nullptr)
{
    // SetValue and SetWDT take status straight from the out-parameters, not from a pack.
    return [value, given](IWbemClassObject* out) -> WmiResult {
        value->status = ReadInt(out, L"status", given);
        return WMI_OK;
    };
}

}  // namespace

WmiResult FirmwareGetObjectID(const FirmwareTarget& t, CExecGate& gate, uint32_t kind, ObjectIdList* list)
{
    // kind goes in as the "ID" parameter.
    return ExecFirmwareMethod(t, gate, L"GetObjectID", IntFiller(L"ID", kind), [list](IWbemClassObject* out) {
        CComRef<IWbemClassObject> pack;
        if (ReadPack(out, pack) != WMI_OK)
            return WMI_EXEC_FAILED;
        // Only the low byte of IDNum counts, and it is then capped at OBJECT_LIST_MAX: IDNum 0x105
        // gives 5. Entries missing from the ID or IDName arrays read as 0 and an empty name.
        uint32_t count = static_cast<uint32_t>(ReadInt(pack.Get(), L"IDNum")) & 0xFFu;
        if (count > OBJECT_LIST_MAX)
            count = OBJECT_LIST_MAX;
        CArrayProperty ids(pack.Get(), L"ID");
        CArrayProperty names(pack.Get(), L"IDName");
        // After the mask count is at most 0xFF, so the uint8_t cast keeps it whole.
        list->count = static_cast<uint8_t>(count);
        for (uint32_t i = 0; i < count; ++i) {
            list->ids[i] = static_cast<uint32_t>(ids.Int(static_cast<LONG>(i)));
            names.Text(static_cast<LONG>(i), list->names[i], OBJECT_NAME_MAX);
        }
        return WMI_OK;
    });
}

WmiResult FirmwareGetObjectIDInfo(const FirmwareTarget& t, CExecGate& gate, uint32_t id, ObjectIdInfo* info)
{
    return ExecFirmwareMethod(t, gate, L"GetObjectIDInfo", IntFiller(L"ID", id), [info](IWbemClassObject* out) {
        CComRef<IWbemClassObject> pack;
        if (ReadPack(out, pack) != WMI_OK)
            return WMI_EXEC_FAILED;
        // All OBJECT_INFO_WORDS entries are written, and any word the firmware did not send is 0.
        CArrayProperty words(pack.Get(), L"info");
        for (LONG i = 0; i < OBJECT_INFO_WORDS; ++i)
            info->info[i] = words.Int(i);
        // This answer's status is read under the name "Status", unlike the "status" the other
        // readers use.
        info->status = ReadInt(pack.Get(), L"Status");
        return WMI_OK;
    });
}

WmiResult FirmwareGetValue(const FirmwareTarget& t, CExecGate& gate, uint32_t id, ObjectValue* value,
                           bool* statusGiven)
{
    // Cleared before the call so that an early failure leaves it false; ValueReader sets it only
    // after reading the pack.
    if (statusGiven)
        *statusGiven = false;
    return ExecFirmwareMethod(t, gate, L"GetValue", IntFiller(L"ID", id), ValueReader(value, statusGiven));
}

WmiResult FirmwareSetValue(const FirmwareTarget& t, CExecGate& gate, ObjectValue* value)
{
    // StatusReader writes only the record's status; its Value1 and Value2 stay as the caller set
    // them.
    return ExecFirmwareMethod(t, gate, L"SetValue", PackageFiller(t, L"Id", L"InPack", value), StatusReader(value));
}

WmiResult FirmwareSetWDT(const FirmwareTarget& t, CExecGate& gate, ObjectValue* value, bool* statusGiven)
{
    if (statusGiven)
        *statusGiven = false;
    return ExecFirmwareMethod(t, gate, L"SetWDT", PackageFiller(t, L"ID", L"Pack", value),
                              StatusReader(value, statusGiven));
}

WmiResult FirmwareSetDIO(const FirmwareTarget& t, CExecGate& gate, uint32_t data, ObjectValue* value)
{
    // data is the digital I/O data word built with the DioReadWord or DioWriteWord helpers. The
    // answer's pack fills value, whose Id stays as given.
    return ExecFirmwareMethod(t, gate, L"SetDIO", IntFiller(L"InData", data), ValueReader(value));
}

WmiResult FirmwareBiosBeep(const FirmwareTarget& t, CExecGate& gate)
{
    // BIOSBEEP skips ExecFirmwareMethod: it has no parameters and needs no signature, so only the
    // execution runs under the gate.
    CBstr name(L"BIOSBEEP");
    if (!gate.Enter())
        return WMI_NOT_CONNECTED;
    HRESULT hr = t.services->ExecMethod(t.acpiPath, name, 0, nullptr, nullptr, nullptr, nullptr);
    gate.Leave();
    return FAILED(hr) ? WmiStepResult(hr, WMI_EXEC_FAILED) : WMI_OK;
}

}  // namespace WMIACCESS
