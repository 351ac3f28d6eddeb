/*
 * Tests CSettingsFile on an INI file in a scratch directory. Storing a password writes its
 * ciphertext as hex under ConnectInfo2 and its byte count under ps_block_len in SETUP, creating
 * the key file on the first non-empty password. Loading reverses this with the key file from the
 * same directory. Cases cover empty and unencryptable passwords, hand-edited values, the read
 * buffer limit, a wrong or missing key, plain values, and the server and user kept as one value.
 */
#include <gtest/gtest.h>

#include <string>

#include "ScratchDir.h"
#include "SettingsFile.h"

namespace {

const wchar_t kIni[] = L"Set.ini";
const wchar_t kKeyFile[] = L"Credential.key";
// The same key text as CredentialStoreTest, so kStored decrypts under it.
const char kKeyText[] = "Qv7#pL2@xR9!mK4$wT6&nB8*z";
// "Seventeen-byte-pw" under kKeyText; see CredentialStoreTest.cpp for how it was made.
const char kStored[] = "e3d9440f0c96ba4b15f466455cd39ec2b5b1185a405bcfd624e316e974023d71";

class SettingsFile : public ::testing::Test {
protected:
    // m_dir is declared before m_settings and is therefore constructed first, so its path is ready
    // when the settings object is built.
    SettingsFile() : m_settings(m_dir.File(kIni)) {}

    // A "SETUP" section as another program or a hand edit could leave it.
    void WriteSetup(const std::string& lines) { m_dir.WriteFile(kIni, "[SETUP]\r\n" + lines); }

    CScratchDir m_dir;
    CSettingsFile m_settings;
};

}  // namespace

TEST_F(SettingsFile, StoredPasswordRoundTrip)
{
    ASSERT_TRUE(m_settings.StorePassword(m_dir.Dir(), L"Seventeen-byte-pw"));
    EXPECT_TRUE(m_dir.Exists(kKeyFile)) << "the first stored password creates the key";
    // 17 characters pad to two blocks, which makes 32 bytes and 64 digits.
    const std::wstring hex = m_settings.Read(CSettingsFile::kSetup, CSettingsFile::kConnectInfo2);
    EXPECT_EQ(hex.size(), 64u);
    EXPECT_EQ(hex.find_first_not_of(L"0123456789abcdef"), std::wstring::npos);
    // The byte count is stored as decimal text.
    EXPECT_EQ(m_settings.Read(CSettingsFile::kSetup, CSettingsFile::kBlockLen), L"32");

    std::wstring password;
    EXPECT_TRUE(m_settings.LoadStoredPassword(m_dir.Dir(), password));
    EXPECT_EQ(password, L"Seventeen-byte-pw");
}

TEST_F(SettingsFile, EmptyPasswordStoresNothingAndNeedsNoKey)
{
    ASSERT_TRUE(m_settings.StorePassword(m_dir.Dir(), L""));
    EXPECT_EQ(m_settings.Read(CSettingsFile::kSetup, CSettingsFile::kConnectInfo2), L"");
    // An empty password is stored as no digits and a length of 0.
    EXPECT_EQ(m_settings.Read(CSettingsFile::kSetup, CSettingsFile::kBlockLen), L"0");
    EXPECT_FALSE(m_dir.Exists(kKeyFile));
    std::wstring password = L"stale";
    EXPECT_TRUE(m_settings.LoadStoredPassword(m_dir.Dir(), password));
    EXPECT_EQ(password, L"");
}

TEST_F(SettingsFile, PasswordThatCannotBeEncryptedReplacesTheEarlierOne)
{
    ASSERT_TRUE(m_settings.StorePassword(m_dir.Dir(), L"first server's password"));
    // The key file is overwritten with an unusable one, so the next store cannot encrypt.
    m_dir.WriteFile(kKeyFile, "unusable\x7f");
    EXPECT_FALSE(m_settings.StorePassword(m_dir.Dir(), L"second"));
    // The failed store still clears both values, so the first password is not left behind.
    EXPECT_EQ(m_settings.Read(CSettingsFile::kSetup, CSettingsFile::kConnectInfo2), L"");
    EXPECT_EQ(m_settings.Read(CSettingsFile::kSetup, CSettingsFile::kBlockLen), L"0");
}

