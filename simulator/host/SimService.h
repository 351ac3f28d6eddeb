// The hosted simulator: one simulated world for every process of the prefix. Listens on
// 127.0.0.1 and on the loopback address of every remote machine it holds (one port for all);
// a connection is either the text control language (127.0.0.1 only) or the locator DLL's
// object calls.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "RpcDispatcher.h"

namespace QorvSimHost {

class SimService {
public:
    // remote: the loopback address the model's demo remote machine moves to.
    explicit SimService(const std::string& remote);
    ~SimService();

    // Listens on 127.0.0.1:port (0: any free port) and the remote machines' addresses.
    bool Start(unsigned short port);
    unsigned short Port() const { return m_port; }
    // Until "service stop" arrives.
    void WaitForStop();
    // Closes the listeners and every connection.
    void Stop();

    // One control line and its answer (lines of text, no terminator).
    std::string Control(const std::string& line);

private:
    struct Listener {
        SOCKET socket = INVALID_SOCKET;
        std::thread thread;
    };
    // What a connection's thread is started with.
    struct Connection {
        SimService* service;
        SOCKET socket;
        std::string address;
    };

    // waitWhileHeld: a port that nothing listens on but that is still in use is waited for.
    bool Listen(const std::string& address, bool waitWhileHeld);
    void AcceptLoop(SOCKET listener, std::string address);
    static DWORD WINAPI ServeProc(void* connection);
    void Serve(SOCKET s, std::string address);
    void ServeRpc(SOCKET s);
    void ServeControl(SOCKET s, char first);
    std::string HostedReset();
    // Opens and closes listeners to match the model's loopback machines.
    void RefreshListeners();
    std::string Status();

    std::string m_remote;
    unsigned short m_port = 0;
    RpcDispatcher m_dispatcher;
    HANDLE m_stop;
    std::atomic<bool> m_stopRequested{false};
    std::mutex m_refreshLock;
    std::mutex m_listenLock;
    std::map<std::string, std::unique_ptr<Listener>> m_listeners;
    std::mutex m_clientLock;
    std::set<SOCKET> m_clients;
    bool m_stopping = false;
};

}  // namespace QorvSimHost
