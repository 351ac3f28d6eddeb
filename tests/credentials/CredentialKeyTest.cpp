/*
 * Tests CCredentialKey against real files in scratch directories. They check which key-file
 * contents Load accepts, and that loading never creates a file. LoadOrCreate must write a
 * 25-character printable key once and then keep it. Racing creators must agree on one key, and the
 * created file's DACL must grant only the current user and the local system. Keys are compared as
 * 16 bytes through the two AesKeyOf helpers.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>

#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "CredentialKey.h"
#include "ScratchDir.h"

namespace {

const wchar_t kKeyFile[] = L"Credential.key";

// The expected AES key is the first 16 bytes of the text, zero-filled. For example, "abc" gives a,
// b, c and 13 zeros, while 25 characters keep only the first 16.
std::vector<unsigned char> AesKeyOf(const char* text, size_t length)
{
    std::vector<unsigned char> key(16, 0);
    std::memcpy(key.data(), text, length < 16 ? length : 16);
    return key;
}

std::vector<unsigned char> AesKeyOf(const CCredentialKey& key)
{
    // Copies exactly 16 bytes from AesKey(), whether or not a key is set.
    return std::vector<unsigned char>(key.AesKey(), key.AesKey() + 16);
}

std::vector<BYTE> CurrentUserSid()
{
    HANDLE token = nullptr;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD size = 0;
    // The first call only reports the buffer size it needs. The second call fills a buffer of that
    // size.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    EXPECT_TRUE(GetTokenInformation(token, TokenUser, user.data(), size, &size));
    CloseHandle(token);
    PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    const BYTE* bytes = static_cast<const BYTE*>(sid);
    // The SID points into the local buffer, so its bytes are copied out before the buffer is
    // freed.
    return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

}  // namespace

TEST(CredentialKey, KeyFileContents)
{
    struct Case {
        std::string bytes;
        bool usable;
        std::string key;       // the key text it stands for
    };
    // Accepted: 1 to 256 characters, blanks included, with one trailing LF or CRLF dropped.
    // Rejected: empty text, 257 or more characters, a second line break, a tab, a NUL, and bytes
    // above 0x7F.
    const Case cases[] = {
        {"abc", true, "abc"},
        {"abc\n", true, "abc"},
        {"abc\r\n", true, "abc"},
        {"Qv7#pL2@xR9!mK4$wT6&nB8*z", true, "Qv7#pL2@xR9!mK4$wT6&nB8*z"},
        {" with blanks ", true, " with blanks "},
        {std::string(256, 'k'), true, std::string(256, 'k')},
        {std::string(256, 'k') + "\r\n", true, std::string(256, 'k')},
        {std::string(257, 'k'), false, ""},
        {std::string(100000, 'k'), false, ""},
        {"", false, ""},
        {"\r\n", false, ""},
        {"abc\n\n", false, ""},
        {"abc\ndef", false, ""},
        {"ab\tc", false, ""},
        {std::string("ab\0c", 4), false, ""},
        {"caf\xc3\xa9", false, ""},
        {"\xef\xbb\xbf" "abc", false, ""},
    };
    for (const Case& c : cases) {
        // A fresh directory for each case, so no key file carries over from one case to the next.
        CScratchDir dir;
        dir.WriteFile(kKeyFile, c.bytes);
        CCredentialKey key;
        // The message shows the size and at most 20 leading bytes, so the 100000-byte case stays
        // readable.
        EXPECT_EQ(key.Load(dir.Dir()), c.usable) << c.bytes.size() << " bytes: " << c.bytes.substr(0, 20);
        EXPECT_EQ(key.IsSet(), c.usable);
        if (c.usable)
            EXPECT_EQ(AesKeyOf(key), AesKeyOf(c.key.data(), c.key.size())) << c.bytes.substr(0, 20);
        else
            EXPECT_EQ(AesKeyOf(key), std::vector<unsigned char>(16, 0)) << "nothing kept";
    }
}

TEST(CredentialKey, MissingKeyFileOrDirectory)
{
    CScratchDir dir;
    CCredentialKey key;
    EXPECT_FALSE(key.Load(dir.Dir()));
    EXPECT_FALSE(key.IsSet());
    EXPECT_EQ(dir.Listing(), L"") << "loading creates nothing";

    // A directory that does not exist makes LoadOrCreate fail.
    EXPECT_FALSE(key.LoadOrCreate(dir.Dir() + L"no such folder\\"));
    EXPECT_FALSE(key.IsSet());
}

TEST(CredentialKey, DirectoryWithOrWithoutTrailingBackslash)
{
    CScratchDir dir;
    dir.WriteFile(kKeyFile, "abc");
    std::wstring bare = dir.Dir();
    // pop_back drops the trailing backslash, so Load must accept the path both with and without
    // it.
    bare.pop_back();
    CCredentialKey key;
    EXPECT_TRUE(key.Load(bare));
    EXPECT_TRUE(key.Load(dir.Dir()));
}

TEST(CredentialKey, CreatedOnceWithTwentyFivePrintableCharacters)
{
    CScratchDir dir;
    CCredentialKey key;
    ASSERT_TRUE(key.LoadOrCreate(dir.Dir()));
    EXPECT_EQ(dir.Listing(), L"Credential.key") << "no temporary file left";

    const std::string text = dir.ReadFile(kKeyFile);
    ASSERT_EQ(text.size(), 25u);
    for (char c : text)
        EXPECT_TRUE(c > ' ' && c <= '~') << static_cast<int>(c);
    EXPECT_EQ(AesKeyOf(key), AesKeyOf(text.data(), text.size()));

    CCredentialKey again;
    // A second object on the same directory must find the key already written.
    ASSERT_TRUE(again.LoadOrCreate(dir.Dir()));
    EXPECT_EQ(dir.ReadFile(kKeyFile), text) << "an existing key is never replaced";

    CScratchDir other;
    CCredentialKey second;
    ASSERT_TRUE(second.LoadOrCreate(other.Dir()));
    // Another directory gets a different key, so the key is not a fixed text.
    EXPECT_NE(other.ReadFile(kKeyFile), text);
}

TEST(CredentialKey, CreatorsRacingEndWithOneKey)
{
    CScratchDir dir;
    const int kThreads = 8;
    std::promise<void> start;
    // Every thread waits on the shared future, and set_value releases them all at once, so their
    // LoadOrCreate calls overlap.
    std::shared_future<void> go = start.get_future().share();
    std::vector<std::vector<unsigned char>> keys(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            go.wait();
            CCredentialKey key;
            // A thread whose call fails leaves its slot empty, and that empty slot then fails the
            // comparison below.
            if (key.LoadOrCreate(dir.Dir()))
                keys[i] = AesKeyOf(key);
        });
    }
    start.set_value();
    for (std::thread& thread : threads)
        thread.join();
    const std::string text = dir.ReadFile(kKeyFile);
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(keys[i], AesKeyOf(text.data(), text.size())) << "thread " << i;
    EXPECT_EQ(dir.Listing(), L"Credential.key");
}

TEST(CredentialKey, UnusableKeyFileIsLeftAlone)
{
    CScratchDir dir;
    // The \x01 byte makes the file unusable, and LoadOrCreate must neither accept it nor overwrite
    // it.
    dir.WriteFile(kKeyFile, "bad\x01key");
    CCredentialKey key;
    EXPECT_FALSE(key.LoadOrCreate(dir.Dir()));
    EXPECT_FALSE(key.IsSet());
    EXPECT_EQ(dir.ReadFile(kKeyFile), "bad\x01key");
}

// Wine keeps no descriptor of its own and reports one made from the file's mode bits, with an
// entry for the local system added; Windows reports the one entry written. Either way nobody
// but the current user (and the system) may be granted anything, which a file created with
// the default descriptor fails: it grants Everyone read access.
TEST(CredentialKey, CreatedKeyFileGrantsTheCurrentUserAlone)
{
    CScratchDir dir;
    CCredentialKey key;
    ASSERT_TRUE(key.LoadOrCreate(dir.Dir()));

    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW(dir.File(kKeyFile).c_str(), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &sd),
              static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_NE(dacl, nullptr) << "a null DACL would grant everyone";

    const std::vector<BYTE> user = CurrentUserSid();
    BYTE systemSid[SECURITY_MAX_SID_SIZE];
    DWORD systemSize = sizeof(systemSid);
    ASSERT_TRUE(CreateWellKnownSid(WinLocalSystemSid, nullptr, systemSid, &systemSize));
    bool userGranted = false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, &ace));
        // Only access-allowed entries are examined, because other entry types cannot grant access.
        if (static_cast<const ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        // SidStart is the first field of the SID stored inline in the entry, so its address is the
        // SID.
        PSID sid = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
        const bool isUser = EqualSid(sid, const_cast<BYTE*>(user.data())) != FALSE;
        userGranted = userGranted || isUser;
        // Every allowed entry must name the current user or the local system, and at least one
        // must name the user.
        EXPECT_TRUE(isUser || EqualSid(sid, systemSid)) << "entry " << i << " grants someone else";
    }
    EXPECT_TRUE(userGranted);
    // The descriptor from GetNamedSecurityInfoW is freed with LocalFree. dacl points into it and
    // is not freed separately.
    LocalFree(sd);
}
