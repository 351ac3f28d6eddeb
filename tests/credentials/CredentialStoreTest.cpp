/*
 * Tests EncryptPassword and DecryptPassword against ciphertexts made outside this code. Only the
 * first 16 key bytes matter, and a wrong key yields a different password rather than an error.
 * Digits past the stated length are ignored, and passwords up to 1024 characters round-trip.
 * Longer passwords, unkeyed calls and malformed stored values fail with cleared outputs, which the
 * tests detect by seeding outputs with stale values.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "CredentialStore.h"

namespace {

const char kKeyText[] = "Qv7#pL2@xR9!mK4$wT6&nB8*z";   // 25 characters, as deployed

// Expected ciphertexts made with the host's command line, not with this code: the key is the
// first 16 bytes of the key text (zero-filled when shorter), the IV 16 zero bytes, the
// plaintext the password zero-padded to whole blocks, e.g. for "Seventeen-byte-pw":
//   printf '%s' 'Seventeen-byte-pw' > pt; truncate -s 32 pt
//   openssl enc -aes-128-cbc -nopad -K 51763723704c3240785239216d4b3424 -iv 00000000000000000000000000000000 -in pt | xxd -p
// and for "abc" under the key text "short-key": -K 73686f72742d6b657900000000000000, 16 bytes.
struct Vector {
    const char* keyText;
    const wchar_t* password;
    const wchar_t* hex;
    // The byte count of the stored ciphertext, a multiple of 16 in every vector. hex holds two
    // lower-case digits per byte, so 32 bytes take 64 digits.
    int length;
};
// The vectors cover an empty password (no bytes and no digits), exactly one block, one byte over a
// block (two blocks), and a key text shorter than 16 bytes.
const Vector kVectors[] = {
    {kKeyText, L"", L"", 0},
    {kKeyText, L"Sixteen-bytes-pw", L"c62dff9e774fe67c88000e9c6025db08", 16},
    {kKeyText, L"Seventeen-byte-pw",
     L"e3d9440f0c96ba4b15f466455cd39ec2b5b1185a405bcfd624e316e974023d71", 32},
    {"short-key", L"abc", L"24bd4dddf3ed09ca5f42326531e0881c", 16},
};

std::wstring Upper(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(towupper(c));
    return text;
}

class CredentialStore : public ::testing::Test {
protected:
    // Every fixture test starts from the 25-character key text.
    void SetUp() override { ASSERT_TRUE(m_key.SetText(kKeyText, std::strlen(kKeyText))); }
    CCredentialKey m_key;
};

}  // namespace

TEST(CredentialVectors, EncryptMatchesIndependentCiphertext)
{
    for (const Vector& v : kVectors) {
        CCredentialKey key;
        ASSERT_TRUE(key.SetText(v.keyText, std::strlen(v.keyText)));
        // Seeded with stale values, so an output that was never written shows up as a mismatch.
        std::wstring hex = L"stale";
        int length = -1;
        EXPECT_TRUE(EncryptPassword(key, v.password, hex, length)) << v.password;
        EXPECT_EQ(hex, v.hex) << v.password;
        EXPECT_EQ(length, v.length) << v.password;
    }
}

TEST(CredentialVectors, DecryptReadsLowerAndUpperCaseHex)
{
    for (const Vector& v : kVectors) {
        CCredentialKey key;
        ASSERT_TRUE(key.SetText(v.keyText, std::strlen(v.keyText)));
        // Each vector is decoded twice, once as lower-case hex and once as upper-case hex.
        for (const std::wstring& hex : {std::wstring(v.hex), Upper(v.hex)}) {
            std::wstring password = L"stale";
            EXPECT_TRUE(DecryptPassword(key, hex, v.length, password)) << hex;
            EXPECT_EQ(password, v.password) << hex;
        }
    }
}

TEST_F(CredentialStore, OnlyTheFirstSixteenKeyBytesCount)
{
    CCredentialKey sameStart;
    // The first 16 characters equal kKeyText's and the rest differs, yet the ciphertext must still
    // equal vector 1's.
    ASSERT_TRUE(sameStart.SetText("Qv7#pL2@xR9!mK4$ something else", 31));
    std::wstring hex;
    int length = 0;
    ASSERT_TRUE(EncryptPassword(sameStart, L"Sixteen-bytes-pw", hex, length));
    EXPECT_EQ(hex, kVectors[1].hex);
}

TEST_F(CredentialStore, AnotherKeyGivesAnotherPasswordNotAnError)
{
    CCredentialKey other;
    // Decryption with this key still succeeds, because nothing in the format detects a wrong key.
    // Only the plaintext comes out different.
    ASSERT_TRUE(other.SetText("Qv7#pL2@xR9!mK4%", 16));    // last key byte differs
    std::wstring password;
    EXPECT_TRUE(DecryptPassword(other, kVectors[2].hex, 32, password));
    EXPECT_NE(password, L"Seventeen-byte-pw");
}

TEST_F(CredentialStore, DigitsBeyondTheLengthAreIgnored)
{
    // Two blocks stored, one block asked for: CBC's first block stands alone.
    std::wstring password;
    // Asking for 16 of the 32 stored bytes gives the first 16 characters of "Seventeen-byte-pw".
    EXPECT_TRUE(DecryptPassword(m_key, kVectors[2].hex, 16, password));
    EXPECT_EQ(password, L"Seventeen-byte-p");
    // Vector 1's 32 digits are followed by a 33rd. Only 2 x 16 digits are read, so the extra digit
    // is ignored.
    EXPECT_TRUE(DecryptPassword(m_key, std::wstring(kVectors[1].hex) + L"7", 16, password))
        << "an odd digit after the stored bytes";
    EXPECT_EQ(password, L"Sixteen-bytes-pw");
}

TEST_F(CredentialStore, RoundTripUpToTheCap)
{
    // Sizes around block edges and the cap. For example, 15 characters give 16 bytes, 31 give 32,
    // 100 give 112, and 1024 give 1024.
    for (size_t chars : {1u, 15u, 31u, 100u, 1023u, 1024u}) {
        std::wstring typed(chars, L'x');
        // A leading '%' checks that the password is handled as data and not as a format string.
        typed[0] = L'%';
        std::wstring hex;
        int length = 0;
        ASSERT_TRUE(EncryptPassword(m_key, typed, hex, length)) << chars;
        // The length is whole blocks, no less than the character count, and less than one block
        // more.
        EXPECT_EQ(length % 16, 0);
        EXPECT_GE(length, static_cast<int>(chars));
        EXPECT_LT(length, static_cast<int>(chars) + 16);
        EXPECT_EQ(hex.size(), 2u * length);
        EXPECT_EQ(hex.find_first_not_of(L"0123456789abcdef"), std::wstring::npos);
        std::wstring back;
        EXPECT_TRUE(DecryptPassword(m_key, hex, length, back));
        EXPECT_EQ(back, typed) << chars;
    }
}

TEST_F(CredentialStore, PasswordsBeyondTheCapAreNotStored)
{
    std::wstring hex = L"stale";
    int length = 7;
    // 1025 characters is one over the cap, so the call must fail and clear both outputs.
    EXPECT_FALSE(EncryptPassword(m_key, std::wstring(1025, L'x'), hex, length));
    EXPECT_EQ(hex, L"");
    EXPECT_EQ(length, 0);
}

TEST(CredentialNoKey, NothingIsEncryptedOrDecryptedWithoutAKey)
{
    CCredentialKey none;
    std::wstring hex = L"stale";
    int length = 7;
    EXPECT_FALSE(EncryptPassword(none, L"secret", hex, length));
    EXPECT_EQ(hex, L"");
    EXPECT_EQ(length, 0);

    EXPECT_TRUE(EncryptPassword(none, L"", hex, length)) << "an empty password needs no key";
    EXPECT_EQ(hex, L"");
    EXPECT_EQ(length, 0);

    std::wstring password = L"stale";
    EXPECT_FALSE(DecryptPassword(none, kVectors[1].hex, 16, password));
    EXPECT_EQ(password, L"");
}

TEST_F(CredentialStore, HostileStoredValuesGiveNoPassword)
{
    // 32 bytes, held as 64 digits.
    const std::wstring good = kVectors[2].hex;    // 32 bytes
    struct Case {
        std::wstring hex;
        int length;
    };
    // Lengths that are negative, not whole blocks, or larger than the digits present must fail.
    // INT_MAX - 15 is 2147483632, a multiple of 16, so only a size check rejects it, and 1040 is
    // over the cap even with 4096 digits present. Also rejected: an empty, short or non-hex digit
    // string, including a sign, a prefix, a blank, a non-ASCII digit or an embedded NUL.
    const Case cases[] = {
        {good, -16}, {good, -1}, {good, 1}, {good, 15}, {good, 17}, {good, 24},
        {good, INT_MAX}, {good, INT_MIN}, {good, INT_MAX - 15}, {std::wstring(4096, L'0'), 1040},
        {L"", 16},                                        // nothing stored
        {good.substr(0, 31), 16},                         // a digit short
        {good, 48},                                       // a block short
        {L"zz" + good.substr(2), 16},
        {good.substr(0, 30) + L"0g", 16},
        {L" " + good.substr(1), 16},
        {L"0x" + good.substr(2), 16},
        {L"+1" + good.substr(2), 16},
        {good.substr(0, 10) + L"\x0660" + good.substr(11), 16},   // a non-ASCII digit
        {good.substr(0, 10) + std::wstring(1, L'\0') + good.substr(11), 16},
    };
    for (const Case& c : cases) {
        std::wstring password = L"stale";
        EXPECT_FALSE(DecryptPassword(m_key, c.hex, c.length, password))
            << "length " << c.length << " digits " << c.hex.size();
        // Each rejection must also leave the password empty.
        EXPECT_EQ(password, L"");
    }
}

TEST(WideToAnsi, BufferHoldsTwoBytesPerUnitAndStopsAtTheFirstZero)
{
    std::vector<char> empty = WideToAnsi(L"");
    // The buffer is expected to hold two bytes per wide unit plus one. "" gives 1 byte, and the 9
    // units of "pass 100%" give 19.
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0], '\0');

    std::vector<char> text = WideToAnsi(L"pass 100%");
    ASSERT_EQ(text.size(), 19u);
    EXPECT_STREQ(text.data(), "pass 100%");
    for (size_t i = 9; i < text.size(); ++i)
        EXPECT_EQ(text[i], '\0') << i;

    // The embedded NUL ends the text, so only "ab" comes through.
    std::vector<char> cut = WideToAnsi(std::wstring(L"ab\0cd", 5));
    EXPECT_STREQ(cut.data(), "ab");
}
