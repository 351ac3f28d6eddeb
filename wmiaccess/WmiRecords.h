/* The three firmware records, byte for byte as the firmware operations and the SDK's
   callers exchange them. Plain C so that every deliverable can compile against it. */
#ifndef QORV_WMIRECORDS_H
#define QORV_WMIRECORDS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define QORV_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define QORV_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

#define OBJECT_LIST_MAX 10
#define OBJECT_NAME_CHARS 260
#define OBJECT_NAME_MAX 254
#define OBJECT_INFO_WORDS 7

#pragma pack(push, 4)

/* Names are UTF-16 code units whatever width wchar_t has. */
typedef struct ObjectIdList {
    uint8_t count;
    uint8_t padding[3];
    uint32_t ids[OBJECT_LIST_MAX];
    uint16_t names[OBJECT_LIST_MAX][OBJECT_NAME_CHARS];
} ObjectIdList;

typedef struct ObjectIdInfo {
    int32_t info[OBJECT_INFO_WORDS];
    int32_t status;
} ObjectIdInfo;

typedef struct ObjectValue {
    uint32_t Id;
    uint32_t Value1;
    uint32_t Value2;
    int32_t status;
} ObjectValue;

#pragma pack(pop)

QORV_STATIC_ASSERT(sizeof(ObjectIdList) == 5244, "ObjectIdList size");
QORV_STATIC_ASSERT(offsetof(ObjectIdList, count) == 0, "ObjectIdList::count");
QORV_STATIC_ASSERT(offsetof(ObjectIdList, ids) == 4, "ObjectIdList::ids");
QORV_STATIC_ASSERT(offsetof(ObjectIdList, names) == 44, "ObjectIdList::names");
QORV_STATIC_ASSERT(sizeof(ObjectIdInfo) == 32, "ObjectIdInfo size");
QORV_STATIC_ASSERT(offsetof(ObjectIdInfo, info) == 0, "ObjectIdInfo::info");
QORV_STATIC_ASSERT(offsetof(ObjectIdInfo, status) == 28, "ObjectIdInfo::status");
QORV_STATIC_ASSERT(sizeof(ObjectValue) == 16, "ObjectValue size");
QORV_STATIC_ASSERT(offsetof(ObjectValue, Id) == 0, "ObjectValue::Id");
QORV_STATIC_ASSERT(offsetof(ObjectValue, Value1) == 4, "ObjectValue::Value1");
QORV_STATIC_ASSERT(offsetof(ObjectValue, Value2) == 8, "ObjectValue::Value2");
QORV_STATIC_ASSERT(offsetof(ObjectValue, status) == 12, "ObjectValue::status");

/* Object kinds, the argument of GetObjectID. */
#define OBJECT_KIND_TEMPERATURE 0u
#define OBJECT_KIND_FAN 1u
#define OBJECT_KIND_SMARTFAN 5u

#endif
