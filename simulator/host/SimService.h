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
    virtual ~SimService();

    // Listens on 127.0.0.1:port (0: any free port) and on every remote machine's address, each
    // waited for while it is only held for a while; false with *why when one cannot be served.
    bool Start(unsigned short port, std::string* why);
    unsigned short Port() const { return m_port; }
    // Until "service stop" arrives.
    void WaitForStop();
    // Closes the listeners and every connection.
    void Stop();

    // One control line and its answer (lines of text, no terminator).
    std::string Control(const std::string& line);

protected:
    // The accept loop's one call, a seam for the tests.
    virtual SOCKET Accept(SOCKET listener);

private:
    struct Listener {
        SOCKET socket = INVALID_SOCKET;
        // Set by the service before it closes the socket: the only end of the accept loop.
        std::atomic<bool> closing{false};
        std::thread thread;
    };
    // What a connection's thread is started with.
    struct Connection {
        SimService* service;
        SOCKET socket;
        std::string address;
    };

    // Empty once it listens on address, else why not. A port that nothing listens on but that
    // is still in use is waited for until giveUp (GetTickCount64).
    std::string Listen(const std::string& address, ULONGLONG giveUp);
    static void Close(Listener& listener);
    // Every listener closed; stopping: for good.
    void CloseListeners(bool stopping);
    void AcceptLoop(Listener* listener, std::string address);
    static DWORD WINAPI ServeProc(void* connection);
    void Serve(SOCKET s, std::string address);
    void ServeRpc(SOCKET s);
    void ServeControl(SOCKET s, char first);
    std::string HostedReset();
    // Opens and closes listeners to match the model's loopback machines; why an address
    // could not be opened (empty when all are served).
    std::string RefreshListeners(ULONGLONG giveUp);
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
