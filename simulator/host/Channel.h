// The locator DLL's connections to the service: a pool of open connections per address, so
// that calls from several threads run at once and a call held inside the simulator does not
// stop the others.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Wire.h"

namespace QorvSimHost {

class Channel {
public:
    static Channel& Instance();

    // A request of op from the calling thread.
    static Writer Request(Op op);

    // Sends request to the service at address (IPv4 text) and reads the answer, positioned
    // after the call's HRESULT, which is returned. Nothing listening there:
    // RPC_S_SERVER_UNAVAILABLE; the connection lost during the call: RPC_S_CALL_FAILED.
    HRESULT Call(const std::string& address, const Writer& request, Reader* answer);

private:
    Channel() = default;
    // An idle connection (*pooled) or a new one.
    SOCKET Take(const std::string& endpoint, const std::string& address, unsigned short port, bool* pooled);
    void Give(const std::string& endpoint, SOCKET s);

    std::mutex m_lock;
    std::map<std::string, std::vector<SOCKET>> m_idle;
};

}  // namespace QorvSimHost
