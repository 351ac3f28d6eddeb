// "Set.ini": every access is one private-profile call with the explicit path; the file is never
// held open and the first write creates it.
#pragma once

#include <string>

class CSettingsFile {
public:
    static constexpr size_t kValueChars = 260;   // read buffer, terminator included

    static constexpr wchar_t kSetup[] = L"SETUP";
    static constexpr wchar_t kValue[] = L"Value";                 // the bits below, "%d"
    static constexpr wchar_t kConnectInfo1[] = L"ConnectInfo1";   // server, blank, user name
    static constexpr wchar_t kConnectInfo2[] = L"ConnectInfo2";   // encrypted password, hex
    static constexpr wchar_t kConnectInfo3[] = L"ConnectInfo3";   // Remember box, "0" or "1"
    static constexpr wchar_t kBlockLen[] = L"ps_block_len";       // encrypted password bytes

    enum SetupBits {
        kAutoLogin = 1,
        kRemote = 2,
        kLogging = 4,
        kBeep = 8,
    };

    explicit CSettingsFile(std::wstring iniPath);

    // The value cut to kValueChars - 1 characters; empty when the file, section or key is
    // missing (callers treat empty as missing).
    std::wstring Read(const wchar_t* section, const wchar_t* key) const;
    bool Write(const wchar_t* section, const wchar_t* key, const std::wstring& value) const;
    bool WriteInt(const wchar_t* section, const wchar_t* key, int value) const;

    // "ConnectInfo1": split at the first blank. A text without a blank is all server, with an
    // empty user name. False for an empty text (server and user left empty).
    static bool SplitConnectInfo(const std::wstring& text, std::wstring& server, std::wstring& user);
    static std::wstring JoinConnectInfo(const std::wstring& server, const std::wstring& user);
    // The leading decimal number of a value such as "Value" (0 when it has none).
    static int LeadingNumber(const std::wstring& text);

    // Encrypts the password under the key file in keyDir (created when a non-empty password
    // needs one) and writes "ConnectInfo2", then "ps_block_len". When it cannot be encrypted an
    // empty password is stored instead, so an earlier password never stays behind for another
    // server, and the result is false.
    bool StorePassword(const std::wstring& keyDir, const std::wstring& password) const;
    // Reads "ConnectInfo2" and "ps_block_len" (16 when missing) and decrypts them under the key
    // file in keyDir. False, with an empty password, when no password can be read back.
    bool LoadStoredPassword(const std::wstring& keyDir, std::wstring& password) const;

    const std::wstring& Path() const { return m_strPath; }

private:
    std::wstring m_strPath;
};
