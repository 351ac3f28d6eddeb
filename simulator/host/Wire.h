// The hosted simulator's wire: length-prefixed frames of little-endian fields over loopback
// TCP, shared by the service, the locator DLL and the tests.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <string>
#include <vector>

namespace QorvSimHost {

// The port when QORV_SIM_PORT is not set: below the ranges a system hands out as connections'
// own ports (Linux 32768-60999, Windows 49152-65535), so no ended connection holds it.
const unsigned short kDefaultPort = 27611;
// The first bytes of an object-call connection (then the client's process id, 4 bytes); a
// control connection starts with text.
const char kRpcMagic[8] = {'\0', 'Q', 'S', 'I', 'M', 'R', 'P', '1'};
// Frames above this are refused (a broken or hostile peer).
const uint32_t kMaxFrame = 16u << 20;

enum class Op : uint32_t {
    Create = 1,
    Violation,
    Release,
    ConnectServer,
    QueryInterface,
    SetBlanket,
    QueryBlanket,
    GetObject,
    ExecQuery,
    ExecMethod,
    EnumNext,
    EnumReset,
    EnumSkip,
    Get,
    Put,
    GetMethod,
    SpawnInstance,
    Clone,
    // Requests whose answers the caller does not wait for (releases, the journal entries of
    // reads answered from a copy), then the request that is answered.
    Batch,
    // Answers S_OK: carries a batch when nothing else goes.
    Nothing,
};

// Get's want bits: the value, its CIM type, its flavor; with kGetJournalOnly the service only
// records the read (the caller answered it from the copy it holds).
const uint8_t kGetJournalOnly = 8;

// How an interface pointer travels: absent, one of the service's objects, or another object.
enum class ObjTag : uint8_t { Null = 0, Handle = 1, Foreign = 2 };

// *error: WSAStartup's answer when it failed.
bool StartWinsock(int* error = nullptr);
// QORV_SIM_PORT, else kDefaultPort.
unsigned short SimPort();
// A canonical dotted IPv4 text inside 127.0.0.0/8 ("127.0.0.2"), else false.
bool IsLoopbackText(const std::wstring& text);

bool SendAll(SOCKET s, const void* data, size_t size);
bool RecvAll(SOCKET s, void* data, size_t size);
bool SendFrame(SOCKET s, const std::vector<uint8_t>& payload);
bool RecvFrame(SOCKET s, std::vector<uint8_t>* payload);
// A connected socket to address:port (IPv4 text), or INVALID_SOCKET.
SOCKET ConnectTo(const std::string& address, unsigned short port);

class Writer {
public:
    void U8(uint8_t v) { m_b.push_back(v); }
    void U16(uint16_t v);
    void U32(uint32_t v);
    void U64(uint64_t v);
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void Bytes(const void* data, size_t size);
    // Strings carry a presence byte so that a null pointer and an empty text stay apart.
    void WStr(const wchar_t* s, size_t len);
    // Call arguments are read up to the terminator: callers pass plain wide strings as BSTRs.
    void WStr(const wchar_t* s) { WStr(s, s ? wcslen(s) : 0); }
    // A VARIANT's BSTR, by its length.
    void Bstr(const BSTR b) { WStr(b, b ? SysStringLen(b) : 0); }
    void Str(const std::string& s);
    void Guid(const GUID& g) { Bytes(&g, sizeof g); }
    const std::vector<uint8_t>& Data() const { return m_b; }

private:
    std::vector<uint8_t> m_b;
};

class Reader {
public:
    explicit Reader(std::vector<uint8_t> data) : m_b(std::move(data)) {}
    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    uint64_t U64();
    int32_t I32() { return static_cast<int32_t>(U32()); }
    bool Bytes(void* out, size_t size);
    // *present false for a null string.
    std::wstring WStr(bool* present = nullptr);
    std::string Str();
    GUID Guid();
    // False once any read ran past the end (or the answer never came).
    bool Ok() const { return m_ok; }
    void Fail() { m_ok = false; }

private:
    const uint8_t* Take(size_t n);
    std::vector<uint8_t> m_b;
    size_t m_pos = 0;
    bool m_ok = true;
};

// A BSTR owned for the length of one call; null stays null.
class OwnedBstr {
public:
    OwnedBstr(const std::wstring& s, bool present)
        : m_b(present ? SysAllocStringLen(s.data(), static_cast<UINT>(s.size())) : nullptr) {}
    // The next string of r (as Writer::WStr wrote it).
    explicit OwnedBstr(Reader& r) : m_b(nullptr)
    {
        bool present = false;
        const std::wstring s = r.WStr(&present);
        if (present)
            m_b = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    }
    ~OwnedBstr() { SysFreeString(m_b); }
    OwnedBstr(const OwnedBstr&) = delete;
    OwnedBstr& operator=(const OwnedBstr&) = delete;
    operator BSTR() const { return m_b; }

private:
    BSTR m_b;
};

}  // namespace QorvSimHost
