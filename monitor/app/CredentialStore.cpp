/*
 * Turns the remembered password into its "Set.ini" form and back. EncryptPassword converts it with
 * WideToAnsi, zero-pads the bytes to whole 16-byte blocks, encrypts them with Aes128Cbc and writes
 * each byte as two hex digits. DecryptPassword checks the length, parses the hex pairs, decrypts,
 * and converts the bytes up to the first zero back to UTF-16. Every buffer that held plain text is
 * wiped with Wipe or SecureZeroMemory before it is released.
 */
#include "CredentialStore.h"

#include <windows.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>

namespace {

const int kBlock = 16;

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

// AES-128-CBC over whole blocks, zero IV, no padding of its own.
bool Aes128Cbc(bool encrypt, const unsigned char* key, const unsigned char* in, int length,
               unsigned char* out)
{
    // The unique_ptr frees the context on every return path, including a failed init or update.
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
    if (!context)
        return false;
    const unsigned char iv[kBlock] = {};
    int written = 0;
    int last = 0;
    // With padding off, the input must already be whole blocks; the final sum check makes sure all
    // length bytes came out, so 32 bytes in gives exactly 32 out.
    return EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, key, iv, encrypt ? 1 : 0) == 1
        && EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1
        && EVP_CipherUpdate(context.get(), out, &written, in, length) == 1
        && EVP_CipherFinal_ex(context.get(), out + written, &last) == 1
        && written + last == length;
}

int HexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

template <class Byte> void Wipe(std::vector<Byte>& bytes)
{
    if (!bytes.empty())
        SecureZeroMemory(bytes.data(), bytes.size());
}

}  // namespace

std::vector<char> WideToAnsi(const std::wstring& text)
{
    const wchar_t* wide = text.c_str();
    // wcsnlen stops at an embedded zero, so L"ab\0c" converts only "ab".
    const int units = static_cast<int>(wcsnlen(wide, text.size()));
    int needed = units ? WideCharToMultiByte(CP_ACP, 0, wide, units, nullptr, 0, nullptr, nullptr) : 0;
    if (needed < 0)
        needed = 0;
    // The size is the larger of 2 x units + 1 and needed + 1. For 3 units needing 3 bytes that is
    // 7, so bytes 3 to 6 stay zero and strlen always finds an end.
    size_t size = 2 * static_cast<size_t>(units) + 1;
    if (static_cast<size_t>(needed) + 1 > size)
        size = static_cast<size_t>(needed) + 1;
    std::vector<char> ansi(size, 0);
    if (needed > 0)
        WideCharToMultiByte(CP_ACP, 0, wide, units, ansi.data(), needed, nullptr, nullptr);
    return ansi;
}

bool EncryptPassword(const CCredentialKey& key, const std::wstring& password, std::wstring& hex,
                     int& length)
{
    hex.clear();
    length = 0;
    std::vector<char> ansi = WideToAnsi(password);
    const size_t n = std::strlen(ansi.data());
    // Rounds up to whole blocks: 16 bytes stay 16, 17 become 32, and 0 stays 0.
    const size_t padded = (n + kBlock - 1) / kBlock * kBlock;
    if (padded == 0) {
        Wipe(ansi);
        return true;
    }
    // The key is checked only after the empty case, so an empty password succeeds without a key.
    if (!key.IsSet() || padded > static_cast<size_t>(kMaxPasswordBlockBytes)) {
        Wipe(ansi);
        return false;
    }

    const int blockBytes = static_cast<int>(padded);
    std::vector<unsigned char> plain(padded + 1, 0);
    std::memcpy(plain.data(), ansi.data(), n);
    Wipe(ansi);
    std::vector<unsigned char> cipher(padded, 0);
    const bool ok = Aes128Cbc(true, key.AesKey(), plain.data(), blockBytes, cipher.data());
    Wipe(plain);
    if (!ok)
        return false;

    static const wchar_t kDigits[] = L"0123456789abcdef";
    hex.reserve(2 * padded);
    // High nibble first, so 0xA3 becomes "a3" and the hex is 2 x padded digits long.
    for (unsigned char byte : cipher) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    length = blockBytes;
    return true;
}

bool DecryptPassword(const CCredentialKey& key, const std::wstring& hex, int length,
                     std::wstring& password)
{
    password.clear();
    if (length < 0 || length > kMaxPasswordBlockBytes || length % kBlock != 0)
        return false;
    if (length == 0)
        return true;
    if (!key.IsSet())
        return false;
    // Digits are counted up to any embedded zero. A length of 16 needs at least 32 digits, and a
    // spare odd digit is ignored.
    const size_t digits = wcsnlen(hex.c_str(), hex.size());
    const size_t bytes = static_cast<size_t>(length);
    if (digits / 2 < bytes)
        return false;

    std::vector<unsigned char> cipher(bytes, 0);
    for (size_t i = 0; i < bytes; ++i) {
        const int high = HexDigit(hex[2 * i]);
        const int low = HexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        cipher[i] = static_cast<unsigned char>(high << 4 | low);
    }

    // One zero byte more than the blocks, so the text always ends inside the buffer.
    std::vector<unsigned char> plain(bytes + 1, 0);
    bool ok = Aes128Cbc(false, key.AesKey(), cipher.data(), length, plain.data());
    if (ok) {
        const char* text = reinterpret_cast<const char*>(plain.data());
        // strlen stops at the first zero, which drops the block padding; the extra zero byte
        // guarantees an end.
        const int n = static_cast<int>(std::strlen(text));
        if (n > 0) {
            const int units = MultiByteToWideChar(CP_ACP, 0, text, n, nullptr, 0);
            ok = units > 0;
            if (ok) {
                password.assign(static_cast<size_t>(units), L'\0');
                ok = MultiByteToWideChar(CP_ACP, 0, text, n, &password[0], units) == units;
            }
        }
    }
    Wipe(plain);
    // A failed conversion may leave part of the password behind, so it is wiped before it is
    // cleared.
    if (!ok) {
        if (!password.empty())
            SecureZeroMemory(&password[0], password.size() * sizeof(wchar_t));
        password.clear();
    }
    return ok;
}
