// The platform's asynchronous socket in its datagram form: a non-blocking UDP socket bound to
// a local port, its options, one datagram sent to a dotted IPv4 address, Close. No event
// notifications are delivered (nothing here waits for an answer). Sockets must be started
// (SocketsStartup) first.
#pragma once

#include <winsock2.h>
#include <windows.h>

class CAsyncSocket {
public:
    CAsyncSocket();
    virtual ~CAsyncSocket();   // closes the socket
    CAsyncSocket(const CAsyncSocket&) = delete;
    CAsyncSocket& operator=(const CAsyncSocket&) = delete;

    // A socket of `type` (SOCK_DGRAM only) bound to `port` (0: any free one) on `address`
    // (a dotted IPv4 text; null: every local address). FALSE, with no socket kept, on any
    // failure (WSAGetLastError tells why).
    BOOL Create(UINT port = 0, int type = SOCK_DGRAM, const wchar_t* address = nullptr);
    BOOL SetSockOpt(int option, const void* value, int length, int level = SOL_SOCKET);
    // One datagram to `host` (a dotted IPv4 text) and `port`: the bytes sent, or SOCKET_ERROR.
    int SendTo(const void* data, int length, UINT port, const wchar_t* host, int flags = 0);
    void Close();

    SOCKET m_hSocket;
};
