// The datagram socket, on loopback only: bound to its port, its datagram received whole.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <string>

#include "ClassLib.h"

namespace {

// The fixture gives each test a loopback UDP receiver on a port chosen by the system, with a
// receive timeout, so a lost datagram makes recvfrom fail instead of hanging the test.
class AsyncSocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Winsock must be started before any socket call; TearDown pairs this with SocketsCleanup.
        ASSERT_TRUE(SocketsStartup());
        m_receiver = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        ASSERT_NE(INVALID_SOCKET, m_receiver);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The zeroed address leaves port 0, so the system picks a free port, and getsockname then
        // reads it back into m_port.
        ASSERT_EQ(0, ::bind(m_receiver, reinterpret_cast<sockaddr*>(&a), sizeof a));
        int length = sizeof a;
        ::getsockname(m_receiver, reinterpret_cast<sockaddr*>(&a), &length);
        m_port = ntohs(a.sin_port);
        // On Windows, SO_RCVTIMEO takes a DWORD in milliseconds: 10000 is ten seconds.
        DWORD timeout = 10000;
        ::setsockopt(m_receiver, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    }
    void TearDown() override {
        ::closesocket(m_receiver);
        SocketsCleanup();
    }

    // A loopback port nobody holds right now.
    static UINT FreePort() {
        // The port is released again on closesocket, so it is only likely to be free, not
        // reserved.
        SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        int length = sizeof a;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
        ::closesocket(s);
        return ntohs(a.sin_port);
    }

    // Stays INVALID_SOCKET until SetUp creates the receiver.
    SOCKET m_receiver = INVALID_SOCKET;
    UINT m_port = 0;
};

TEST_F(AsyncSocketTest, SendsOneDatagramFromItsBoundPort) {
    const UINT port = FreePort();
    CAsyncSocket socket;
    ASSERT_TRUE(socket.Create(port, SOCK_DGRAM, L"127.0.0.1"));
    const BOOL on = TRUE;
    // The option's effect is checked directly through getsockopt on the wrapped handle.
    EXPECT_TRUE(socket.SetSockOpt(SO_BROADCAST, &on, sizeof on));
    BOOL got = FALSE;
    int length = sizeof got;
    ::getsockopt(socket.m_hSocket, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<char*>(&got), &length);
    EXPECT_TRUE(got);

    const char data[] = "one datagram, whole";
    // sizeof data counts the terminating zero: 19 characters plus it make 20 bytes, so the
    // received buffer holds a terminated string.
    EXPECT_EQ(static_cast<int>(sizeof data), socket.SendTo(data, sizeof data, m_port, L"127.0.0.1"));
    char buffer[64] = {};
    sockaddr_in from = {};
    int fromLength = sizeof from;
    ASSERT_EQ(static_cast<int>(sizeof data),
              ::recvfrom(m_receiver, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength));
    EXPECT_STREQ(data, buffer);
    // The datagram's source port equals the one given to Create, which shows Create bound there.
    EXPECT_EQ(port, ntohs(from.sin_port));
    socket.Close();
    // Close must reset the handle to INVALID_SOCKET.
    EXPECT_EQ(INVALID_SOCKET, socket.m_hSocket);
}

TEST_F(AsyncSocketTest, APortInUseOrABadAddressGivesNoSocket) {
    const UINT port = FreePort();
    CAsyncSocket first, second, bad, stream;
    ASSERT_TRUE(first.Create(port, SOCK_DGRAM, L"127.0.0.1"));
    // Binding a port that first still holds fails and leaves second without a handle.
    EXPECT_FALSE(second.Create(port, SOCK_DGRAM, L"127.0.0.1"));
    EXPECT_EQ(INVALID_SOCKET, second.m_hSocket);
    // Text that is not a numeric address makes Create fail, and SOCK_STREAM is refused even on
    // port 0.
    EXPECT_FALSE(bad.Create(0, SOCK_DGRAM, L"not an address"));
    EXPECT_FALSE(stream.Create(0, SOCK_STREAM));
    // Sending without a socket fails quietly.
    EXPECT_EQ(SOCKET_ERROR, second.SendTo("x", 1, m_port, L"127.0.0.1"));
    // A host name instead of a numeric address fails the send even from a valid socket.
    EXPECT_EQ(SOCKET_ERROR, first.SendTo("x", 1, m_port, L"host.example"));
}

}  // namespace
