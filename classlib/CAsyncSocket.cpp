/*
 * Wraps one non-blocking IPv4 UDP socket handle. Create builds, configures and binds it in a
 * single step, SetSockOpt and SendTo work on the stored handle, and Close releases it. Addresses
 * come from dotted text through MakeAddress, and argument errors are reported as WSAEINVAL through
 * WSASetLastError, the same way the socket calls report their own errors.
 */
#include "CAsyncSocket.h"

#include <ws2tcpip.h>

namespace {

// A dotted IPv4 text (null: INADDR_ANY) and a port as a socket address.
bool MakeAddress(const wchar_t* text, UINT port, sockaddr_in* out) {
    ZeroMemory(out, sizeof *out);
    out->sin_family = AF_INET;
    // htons puts the port in network byte order. Both callers reject ports above 0xFFFF first,
    // since the cast would turn 65537 into 1.
    out->sin_port = htons(static_cast<u_short>(port));
    if (!text) {
        out->sin_addr.s_addr = htonl(INADDR_ANY);
        return true;
    }
    // InetPtonW returns 1 only for valid IPv4 text; any other return means the text was rejected
    // or the call failed.
    return InetPtonW(AF_INET, text, &out->sin_addr) == 1;
}

}  // namespace

CAsyncSocket::CAsyncSocket() : m_hSocket(INVALID_SOCKET) {}

CAsyncSocket::~CAsyncSocket() { Close(); }

BOOL CAsyncSocket::Create(UINT port, int type, const wchar_t* address) {
    if (m_hSocket != INVALID_SOCKET || type != SOCK_DGRAM || port > 0xFFFF) {
        ::WSASetLastError(WSAEINVAL);
        return FALSE;
    }
    sockaddr_in local;
    if (!MakeAddress(address, port, &local)) {
        ::WSASetLastError(WSAEINVAL);
        return FALSE;
    }
    SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) return FALSE;
    u_long nonBlocking = 1;
    if (::ioctlsocket(s, FIONBIO, &nonBlocking) != 0 ||
        ::bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        // closesocket may overwrite the last error, so the ioctlsocket or bind error is saved here
        // and set again for the caller.
        const int error = ::WSAGetLastError();
        ::closesocket(s);
        ::WSASetLastError(error);
        return FALSE;
    }
    m_hSocket = s;
    return TRUE;
}

BOOL CAsyncSocket::SetSockOpt(int option, const void* value, int length, int level) {
    return ::setsockopt(m_hSocket, level, option, static_cast<const char*>(value), length) == 0;
}

int CAsyncSocket::SendTo(const void* data, int length, UINT port, const wchar_t* host, int flags) {
    sockaddr_in to;
    if (!host || port > 0xFFFF || !MakeAddress(host, port, &to)) {
        ::WSASetLastError(WSAEINVAL);
        return SOCKET_ERROR;
    }
    return ::sendto(m_hSocket, static_cast<const char*>(data), length, flags,
                    reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void CAsyncSocket::Close() {
    if (m_hSocket == INVALID_SOCKET) return;
    ::closesocket(m_hSocket);
    m_hSocket = INVALID_SOCKET;
}
