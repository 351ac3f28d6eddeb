/* QorvPlusSDK.dll: the board firmware and the remote machine's power, as plain C functions.

   Call WmiInit first, then any of the others, WmiExit last. Remote_PowerOn needs no
   connection. Every function but WmiExit and Remote_PowerOn returns a WmiResult: 0 on
   success, otherwise the code of the step that failed (8: not connected). The calls are
   meant for one thread at a time; a caller that uses several threads serialises them.

   Texts are zero-terminated UTF-16. The records belong to the caller; a function writes
   a record only when it returns 0. */
#ifndef QORVPLUSSDK_H
#define QORVPLUSSDK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define QORVSDK_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define QORVSDK_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t WmiResult;

/* The library's own sources take these records from the firmware code's header, which
   defines them identically. */
#ifndef QORV_WMIRECORDS_H

#pragma pack(push, 4)

/* The objects of one kind (0 temperature sensors, 1 fans, 5 smart fans). Only the first
   count entries are written. Names: UTF-16, zero-terminated, at most 254 characters. */
typedef struct ObjectIdList {
    uint8_t count;
    uint8_t padding[3];
    uint32_t ids[10];
    uint16_t names[10][260];
} ObjectIdList;

/* info[1] high limit, info[2] low limit, info[3] limit-check switch. */
typedef struct ObjectIdInfo {
    int32_t info[7];
    int32_t status;
} ObjectIdInfo;

/* One reading or one command. */
typedef struct ObjectValue {
    uint32_t Id;
    uint32_t Value1;
    uint32_t Value2;
    int32_t status;
} ObjectValue;

#pragma pack(pop)

#endif

QORVSDK_STATIC_ASSERT(sizeof(ObjectIdList) == 5244, "ObjectIdList is 5244 bytes");
QORVSDK_STATIC_ASSERT(offsetof(ObjectIdList, count) == 0, "ObjectIdList::count at 0");
QORVSDK_STATIC_ASSERT(offsetof(ObjectIdList, ids) == 4, "ObjectIdList::ids at 4");
QORVSDK_STATIC_ASSERT(offsetof(ObjectIdList, names) == 44, "ObjectIdList::names at 44");
QORVSDK_STATIC_ASSERT(sizeof(ObjectIdInfo) == 32, "ObjectIdInfo is 32 bytes");
QORVSDK_STATIC_ASSERT(offsetof(ObjectIdInfo, info) == 0, "ObjectIdInfo::info at 0");
QORVSDK_STATIC_ASSERT(offsetof(ObjectIdInfo, status) == 28, "ObjectIdInfo::status at 28");
QORVSDK_STATIC_ASSERT(sizeof(ObjectValue) == 16, "ObjectValue is 16 bytes");
QORVSDK_STATIC_ASSERT(offsetof(ObjectValue, Id) == 0, "ObjectValue::Id at 0");
QORVSDK_STATIC_ASSERT(offsetof(ObjectValue, Value1) == 4, "ObjectValue::Value1 at 4");
QORVSDK_STATIC_ASSERT(offsetof(ObjectValue, Value2) == 8, "ObjectValue::Value2 at 8");
QORVSDK_STATIC_ASSERT(offsetof(ObjectValue, status) == 12, "ObjectValue::status at 12");
/* The texts of this interface are UTF-16 code units. */
QORVSDK_STATIC_ASSERT(sizeof(wchar_t) == 2, "wchar_t holds one UTF-16 code unit");

/* remote = 0: this machine (server, user and password are not used). Otherwise the machine
   whose IPv4 address in plain dotted-decimal form the server text gives (16 when it is
   not one). Null texts count as empty. The library keeps its own copies of the texts. */
WmiResult __stdcall WmiInit(const wchar_t* server, const wchar_t* user, const wchar_t* password, int remote);
void __stdcall WmiExit(void);

WmiResult __stdcall GetObjectIDWMI(uint32_t kind, ObjectIdList* list);
WmiResult __stdcall GetObjectIDInfoWMI(uint32_t id, ObjectIdInfo* info);
WmiResult __stdcall GetValueWMI(uint32_t id, ObjectValue* value);
/* The watchdog: Id 0 set (Value1 timeout, 0 stops; Value2 0 seconds, 1 minutes),
   1 reload, 2 query (status -1: no watchdog). */
WmiResult __stdcall SetWTDWMI(ObjectValue* value);
/* data bit 24 set: write the output levels of bits 0-23, then read; clear: read only. */
WmiResult __stdcall SetDIOWMI(uint32_t data, ObjectValue* value);
WmiResult __stdcall SetValueWMI(ObjectValue* value);
WmiResult __stdcall BeepWMI(void);

/* Remote connections only: is the machine still answering; mode 0 shut down, 1 restart. */
WmiResult __stdcall Remote_heart_package_SrvCimv2WMI(void);
WmiResult __stdcall Remote_PowerOff_RestartWMI(int mode);
/* Wake-on-LAN broadcast to port 40000; mac: 12 hexadecimal digits, no separators. A shorter
   or absent text sends nothing. */
void __stdcall Remote_PowerOn(const wchar_t* mac);

#ifdef __cplusplus
}
#endif

#endif
