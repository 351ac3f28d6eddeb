/*
 * Provides the socket plumbing and the little-endian field codec that every peer of the hosted
 * simulator shares. A frame is a 4-byte little-endian length followed by a payload built with
 * Writer and taken apart with Reader. SendFrame and RecvFrame move whole frames over a TCP socket
 * from ConnectTo or an accepted connection. Reader keeps a sticky failure flag, so a caller can
 * read a whole message and check Ok once at the end. StartWinsock starts Winsock once per process,
 * before ConnectTo makes a socket.
 */
#include "Wire.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace QorvSimHost {

bool StartWinsock(int* error)
{
    static std::once_flag once;
    static int result = 0;
    // call_once runs WSAStartup at most once per process; every later call reports that first
    // result without retrying.
    std::call_once(once, [] {
        WSADATA data;
        result = WSAStartup(MAKEWORD(2, 2), &data);
    });
    if (error)
        *error = result;
    return result == 0;
}

unsigned short SimPort()
{
    wchar_t text[16] = {};
    const DWORD n = GetEnvironmentVariableW(L"QORV_SIM_PORT", text, 16);
    // 0 means the variable is unset, and 16 or more means it did not fit the buffer; both fall
    // back to kDefaultPort.
    if (n == 0 || n >= 16)
        return kDefaultPort;
    wchar_t* end = nullptr;
    const unsigned long port = wcstoul(text, &end, 10);
    // The whole text must be a number from 1 to 65535. "8080" gives 8080, while "8080x", "0" and
    // "70000" give kDefaultPort.
    return (end && *end == 0 && port > 0 && port < 65536) ? static_cast<unsigned short>(port) : kDefaultPort;
}

bool IsLoopbackText(const std::wstring& text)
{
    // Exactly four decimal parts without leading zeros: the text the model keys machines by.
    int part = 0, digits = 0, value = 0, first = -1;
    for (size_t k = 0; k <= text.size(); ++k) {
        const wchar_t c = k < text.size() ? text[k] : L'.';
        if (c >= L'0' && c <= L'9') {
            if (digits == 1 && value == 0)
                return false;
            value = value * 10 + (c - L'0');
            if (++digits > 3 || value > 255)
                return false;
        } else if (c == L'.') {
            if (digits == 0)
                return false;
            if (part == 0)
                first = value;
            ++part;
            digits = value = 0;
        } else {
            return false;
        }
    }
    return part == 4 && first == 127;
}

