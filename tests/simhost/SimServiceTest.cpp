// The service's listeners, run in this process: every address it serves is served or the
// start fails with the reason, and only the service's own stop ends an accept loop.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>

#include "HostedService.h"
#include "SimService.h"

using QorvSimHost::SimService;
using SimHostTest::Ask;

namespace {

// A service whose accept loops each meet one failure, error, before they accept.
class FailingOnce : public SimService {
public:
    explicit FailingOnce(int error) : SimService("127.0.0.2"), m_error(error) {}

    bool WaitForFailures(size_t n)
    {
        std::unique_lock<std::mutex> g(m_lock);
        return m_changed.wait_for(g, std::chrono::seconds(60), [&] { return m_failed.size() >= n; });
    }

protected:
    SOCKET Accept(SOCKET listener) override
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (m_failed.insert(listener).second) {
                m_changed.notify_all();
                WSASetLastError(m_error);
                return INVALID_SOCKET;
            }
        }
        return SimService::Accept(listener);
    }

private:
    const int m_error;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::set<SOCKET> m_failed;
};

TEST(SimServiceTest, AFailedAcceptLeavesTheAddressServed)
{
    for (const int error : {WSAECONNABORTED, WSAEMFILE, WSAENOBUFS}) {
        SCOPED_TRACE(error);
        // Never destroyed: the threads of its connections may still be ending after Stop.
        FailingOnce* service = new FailingOnce(error);
        std::string why;
        ASSERT_TRUE(service->Start(0, &why)) << why;
        ASSERT_TRUE(service->WaitForFailures(2)) << "both listeners met their failure";
        ASSERT_NE(std::string::npos, Ask(service->Port(), "service status").find(" addresses=127.0.0.1,127.0.0.2"));
        // The remote machine's address has no control port and says so.
        EXPECT_EQ("error: the control port is on 127.0.0.1", Ask(service->Port(), "service status", "127.0.0.2"));
        service->Stop();
        EXPECT_EQ("no service", Ask(service->Port(), "service status"));
    }
}

// Another program listening on address:port (0: a port of its choice).
class OtherListener {
public:
    explicit OtherListener(const char* address, unsigned short port = 0)
    {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        inet_pton(AF_INET, address, &sa.sin_addr);
        m_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        int len = sizeof sa;
        if (bind(m_socket, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && listen(m_socket, 8) == 0 &&
            getsockname(m_socket, reinterpret_cast<sockaddr*>(&sa), &len) == 0)
            m_port = ntohs(sa.sin_port);
    }
    ~OtherListener() { Close(); }
    void Close()
    {
        closesocket(m_socket);
        m_socket = INVALID_SOCKET;
    }
    unsigned short Port() const { return m_port; }

private:
    SOCKET m_socket = INVALID_SOCKET;
    unsigned short m_port = 0;
};

TEST(SimServiceTest, AStartThatCannotServeTheRemoteMachinesAddressFailsWithTheReason)
{
    ASSERT_TRUE(QorvSimHost::StartWinsock());
    OtherListener other("127.0.0.2");
    ASSERT_NE(0, other.Port());
    const std::string port = std::to_string(other.Port());
    SimService service("127.0.0.2");
    std::string why;
    EXPECT_FALSE(service.Start(other.Port(), &why));
    EXPECT_EQ("cannot listen on 127.0.0.2:" + port + ": another program listens there", why);
    EXPECT_EQ("no service", Ask(other.Port(), "service status")) << "nothing left on 127.0.0.1";
    service.Stop();
}

TEST(SimServiceTest, AMachineAddedWhereAnotherProgramListensIsNoSuccess)
{
    SimService* service = new SimService("127.0.0.2");   // never destroyed, as above
    std::string why;
    ASSERT_TRUE(service->Start(0, &why)) << why;
    const unsigned short port = service->Port();
    OtherListener other("127.0.0.3", port);
    ASSERT_EQ(port, other.Port());
    EXPECT_EQ("error: cannot listen on 127.0.0.3:" + std::to_string(port) + ": another program listens there",
              Ask(port, "machine add 127.0.0.3 user=admin password=pw3"));
    EXPECT_EQ(std::string::npos, Ask(port, "service status").find("127.0.0.3"));
    // Once that program has gone, the next change of the machine opens its listener.
    other.Close();
    EXPECT_EQ("ok", Ask(port, "machine 127.0.0.3 name=third"));
    EXPECT_NE(std::string::npos, Ask(port, "service status").find("addresses=127.0.0.1,127.0.0.2,127.0.0.3"));
    service->Stop();
}

}  // namespace
