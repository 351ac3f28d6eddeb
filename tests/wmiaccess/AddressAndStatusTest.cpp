/*
 * Checks two helpers: the IPv4 address check, which the table expects to accept only four dotted
 * decimal parts with no leading zeros, spaces, extra text or non-ASCII digits, and refuse the
 * all-ones address; and CStatusText, which cuts long text and must hand concurrent readers one
 * whole text.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "StatusText.h"
#include "WmiConnection.h"

using WMIACCESS::IsCanonicalIPv4;

TEST(AddressCheck, OnlyTheCanonicalDottedForm)
{
    struct Case { const wchar_t* text; bool ok; };
    const Case cases[] = {
        {L"10.0.0.1", true},
        {L"0.0.0.0", true},
        {L"127.0.0.2", true},
        {L"255.255.255.254", true},
        {L"255.255.255.255", false},
        {L"192.168.001.10", false},
        {L"10.0.0", false},
        {L" 10.0.0.1", false},
        {L"10.0.0.1 ", false},
        {L"", false},
        {L"host", false},
        {L"256.1.1.1", false},
        {L"1.2.3.4%s", false},
        {L"\x0661.2.3.4", false},   // a non-ASCII digit
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsCanonicalIPv4(c.text), c.ok) << "\"" << std::wstring(c.text).size() << "\" case";
    // The 13-character string keeps the terminator and "junk" inside, so a check that stopped at
    // the first null would wrongly pass it.
    EXPECT_FALSE(IsCanonicalIPv4(std::wstring(L"10.0.0.1\0junk", 13))) << "an embedded terminator";
}

TEST(StatusText, CutToItsCapacityAndReadWhole)
{
    CStatusText status;
    status.Set(std::wstring(400, L'x').c_str());
    // A 400-character text comes back cut to kCapacity - 1 characters.
    EXPECT_EQ(status.Get().size(), CStatusText::kCapacity - 1);
    status.Set(nullptr);
    EXPECT_TRUE(status.IsEmpty());
}

// Writers replace the text while a reader reads: every read is one of the whole texts.
TEST(StatusText, ReadersNeverSeeAMixOfTwoTexts)
{
    CStatusText status;
    const std::wstring a = L"Server is OFF Line";
    const std::wstring b = L"Connecting to the server...";
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop)
            for (int i = 0; i < 100; ++i)
                status.Set(i % 2 ? a.c_str() : (i % 3 ? b.c_str() : L""));
    });
    for (int i = 0; i < 200000; ++i) {
        std::wstring seen = status.Get();
        ASSERT_TRUE(seen.empty() || seen == a || seen == b) << i;
    }
    // The writer ends after its current batch of 100; the join must come before the text and
    // strings it uses go out of scope.
    stop = true;
    writer.join();
}