TEST_F(SettingsFile, StoredValuesAsFoundInTheFile)
{
    const std::string good = kStored;
    struct Case {
        std::string lines;
        bool readable;
        const wchar_t* password;
    };
    // An absent or empty ps_block_len counts as 16, which reads the first block only. Length 0
    // gives an empty password, and 16 with no digits fails. Rejected: overflowing values
    // (4294967312 would turn into 16 if cut to 32 bits), negative values, non-block values, values
    // over 1024, and anything that is not plain decimal. Digits that are too few or not hex also
    // fail. 1024 bytes need 2048 digits but a read keeps 259, while 128 bytes need 256.
    const Case cases[] = {
        {"ConnectInfo2=" + good + "\r\nps_block_len=32\r\n", true, L"Seventeen-byte-pw"},
        {"ConnectInfo2=E3D9440F0C96BA4B15F466455CD39EC2B5B1185A405BCFD624E316E974023D71\r\n"
         "ps_block_len=32\r\n", true, L"Seventeen-byte-pw"},
        {"ConnectInfo2=" + good + "\r\n", true, L"Seventeen-byte-p"},     // length missing: 16
        {"ConnectInfo2=" + good + "\r\nps_block_len=\r\n", true, L"Seventeen-byte-p"},
        {"ps_block_len=0\r\n", true, L""},
        {"", false, L""},                                              // 16 bytes, no text
        {"ConnectInfo2=" + good + "\r\nps_block_len=99999999999999999999\r\n", false, L""},
        {"ConnectInfo2=" + good + "\r\nps_block_len=4294967312\r\n", false, L""},   // 2^32 + 16
        {"ConnectInfo2=" + good + "\r\nps_block_len=-16\r\n", false, L""},
        {"ConnectInfo2=" + good + "\r\nps_block_len=17\r\n", false, L""},
        {"ConnectInfo2=" + good + "\r\nps_block_len=1040\r\n", false, L""},
        {"ConnectInfo2=" + good + "\r\nps_block_len=16abc\r\n", false, L""},
        {"ConnectInfo2=" + good + "\r\nps_block_len=0x10\r\n", false, L""},
        {"ConnectInfo2=" + good + "\r\nps_block_len=abc\r\n", false, L""},
        {"ConnectInfo2=" + good + "\r\nps_block_len=64\r\n", false, L""},    // hex too short
        {"ConnectInfo2=" + good.substr(0, 31) + "\r\nps_block_len=16\r\n", false, L""},
        {"ConnectInfo2=" + good.substr(0, 20) + "xy" + good.substr(22) + "\r\nps_block_len=32\r\n",
         false, L""},
        {"ConnectInfo2=" + std::string(5000, 'f') + "\r\nps_block_len=1024\r\n", false, L""},
        {"ConnectInfo2=" + std::string(5000, 'f') + "\r\nps_block_len=128\r\n", true, nullptr},
    };
    // The key file is written once. Only the SETUP section changes from case to case.
    m_dir.WriteFile(kKeyFile, kKeyText);
    for (const Case& c : cases) {
        // WriteSetup rewrites the whole file, so no value from the previous case remains.
        WriteSetup(c.lines);
        std::wstring password = L"stale";
        EXPECT_EQ(m_settings.LoadStoredPassword(m_dir.Dir(), password), c.readable)
            << c.lines.substr(0, 100);
        // A null password checks success only, because 256 'f' digits decode to whatever plaintext
        // the key gives.
        if (c.password) {
            EXPECT_EQ(password, c.password) << c.lines.substr(0, 100);
        }
    }
}

TEST_F(SettingsFile, LongPasswordsDoNotSurviveTheValueLimit)
{
    // 129 bytes take 320 digits; a read keeps 259 of them.
    ASSERT_TRUE(m_settings.StorePassword(m_dir.Dir(), std::wstring(129, L'p')));
    std::wstring password = L"stale";
    // The stored hex is cut short on reading, so loading fails and clears the output.
    EXPECT_FALSE(m_settings.LoadStoredPassword(m_dir.Dir(), password));
    EXPECT_EQ(password, L"");

    // 128 bytes need no padding and take 256 digits, within the 259 kept.
    ASSERT_TRUE(m_settings.StorePassword(m_dir.Dir(), std::wstring(128, L'p')));
    EXPECT_TRUE(m_settings.LoadStoredPassword(m_dir.Dir(), password));
    EXPECT_EQ(password, std::wstring(128, L'p'));
}

