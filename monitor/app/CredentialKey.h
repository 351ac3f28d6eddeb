// The deployment's credential key: the text in "Credential.key" beside the program. It never
// goes into "Set.ini" nor into the program; only its first 16 bytes (zero-filled when the
// text is shorter) are kept, as the AES-128 key of the stored password.
#pragma once

#include <cstddef>
#include <string>

class CCredentialKey {
public:
    static constexpr wchar_t kFileName[] = L"Credential.key";
    static constexpr size_t kAesKeyBytes = 16;
    static constexpr size_t kMaxChars = 256;     // longer key files are refused
    static constexpr size_t kCreatedChars = 25;

    CCredentialKey();
    ~CCredentialKey();
    CCredentialKey(const CCredentialKey&) = delete;
    CCredentialKey& operator=(const CCredentialKey&) = delete;

    // Reads the key file in dir (with or without a trailing backslash). One line of printable
    // ASCII, an optional line end after it; anything else leaves no key.
    bool Load(const std::wstring& dir);
    // Load; when there is no key file, first creates one with a random key, readable only by
    // the current user.
    bool LoadOrCreate(const std::wstring& dir);
    // Takes the key text itself (printable ASCII, 1 to kMaxChars characters).
    bool SetText(const char* text, size_t length);
    void Clear();

    bool IsSet() const { return m_bSet; }
    const unsigned char* AesKey() const { return m_key; }

    static std::wstring PathIn(const std::wstring& dir);

private:
    bool Create(const std::wstring& dir);

    unsigned char m_key[kAesKeyBytes];
    bool m_bSet;
};
