/*
 * Unit tests for the pure bit-packing helpers in WMIACCESS::Packing, each checked against
 * hand-computed words. They cover temperature bytes, digital I/O read and write words with their
 * levels and counts, smart-fan status fields, fan-curve bytes and watchdog answers. Most tests
 * walk a table of cases and stream the input with each expectation, so a failing row names itself.
 */
#include <gtest/gtest.h>

#include "ValuePacking.h"

using namespace WMIACCESS::Packing;

TEST(ValuePacking, TemperatureByte)
{
    // Only the low byte is read. Bytes above 128 come out as the byte minus 256 (200 → -56, 255 →
    // -1), while 128 itself stays 128; 0xFFFFFF81 keeps 0x81, which is 129, giving -127.
    struct Case { uint32_t raw; int degrees; };
    const Case cases[] = {
        {0, 0}, {25, 25}, {128, 128}, {129, -127}, {200, -56}, {255, -1},
        {0x100, 0},            // only the low byte counts
        {0xFFFFFF81u, -127},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TemperatureDegrees(c.raw), c.degrees) << c.raw;
}

TEST(ValuePacking, DioDataWords)
{
    EXPECT_EQ(DioReadWord(), 0u);
    EXPECT_FALSE(DioIsWrite(0));
    // A write word keeps the low 24 level bits and sets bit 24 as the write flag, so 0xFFFFFF
    // becomes 0x1FFFFFF and 0 becomes 0x1000000.
    EXPECT_EQ(DioWriteWord(0xFFFFFF), 0x1FFFFFFu);
    EXPECT_EQ(DioWriteWord(0), 0x1000000u);
    EXPECT_TRUE(DioIsWrite(0x1000000u));
    EXPECT_EQ(DioWriteWord(0xFF000001u), 0x1000001u) << "levels beyond bit 23 are dropped";
}

TEST(ValuePacking, DioResultWordsCarryLevelsAndSevenBitCounts)
{
    // Levels sit in bits 0-23 and the count in bits 25-31: 0xFFFFFFFF gives levels 0xFFFFFF and
    // count 127, and 0x02000000 shifted right by 25 gives count 1.
    struct Case { uint32_t word; uint32_t levels; uint32_t count; };
    const Case cases[] = {
        {0, 0, 0},
        {DioPack(0xA5, 8), 0xA5, 8},
        {DioPack(0xFFFFFF, 127), 0xFFFFFF, 127},
        {0xFFFFFFFFu, 0xFFFFFF, 127},
        {0x01000000u, 0, 0},                 // bit 24 is neither a level nor a count
        {0x02000000u, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DioLevels(c.word), c.levels) << std::hex << c.word;
        EXPECT_EQ(DioCount(c.word), c.count) << std::hex << c.word;
    }
    EXPECT_TRUE(DioLine(0x5, 2));
    EXPECT_FALSE(DioLine(0x5, 1));
    EXPECT_FALSE(DioLine(0xFFFFFFFFu, 24));
}

TEST(ValuePacking, SmartFanStatusFields)
{
    struct Case { int32_t status; bool ec; bool manual; bool manualOk; bool autoOk; uint32_t duty; };
    // Bit 1 marks an EC fan, bit 2 manual mode, bits 3-4 the allowed modes with 0 meaning both,
    // and bits 16-23 the duty; 0xFF80001E gives duty 0x80.
    const Case cases[] = {
        {0x00000000, false, false, true, true, 0},
        {0x00000002, true, false, true, true, 0},
        {0x00000004, false, true, true, true, 0},
        {0x00000008, false, false, true, false, 0},   // bits 3-4 = 1: manual only
        {0x00000010, false, false, false, true, 0},   // bits 3-4 = 2: automatic only
        {0x00000018, false, false, true, true, 0},    // 3: both
        {0x00FF0006, true, true, true, true, 255},
        {static_cast<int32_t>(0xFF80001Eu), true, true, true, true, 0x80},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SmartFanIsEc(c.status), c.ec) << std::hex << c.status;
        EXPECT_EQ(SmartFanIsManual(c.status), c.manual) << std::hex << c.status;
        EXPECT_EQ(SmartFanManualAllowed(c.status), c.manualOk) << std::hex << c.status;
        EXPECT_EQ(SmartFanAutoAllowed(c.status), c.autoOk) << std::hex << c.status;
        EXPECT_EQ(SmartFanDuty(c.status), c.duty) << std::hex << c.status;
    }
    // SetId sets or clears bit 2: 3 | 4 = 7, and 7 without 4 = 3.
    EXPECT_EQ(SmartFanSetId(3, true), 7u);
    EXPECT_EQ(SmartFanSetId(7, false), 3u);
}

TEST(ValuePacking, CurveBytes)
{
    // Bytes are placed lowest first: 10, 40 and 70 are 0x0A, 0x28 and 0x46, giving 0xFF46280A.
    const uint32_t v = CurvePack(10, 40, 70, 0xFF);
    EXPECT_EQ(v, 0xFF46280Au);
    EXPECT_EQ(CurveByte(v, 0), 10u);
    EXPECT_EQ(CurveByte(v, 3), 0xFFu);
    EXPECT_EQ(CurveWithByte(v, 1, 0x1234), 0xFF46340Au) << "one byte replaced, others kept";
}

TEST(ValuePacking, WatchdogQueryAnswer)
{
    // -1 means no watchdog, while any non-negative answer means present and is also the maximum,
    // so 0 reports presence without a maximum.
    EXPECT_FALSE(WdtPresent(-1));
    EXPECT_TRUE(WdtPresent(0));
    EXPECT_EQ(WdtMaximum(0), 0u) << "present, no maximum reported";
    EXPECT_EQ(WdtMaximum(255), 255u);
    EXPECT_EQ(WdtMaximum(-1), 0u);
}
