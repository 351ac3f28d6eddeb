// The firmware's WMI contract: the methods of "KVT_ACPI", their parameter names, the
// package class and the out-parameters read into the records. Shared by the monitoring
// program (under its mutex) and the SDK library (without one).
#pragma once

#include <windows.h>
#include <wbemidl.h>

#include <cstdint>

#include "WmiRecords.h"
#include "WmiResult.h"

namespace WMIACCESS {

// What a firmware call needs of a connection; the caller keeps these alive for the call.
struct FirmwareTarget {
    IWbemServices* services;
    IWbemClassObject* acpiClass;
    BSTR acpiPath;
};

// Wraps the execution step. Enter returns false when the call must not execute (8).
class CExecGate {
public:
    virtual ~CExecGate() = default;
    virtual bool Enter() = 0;
    virtual void Leave() = 0;
};

// Executes with no guard at all.
class COpenGate : public CExecGate {
public:
    bool Enter() override { return true; }
    void Leave() override {}
};

// Each returns a WmiResult; the record is written only on 0. They never touch a connected
// flag: the caller tests its own before and clears it on 17.
WmiResult FirmwareGetObjectID(const FirmwareTarget& t, CExecGate& gate, uint32_t kind, ObjectIdList* list);
WmiResult FirmwareGetObjectIDInfo(const FirmwareTarget& t, CExecGate& gate, uint32_t id, ObjectIdInfo* info);
// `statusGiven`, when asked for, is set only when the answer carried "status" as an integer: a
// missing status reads as 0 in the record, which is no confirmation (GetValue: no reading).
WmiResult FirmwareGetValue(const FirmwareTarget& t, CExecGate& gate, uint32_t id, ObjectValue* value,
                           bool* statusGiven = nullptr);
WmiResult FirmwareSetValue(const FirmwareTarget& t, CExecGate& gate, ObjectValue* value);
WmiResult FirmwareSetWDT(const FirmwareTarget& t, CExecGate& gate, ObjectValue* value, bool* statusGiven = nullptr);
WmiResult FirmwareSetDIO(const FirmwareTarget& t, CExecGate& gate, uint32_t data, ObjectValue* value);
// "BIOSBEEP": no parameters; 0, 6, 8 (gate refused) or 17.
WmiResult FirmwareBiosBeep(const FirmwareTarget& t, CExecGate& gate);

}  // namespace WMIACCESS
