/*
 * Reads and writes Set.ini values through the profile API at m_strPath, splits and joins the
 * server and user text, and stores the password encrypted under a key file with its byte length
 * beside it.
 */
#include "SettingsFile.h"

#include <windows.h>

#include <cwchar>
#include <utility>

#include "CredentialKey.h"
#include "CredentialStore.h"

namespace {

const int kDefaultBlockLen = 16;

// "ps_block_len" is outside input: only plain decimal digits count; anything else, and any
// number above the largest accepted length, gives -1, which no decryption accepts.
int ParseBlockLen(const std::wstring& text)
{
    // A missing length falls back to 16; checking after every digit keeps value from overflowing,
    // e.g. "0016" gives 16 and "12a" gives -1.
    if (text.empty())
        return kDefaultBlockLen;
    int value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return -1;
        value = value * 10 + (c - L'0');
        if (value > kMaxPasswordBlockBytes)
            return -1;
    }
    return value;
}

}  // namespace

CSettingsFile::CSettingsFile(std::wstring iniPath)
    : m_strPath(std::move(iniPath))
{
}

std::wstring CSettingsFile::Read(const wchar_t* section, const wchar_t* key) const
{
    wchar_t buffer[kValueChars] = {};
    DWORD got = GetPrivateProfileStringW(section, key, L"", buffer, kValueChars, m_strPath.c_str());
    // The clamp keeps the string within the buffer whatever count the call reports.
    if (got >= kValueChars)
        got = kValueChars - 1;
    return std::wstring(buffer, got);
}

bool CSettingsFile::Write(const wchar_t* section, const wchar_t* key, const std::wstring& value) const
{
    return WritePrivateProfileStringW(section, key, value.c_str(), m_strPath.c_str()) != FALSE;
}

bool CSettingsFile::WriteInt(const wchar_t* section, const wchar_t* key, int value) const
{
    return Write(section, key, std::to_wstring(value));
}

bool CSettingsFile::SplitConnectInfo(const std::wstring& text, std::wstring& server,
                                     std::wstring& user)
{
    server.clear();
    user.clear();
    if (text.empty())
        return false;
    const size_t blank = text.find(L' ');
    if (blank == std::wstring::npos) {
        server = text;
        return true;
    }
    server = text.substr(0, blank);
    // Everything after the first blank is the user, further blanks included: "srv a b" gives the
    // user "a b".
    user = text.substr(blank + 1);
    return true;
}

std::wstring CSettingsFile::JoinConnectInfo(const std::wstring& server, const std::wstring& user)
{
    // The blank is always written, so an empty user gives "srv ", which splits back to "srv" and
    // an empty user.
    return server + L' ' + user;
}

int CSettingsFile::LeadingNumber(const std::wstring& text)
{
    // wcstol stops at the first non-digit, so "12abc" gives 12.
    return static_cast<int>(wcstol(text.c_str(), nullptr, 10));
}

bool CSettingsFile::StorePassword(const std::wstring& keyDir, const std::wstring& password) const
{
    CCredentialKey key;
    if (!password.empty())
        key.LoadOrCreate(keyDir);
    std::wstring hex;
    int length = 0;
    const bool ok = EncryptPassword(key, password, hex, length);
    // Both writes run whatever EncryptPassword returned; ps_block_len is written only when
    // ConnectInfo2 was.
    const bool written = Write(kSetup, kConnectInfo2, hex) && WriteInt(kSetup, kBlockLen, length);
    return ok && written;
}

bool CSettingsFile::LoadStoredPassword(const std::wstring& keyDir, std::wstring& password) const
{
    password.clear();
    const std::wstring hex = Read(kSetup, kConnectInfo2);
    const int length = ParseBlockLen(Read(kSetup, kBlockLen));
    CCredentialKey key;
    // No key is loaded for a length of 0 or -1; DecryptPassword alone decides what that yields.
    if (length > 0)
        key.Load(keyDir);
    return DecryptPassword(key, hex, length, password);
}
