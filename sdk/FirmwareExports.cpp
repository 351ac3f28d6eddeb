// The seven exports that execute the firmware's methods, without a lock.
#include "SdkState.h"

#include "QorvPlusSDK.h"

using namespace WMIACCESS;
using namespace QORVSDK;

namespace {

// The guard, the execution and the rule of 17: a lost connection stays lost until the
// caller's next WmiInit. The connection is tested first; then a null record is refused
// before anything reaches the board (a write of the digital outputs included).
template <class Call>
WmiResult RunFirmwareExport(const void* record, Call call)
{
    CWmiConnection* connection = FirmwareConnection();
    if (!connection)
        return WMI_NOT_CONNECTED;
    if (!record)
        return WMI_NULL_RECORD;
    COpenGate gate;
    const WmiResult result = call(connection->Target(), gate);
    if (result == WMI_CONNECTION_LOST)
        g_bConnected = false;
    return result;
}

}  // namespace

extern "C" WmiResult __stdcall GetObjectIDWMI(uint32_t kind, ObjectIdList* list)
{
    return RunFirmwareExport(list, [&](const FirmwareTarget& t, CExecGate& g) { return FirmwareGetObjectID(t, g, kind, list); });
}

extern "C" WmiResult __stdcall GetObjectIDInfoWMI(uint32_t id, ObjectIdInfo* info)
{
    return RunFirmwareExport(info, [&](const FirmwareTarget& t, CExecGate& g) { return FirmwareGetObjectIDInfo(t, g, id, info); });
}

extern "C" WmiResult __stdcall GetValueWMI(uint32_t id, ObjectValue* value)
{
    return RunFirmwareExport(value, [&](const FirmwareTarget& t, CExecGate& g) { return FirmwareGetValue(t, g, id, value); });
}

extern "C" WmiResult __stdcall SetWTDWMI(ObjectValue* value)
{
    return RunFirmwareExport(value, [&](const FirmwareTarget& t, CExecGate& g) { return FirmwareSetWDT(t, g, value); });
}

extern "C" WmiResult __stdcall SetDIOWMI(uint32_t data, ObjectValue* value)
{
    return RunFirmwareExport(value, [&](const FirmwareTarget& t, CExecGate& g) { return FirmwareSetDIO(t, g, data, value); });
}

extern "C" WmiResult __stdcall SetValueWMI(ObjectValue* value)
{
    return RunFirmwareExport(value, [&](const FirmwareTarget& t, CExecGate& g) { return FirmwareSetValue(t, g, value); });
}

// The beeper never clears the flag: the next call tries again.
extern "C" WmiResult __stdcall BeepWMI(void)
{
    CWmiConnection* connection = FirmwareConnection();
    if (!connection)
        return WMI_NOT_CONNECTED;
    COpenGate gate;
    return FirmwareBiosBeep(connection->Target(), gate);
}