bool SendAll(SOCKET s, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // Each call moves at most 1 MiB so the length fits send's int. A partial send continues
        // from where it stopped, and 0 or an error ends it with false.
        const int chunk = size > (1u << 20) ? (1 << 20) : static_cast<int>(size);
        const int n = send(s, p, chunk, 0);
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool RecvAll(SOCKET s, void* data, size_t size)
{
    char* p = static_cast<char*>(data);
    while (size > 0) {
        // recv returning 0 means the peer closed, which fails the read just like an error.
        const int chunk = size > (1u << 20) ? (1 << 20) : static_cast<int>(size);
        const int n = recv(s, p, chunk, 0);
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool SendFrame(SOCKET s, const std::vector<uint8_t>& payload)
{
    if (payload.size() > kMaxFrame)
        return false;
    // Prefix and payload share one buffer so the frame leaves in a single SendAll; a 300-byte
    // payload gets the prefix bytes 2C 01 00 00.
    std::vector<uint8_t> frame(4 + payload.size());
    const uint32_t n = static_cast<uint32_t>(payload.size());
    for (int k = 0; k < 4; ++k)
        frame[static_cast<size_t>(k)] = static_cast<uint8_t>(n >> (8 * k));
    if (!payload.empty())
        std::memcpy(frame.data() + 4, payload.data(), payload.size());
    return SendAll(s, frame.data(), frame.size());
}

bool RecvFrame(SOCKET s, std::vector<uint8_t>* payload)
{
    // One read takes the length and, mostly, the whole frame: the peers never send a frame
    // before the answer to the last one, so nothing of a next frame can come with it.
    uint8_t first[4096];
    size_t got = 0;
    while (got < 4) {
        const int n = recv(s, reinterpret_cast<char*>(first) + got, static_cast<int>(sizeof first - got), 0);
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    const uint32_t n = first[0] | (first[1] << 8) | (first[2] << 16) | (static_cast<uint32_t>(first[3]) << 24);
    // More bytes than the frame holds would be the start of a next frame, which the protocol rules
    // out, so the frame is refused.
    if (n > kMaxFrame || got > 4 + static_cast<size_t>(n))
        return false;
    payload->assign(first + 4, first + got);
    payload->resize(n);
    const size_t have = got - 4;
    // For example, a 10000-byte frame whose first read brought 4096 bytes already has 4092 payload
    // bytes and reads the other 5908 with RecvAll.
    return have == n || RecvAll(s, payload->data() + have, n - have);
}

SOCKET ConnectTo(const std::string& address, unsigned short port)
{
    if (!StartWinsock())
        return INVALID_SOCKET;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    // Only numeric IPv4 text is accepted; no name lookup takes place.
    if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1)
        return INVALID_SOCKET;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return s;
    if (connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    BOOL on = TRUE;
    // Nagle's delay is turned off so that small request frames go out at once; a failure here is
    // ignored.
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    return s;
}

void Writer::U16(uint16_t v)
{
    // Low byte first, so 0x1234 is written as 34 12.
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
}

void Writer::U32(uint32_t v)
{
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
}

void Writer::U64(uint64_t v)
{
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
}

void Writer::Bytes(const void* data, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    m_b.insert(m_b.end(), p, p + size);
}

void Writer::WStr(const wchar_t* s, size_t len)
{
    U8(s ? 1 : 0);
    if (!s)
        return;
    U32(static_cast<uint32_t>(len));
    // Each wchar_t goes as a 16-bit unit, and the length counts characters rather than bytes.
    for (size_t k = 0; k < len; ++k)
        U16(static_cast<uint16_t>(s[k]));
}

void Writer::Str(const std::string& s)
{
    U32(static_cast<uint32_t>(s.size()));
    Bytes(s.data(), s.size());
}

const uint8_t* Reader::Take(size_t n)
{
    // The test is written as n > size - pos so that a huge n cannot overflow. Once a read fails,
    // every later read fails too and returns zero or empty.
    if (!m_ok || n > m_b.size() - m_pos) {
        m_ok = false;
        return nullptr;
    }
    const uint8_t* p = m_b.data() + m_pos;
    m_pos += n;
    return p;
}

uint8_t Reader::U8()
{
    const uint8_t* p = Take(1);
    return p ? p[0] : 0;
}

uint16_t Reader::U16()
{
    const uint8_t* p = Take(2);
    return p ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : 0;
}

uint32_t Reader::U32()
{
    const uint8_t* p = Take(4);
    return p ? p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24) : 0;
}

uint64_t Reader::U64()
{
    // The low word is read in its own statement so that the two U32 reads happen in wire order.
    const uint64_t lo = U32();
    return lo | (static_cast<uint64_t>(U32()) << 32);
}

bool Reader::Bytes(void* out, size_t size)
{
    const uint8_t* p = Take(size);
    if (p)
        std::memcpy(out, p, size);
    return p != nullptr;
}

std::wstring Reader::WStr(bool* present)
{
    const bool has = U8() != 0;
    if (present)
        *present = has && m_ok;
    std::wstring s;
    if (!has)
        return s;
    const uint32_t n = U32();
    // n is widened before doubling. Take fails when fewer bytes remain, so a huge length from the
    // wire allocates nothing.
    const uint8_t* p = Take(static_cast<size_t>(n) * 2);
    if (!p)
        return s;
    s.resize(n);
    for (uint32_t k = 0; k < n; ++k)
        s[k] = static_cast<wchar_t>(p[2 * k] | (p[2 * k + 1] << 8));
    return s;
}

std::string Reader::Str()
{
    const uint32_t n = U32();
    const uint8_t* p = Take(n);
    // Str has no presence byte, so an absent narrow text and an empty one read the same.
    return p ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
}

GUID Reader::Guid()
{
    GUID g{};
    // The GUID is copied as its raw in-memory bytes, matching Writer::Guid; on a short read it
    // stays all zeros.
    Bytes(&g, sizeof g);
    return g;
}

}  // namespace QorvSimHost
