/*
 * Checks that ObjectIdList, ObjectValue and ObjectIdInfo put each field at the byte offset a
 * reader of a raw little-endian buffer expects. It also checks that WmiStepResult turns the two
 * RPC failure codes into WMI_CONNECTION_LOST, while any other code keeps the step's own result.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "WmiRecords.h"
#include "WmiResult.h"

// The layout is also asserted at compile time in the header; this checks the bytes a caller
// sees through a raw buffer, as the SDK's callers do.
TEST(WmiRecords, FieldsLandAtTheirByteOffsets)
{
    unsigned char raw[sizeof(ObjectIdList)] = {};
    ObjectIdList list;
    // Zeroing the whole object first makes the padding bytes zero, so the copied bytes depend only
    // on the fields set below.
    std::memset(&list, 0, sizeof list);
    list.count = 10;
    list.ids[0] = 0x11223344u;
    list.ids[9] = 0xA0B0C0D0u;
    list.names[0][0] = 0x00E9;   // one 16-bit unit, whatever wchar_t is
    list.names[9][259] = 0xBEEF;
    std::memcpy(raw, &list, sizeof list);
    EXPECT_EQ(raw[0], 10);
    EXPECT_EQ(raw[4], 0x44);
    EXPECT_EQ(raw[7], 0x11);
    EXPECT_EQ(raw[40], 0xD0);
    EXPECT_EQ(raw[44], 0xE9);
    EXPECT_EQ(raw[45], 0x00);
    // Names start at byte 44 with rows of 260 two-byte units, so names[9][259] sits at 44 + (9*260
    // + 259)*2 = 5242, low byte first.
    EXPECT_EQ(raw[5242], 0xEF);
    EXPECT_EQ(raw[5243], 0xBE);

    ObjectValue v{0x01020304u, 0x05060708u, 0x090A0B0Cu, -1};
    unsigned char vb[16];
    std::memcpy(vb, &v, sizeof v);
    EXPECT_EQ(vb[0], 0x04);
    EXPECT_EQ(vb[4], 0x08);
    EXPECT_EQ(vb[8], 0x0C);
    EXPECT_EQ(vb[12], 0xFF);
    EXPECT_EQ(vb[15], 0xFF);

    ObjectIdInfo info{};
    info.info[6] = 0x7F;
    info.status = 0x55;
    unsigned char ib[32];
    std::memcpy(ib, &info, sizeof info);
    // info[6] must land at byte 24 and status at 28.
    EXPECT_EQ(ib[24], 0x7F);
    EXPECT_EQ(ib[28], 0x55);
}

TEST(WmiResult, RpcErrorsBecomeConnectionLost)
{
    struct Case { uint32_t hr; WmiResult own; WmiResult expected; };
    const Case cases[] = {
        {WMI_HR_RPC_SERVER_UNAVAILABLE, WMI_GET_METHOD_FAILED, WMI_CONNECTION_LOST},
        {WMI_HR_RPC_CALL_FAILED, WMI_EXEC_FAILED, WMI_CONNECTION_LOST},
        {WMI_HR_ACCESS_DENIED, WMI_SPAWN_FAILED, WMI_SPAWN_FAILED},
        {0x80004005u, WMI_PATH_FAILED, WMI_PATH_FAILED},
    };
    // On a failure, the HRESULT is printed in hex to show which case broke.
    for (const Case& c : cases)
        EXPECT_EQ(WmiStepResult(c.hr, c.own), c.expected) << std::hex << c.hr;
}
