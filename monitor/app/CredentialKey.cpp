#include "CredentialKey.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstring>
#include <vector>

namespace {

bool IsKeyChar(unsigned char c)
{
    return c >= 0x20 && c <= 0x7E;
}

// Printable characters other than the blank, each equally likely: bytes past the last whole
// multiple of the alphabet's size are drawn again.
bool RandomKeyText(char* text, size_t count)
{
    const unsigned kAlphabet = 0x7E - 0x21 + 1;
    const unsigned kLimit = 256 - 256 % kAlphabet;
    size_t filled = 0;
    unsigned char pool[64];
    while (filled < count) {
        if (BCryptGenRandom(nullptr, pool, sizeof(pool), BCRYPT_USE_SYSTEM_PREFERRED_RNG) < 0)
            break;
        for (size_t i = 0; i < sizeof(pool) && filled < count; ++i) {
            if (pool[i] < kLimit)
                text[filled++] = static_cast<char>(0x21 + pool[i] % kAlphabet);
        }
    }
    SecureZeroMemory(pool, sizeof(pool));
    return filled == count;
}

// A security descriptor whose DACL grants the current user alone, not inherited.
class COwnerOnly {
public:
    bool Build()
    {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
            return false;
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        bool ok = size != 0;
        if (ok) {
            m_user.resize(size);
            ok = GetTokenInformation(token, TokenUser, m_user.data(), size, &size) != FALSE;
        }
        CloseHandle(token);
        if (!ok)
            return false;
        PSID sid = reinterpret_cast<TOKEN_USER*>(m_user.data())->User.Sid;
        DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid);
        m_acl.assign(aclSize, 0);
        PACL acl = reinterpret_cast<PACL>(m_acl.data());
        return InitializeAcl(acl, aclSize, ACL_REVISION)
            && AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid)
            && InitializeSecurityDescriptor(&m_sd, SECURITY_DESCRIPTOR_REVISION)
            && SetSecurityDescriptorOwner(&m_sd, sid, FALSE)
            && SetSecurityDescriptorDacl(&m_sd, TRUE, acl, FALSE)
            && SetSecurityDescriptorControl(&m_sd, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    }

    SECURITY_ATTRIBUTES* Attributes()
    {
        m_sa.nLength = sizeof(m_sa);
        m_sa.lpSecurityDescriptor = &m_sd;
        m_sa.bInheritHandle = FALSE;
        return &m_sa;
    }

private:
    std::vector<BYTE> m_user;
    std::vector<BYTE> m_acl;
    SECURITY_DESCRIPTOR m_sd;
    SECURITY_ATTRIBUTES m_sa;
};

bool WriteAll(HANDLE file, const char* data, DWORD size)
{
    DWORD written = 0;
    return WriteFile(file, data, size, &written, nullptr) && written == size && FlushFileBuffers(file);
}

}  // namespace

CCredentialKey::CCredentialKey()
    : m_bSet(false)
{
    std::memset(m_key, 0, sizeof(m_key));
}

CCredentialKey::~CCredentialKey()
{
    Clear();
}

std::wstring CCredentialKey::PathIn(const std::wstring& dir)
{
    std::wstring path = dir;
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/')
        path += L'\\';
    return path + kFileName;
}

bool CCredentialKey::SetText(const char* text, size_t length)
{
    Clear();
    if (!text || length == 0 || length > kMaxChars)
        return false;
    for (size_t i = 0; i < length; ++i) {
        if (!IsKeyChar(static_cast<unsigned char>(text[i])))
            return false;
    }
    std::memcpy(m_key, text, length < kAesKeyBytes ? length : kAesKeyBytes);
    m_bSet = true;
    return true;
}

void CCredentialKey::Clear()
{
    SecureZeroMemory(m_key, sizeof(m_key));
    m_bSet = false;
}

bool CCredentialKey::Load(const std::wstring& dir)
{
    Clear();
    // Shared widely: a racing creator's failed move may hold the file open for writing.
    HANDLE file = CreateFileW(PathIn(dir).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // The key, a line end, and one byte more to tell a longer file.
    char text[kMaxChars + 3];
    DWORD total = 0;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, text + total, sizeof(text) - total, &got, nullptr) || got == 0)
            break;
        total += got;
        if (total == sizeof(text))
            break;
    }
    CloseHandle(file);

    size_t length = total;
    if (length > 0 && text[length - 1] == '\n')
        --length;
    if (length > 0 && text[length - 1] == '\r')
        --length;
    bool ok = SetText(text, length);
    SecureZeroMemory(text, sizeof(text));
    return ok;
}

bool CCredentialKey::LoadOrCreate(const std::wstring& dir)
{
    if (Load(dir))
        return true;
    // A key file that exists belongs to the deployment and is never replaced, even when it is
    // unusable; one that has appeared since the first attempt came from a racing creator.
    if (GetFileAttributesW(PathIn(dir).c_str()) == INVALID_FILE_ATTRIBUTES)
        Create(dir);
    return Load(dir);
}

// Written under a temporary name and then moved into place without replacing, so a reader
// never sees a half-written key and two creators cannot overwrite each other's key.
bool CCredentialKey::Create(const std::wstring& dir)
{
    COwnerOnly security;
    if (!security.Build())
        return false;
    char text[kCreatedChars];
    if (!RandomKeyText(text, sizeof(text)))
        return false;

    const std::wstring path = PathIn(dir);
    const std::wstring temp = path + L"." + std::to_wstring(GetCurrentProcessId()) + L"."
        + std::to_wstring(GetCurrentThreadId()) + L".tmp";
    DeleteFileW(temp.c_str());
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, security.Attributes(), CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    bool ok = file != INVALID_HANDLE_VALUE;
    if (ok) {
        ok = WriteAll(file, text, sizeof(text));
        CloseHandle(file);
    }
    SecureZeroMemory(text, sizeof(text));
    if (ok)
        ok = MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH) != FALSE;
    if (!ok)
        DeleteFileW(temp.c_str());
    return ok;
}
