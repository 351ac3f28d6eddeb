// The server text test of WmiInit and the Wake-on-LAN packet, without any connection.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "PageEndBlock.h"
#include "ServerAddress.h"
#include "WakePacket.h"

using namespace QORVSDK;
using namespace WAKEONLAN;

TEST(ServerAddress, AcceptsOnlyThePlainDottedForm)
{
    struct Case {
        const wchar_t* text;
        bool ok;
    } cases[] = {
        {L"192.0.2.20", true},
        {L"10.0.0.1", true},
        {L"0.0.0.0", true},
        {L"255.255.255.254", true},
        {L"255.255.255.255", false},   // the one address inet_addr cannot tell from failure
        {L"192.0.2.020", false},       // read as octal: prints back as 192.0.2.16
        {L"192.168.001.10", false},
        {L"1.2.3", false},             // read as 1.2.0.3
        {L"10.0.0", false},
        {L"0x7f.0.0.1", false},
        {L"host", false},
        {L" 10.0.0.1", false},
        {L"10.0.0.1 ", false},
        {L"%s%s%s%n.0.0.1", false},
        {L"192.0.2.%d", false},
        {L"", false},
        {L"256.1.1.1", false},
        {L"1.2.3.4.5", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDottedServerText(c.text), c.ok) << std::string(c.text, c.text + wcslen(c.text));
    EXPECT_FALSE(IsDottedServerText(nullptr));
}

TEST(ServerAddress, RefusesATextLongerThanItsBuffer)
{
    // Leading zeros would be refused anyway; the length alone must refuse it safely.
    std::wstring text(300, L'1');
    EXPECT_FALSE(IsDottedServerText(text.c_str()));
    std::wstring padded = L"10.0.0.1" + std::wstring(400, L' ');
    EXPECT_FALSE(IsDottedServerText(padded.c_str()));
}

namespace {

std::string Hex(const uint8_t* bytes, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t k = 0; k < n; ++k) {
        s += digits[bytes[k] >> 4];
        s += digits[bytes[k] & 15];
    }
    return s;
}

// A text that ends exactly at an inaccessible page: a read past its terminator faults.
class PageEndText {
public:
    explicit PageEndText(const wchar_t* text) : m_block((wcslen(text) + 1) * sizeof(wchar_t))
    {
        std::memcpy(m_block.Get(), text, (wcslen(text) + 1) * sizeof(wchar_t));
    }
    const wchar_t* Get() const { return static_cast<const wchar_t*>(m_block.Get()); }

private:
    PageEndBlock m_block;
};

}  // namespace

TEST(WakePacket, SixFfThenTheAddressSixteenTimes)
{
    uint8_t packet[kWakePacketBytes];
    ASSERT_TRUE(BuildWakePacket(L"aabbccddeeff", packet));
    std::string expected = "ffffffffffff";
    for (int k = 0; k < 16; ++k)
        expected += "aabbccddeeff";
    EXPECT_EQ(Hex(packet, sizeof packet), expected);
}

TEST(WakePacket, EachPairReadAsBase16Number)
{
    struct Case {
        const wchar_t* mac;
        const char* bytes;
    } cases[] = {
        {L"001A2b3C4d5E", "001a2b3c4d5e"},
        {L"zz1- f-13AbC", "00010fff3abc"},   // no digit: 0; stops at '-'; blank skipped; sign
        {L"0x0X11223344", "000011223344"},
        {L"aabbccddeeff00", "aabbccddeeff"},  // only the first twelve characters count
    };
    for (const Case& c : cases) {
        uint8_t packet[kWakePacketBytes];
        ASSERT_TRUE(BuildWakePacket(c.mac, packet));
        EXPECT_EQ(Hex(packet + 6, 6), c.bytes) << c.bytes;
        EXPECT_EQ(Hex(packet + 96, 6), c.bytes) << c.bytes;
    }
}

TEST(WakePacket, ShortOrAbsentTextBuildsNothingAndReadsNoFurther)
{
    uint8_t packet[kWakePacketBytes];
    std::memset(packet, 0x5A, sizeof packet);
    EXPECT_FALSE(BuildWakePacket(nullptr, packet));
    PageEndText empty(L"");
    EXPECT_FALSE(BuildWakePacket(empty.Get(), packet));
    PageEndText eleven(L"aabbccddeef");
    EXPECT_FALSE(BuildWakePacket(eleven.Get(), packet));
    PageEndText twelve(L"aabbccddeeff");   // the terminator is the last readable unit
    EXPECT_TRUE(BuildWakePacket(twelve.Get(), packet));
}
