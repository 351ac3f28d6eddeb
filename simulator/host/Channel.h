// The locator DLL's connections to the service: a pool of open connections per address, so
// that calls from several threads run at once and a call held inside the simulator does not
// stop the others.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <windows.h>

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
    // Requests posted for the address go first, in the same frame, unless another call
    // carrying them is still on its way.
    HRESULT Call(const std::string& address, const Writer& request, Reader* answer);

    // A request whose answer nobody waits for: it goes with a later call to the address, or
    // after a short quiet time when no call goes there. The service runs the posted requests
    // of an address in the order they were posted, whichever threads' calls carry them.
    void Post(const std::string& address, const Writer& request);

private:
    Channel() = default;
    // An idle connection (*pooled) or a new one.
    SOCKET Take(const std::string& endpoint, const std::string& address, unsigned short port, bool* pooled);
    void Give(const std::string& endpoint, SOCKET s);
    HRESULT Send(const std::string& address, const std::vector<uint8_t>& frame, Reader* answer);
    // The posted requests of address with request behind them, as one batch frame; just the
    // request while another call's batch is still on its way (*carrying false).
    std::vector<uint8_t> WithPosted(const std::string& address, const Writer& request, bool* carrying);
    static DWORD WINAPI FlushProc(void* self);
    void FlushQuiet();

    std::mutex m_lock;
    std::map<std::string, std::vector<SOCKET>> m_idle;
    std::map<std::string, std::vector<std::vector<uint8_t>>> m_posted;
    // Addresses with a batch on its way. The service serves each connection on a thread of
    // its own, so a second batch sent meanwhile could overtake it (a release before a read
    // of the same object): one batch at a time per address.
    std::set<std::string> m_carrying;
    unsigned long m_carried = 0;   // batches sent so far
    bool m_flushArmed = false;     // the flusher is counting a quiet time
    HANDLE m_flushWake = nullptr;
};

}  // namespace QorvSimHost