TEST_F(SettingsFile, KeyDecidesWhatComesBack)
{
    WriteSetup("ConnectInfo2=" + std::string(kStored) + "\r\nps_block_len=32\r\n");
    std::wstring password = L"stale";
    EXPECT_FALSE(m_settings.LoadStoredPassword(m_dir.Dir(), password)) << "no key file";
    EXPECT_EQ(password, L"");
    EXPECT_FALSE(m_dir.Exists(kKeyFile)) << "reading never creates a key";

    // Any usable key decrypts without error, and only the plaintext differs.
    m_dir.WriteFile(kKeyFile, "another deployment's key");
    EXPECT_TRUE(m_settings.LoadStoredPassword(m_dir.Dir(), password));
    EXPECT_NE(password, L"Seventeen-byte-pw");

    // A trailing CRLF in the key file is ignored, so the right key text brings the password back.
    m_dir.WriteFile(kKeyFile, std::string(kKeyText) + "\r\n");
    EXPECT_TRUE(m_settings.LoadStoredPassword(m_dir.Dir(), password));
    EXPECT_EQ(password, L"Seventeen-byte-pw");
}

TEST_F(SettingsFile, ValuesAreDataAndCutAtTheBuffer)
{
    EXPECT_EQ(m_settings.Read(CSettingsFile::kSetup, CSettingsFile::kValue), L"") << "no file yet";
    // Format-like characters are written and read back literally.
    ASSERT_TRUE(m_settings.Write(CSettingsFile::kSetup, CSettingsFile::kConnectInfo1,
                                 L"10.0.0.2 %s%n%d"));
    EXPECT_EQ(m_settings.Read(CSettingsFile::kSetup, CSettingsFile::kConnectInfo1),
              L"10.0.0.2 %s%n%d");
    ASSERT_TRUE(m_settings.WriteInt(CSettingsFile::kSetup, CSettingsFile::kValue, 13));
    EXPECT_EQ(m_settings.Read(CSettingsFile::kSetup, CSettingsFile::kValue), L"13");

    ASSERT_TRUE(m_settings.Write(L"TEMP", L"Value", std::wstring(400, L'7')));
    // 400 characters written and 259 read back: the read buffer sets the limit.
    EXPECT_EQ(m_settings.Read(L"TEMP", L"Value"), std::wstring(259, L'7'));
    EXPECT_EQ(m_settings.Read(CSettingsFile::kSetup, CSettingsFile::kValue), L"13")
        << "other keys unchanged";
}

TEST(SettingsConnectInfo, SplitAtTheFirstBlank)
{
    struct Case {
        const wchar_t* text;
        bool present;
        const wchar_t* server;
        const wchar_t* user;
    };
    // The text is split at the first blank. The server is what comes before it, and the user is
    // everything after it, blanks included. No blank means an empty user. Empty text returns false
    // and sets both outputs to empty.
    const Case cases[] = {
        {L"127.0.0.2 admin", true, L"127.0.0.2", L"admin"},
        {L"127.0.0.2 DOMAIN\\first last", true, L"127.0.0.2", L"DOMAIN\\first last"},
        {L"127.0.0.2 ", true, L"127.0.0.2", L""},
        {L"127.0.0.2", true, L"127.0.0.2", L""},
        {L" admin", true, L"", L"admin"},
        {L"", false, L"", L""},
    };
    for (const Case& c : cases) {
        std::wstring server = L"stale", user = L"stale";
        EXPECT_EQ(CSettingsFile::SplitConnectInfo(c.text, server, user), c.present) << c.text;
        EXPECT_EQ(server, c.server) << c.text;
        EXPECT_EQ(user, c.user) << c.text;
    }
    std::wstring server, user;
    // JoinConnectInfo puts one blank between the parts, so a user name containing blanks survives
    // the split.
    CSettingsFile::SplitConnectInfo(CSettingsFile::JoinConnectInfo(L"10.1.2.3", L"a b"), server, user);
    EXPECT_EQ(server, L"10.1.2.3");
    EXPECT_EQ(user, L"a b");
    EXPECT_EQ(CSettingsFile::JoinConnectInfo(L"10.1.2.3", L"admin"), L"10.1.2.3 admin");
}
