/*
 * Tests CString as a value type: copies that stay independent even across threads, Format and
 * AppendFormat with wide text and growing results, substring and search helpers, and loading
 * string resources. A compile-time check also pins down which argument types Format accepts as its
 * format.
 */
#include <gtest/gtest.h>

#include <thread>
#include <type_traits>
#include <vector>

#include "CString.h"

namespace {

// Format takes only a literal format: a text that came from outside cannot be one.
template <class F, class = void>
struct CanFormatWith : std::false_type {};
// This specialization is chosen only when calling Format with an F is well-formed; otherwise the
// primary template above gives false.
template <class F>
struct CanFormatWith<F, std::void_t<decltype(std::declval<CString&>().Format(std::declval<F>()))>>
    : std::true_type {};
// An array reference of five wchar_t is a four-character literal plus its terminating zero.
static_assert(CanFormatWith<const wchar_t (&)[5]>::value, "a literal is a format");
static_assert(!CanFormatWith<const wchar_t*>::value, "a pointer is not");
static_assert(!CanFormatWith<CString>::value, "a CString is not");

// The copy is changed by both append and SetAt, and the original must still read as before.
TEST(CStringTest, CopiesAreIndependent) {
    CString a(L"Local(127.0.0.1)");
    CString b = a;
    b += L" x";
    b.SetAt(0, L'l');
    EXPECT_STREQ(L"Local(127.0.0.1)", a);
    EXPECT_STREQ(L"local(127.0.0.1) x", b);
}

TEST(CStringTest, FormatUsesWideTextsAndTakesArgumentsAsData) {
    CString s;
    s.Format(L"Qorv %s", L"V1.33");
    EXPECT_STREQ(L"Qorv V1.33", s);
    // A '%' inside an argument is never read as a conversion.
    s.Format(L"User %s Login", L"50%s%n%x");
    EXPECT_STREQ(L"User 50%s%n%x Login", s);
    // %2d pads 7 to " 7", and %u prints 4000000000, which is larger than any int can hold.
    s.Format(L"%2d|%d|%u", 7, -3, 4000000000u);
    EXPECT_STREQ(L" 7|-3|4000000000", s);
}

TEST(CStringTest, FormatGrowsForLongResults) {
    std::wstring longText(5000, L'a');
    CString s;
    s.Format(L"[%s]", longText.c_str());
    // 5000 letters plus the two brackets give 5002 characters, so the last index is 5001;
    // appending "12" then makes 5004.
    EXPECT_EQ(5002, s.GetLength());
    EXPECT_EQ(L']', s.GetAt(5001));
    s.AppendFormat(L"%d", 12);
    EXPECT_EQ(5004, s.GetLength());
}

TEST(CStringTest, PiecesAndSearches) {
    CString s(L"192.168.0.10 admin");
    int blank = s.Find(L' ');
    EXPECT_EQ(12, blank);
    EXPECT_STREQ(L"192.168.0.10", s.Left(blank));
    EXPECT_STREQ(L"admin", s.Mid(blank + 1));
    // A start past the end gives an empty string, not a failure.
    EXPECT_STREQ(L"", s.Mid(100));
    EXPECT_STREQ(L"min", s.Right(3));
    // The last '.' is the one in "0.10", at index 9.
    EXPECT_EQ(9, s.ReverseFind(L'.'));
    EXPECT_EQ(-1, s.Find(L"root"));
    EXPECT_EQ(0, CString(L"CPU Temp").Left(3).CompareNoCase(L"cpu"));
}

TEST(CStringTest, LoadsStringResources) {
    CString s;
    // Resource 101 must exist in this test program's resources; a missing id such as 4321 returns
    // FALSE and leaves the string empty.
    EXPECT_TRUE(s.LoadString(101));
    EXPECT_STREQ(L"&About Test...", s);
    EXPECT_FALSE(s.LoadString(4321));
    EXPECT_TRUE(s.IsEmpty());
}

TEST(CStringTest, CopiesMoveSafelyBetweenThreads) {
    // Each thread works on its own copy of one shared text while the owner keeps changing
    // its own: no copy sees another's changes.
    CString shared(L"Server is OFF Line");
    std::vector<std::thread> threads;
    std::vector<int> good(8, 0);
    for (int t = 0; t < 8; ++t) {
        // The capture makes each thread's copy when the thread is created, and each thread counts
        // only into its own slot good[t].
        threads.emplace_back([copy = shared, &good, t]() mutable {
            for (int i = 0; i < 2000; ++i) {
                CString mine = copy;
                mine += L'!';
                if (mine == L"Server is OFF Line!") ++good[t];
            }
        });
    }
    for (int i = 0; i < 2000; ++i) {
        shared = L"Connecting to the server...";
        shared += L"x";
    }
    for (auto& th : threads) th.join();
    // Every thread must have matched on all 2000 of its iterations.
    for (int g : good) EXPECT_EQ(2000, g);
}

}  // namespace
