#include "Channel.h"

namespace QorvSimHost {

namespace {
const size_t kMaxIdlePerEndpoint = 16;
}

Channel& Channel::Instance()
{
    // Never destroyed: proxies may still be released by static destructors.
    static Channel* const channel = new Channel();
    return *channel;
}

Writer Channel::Request(Op op)
{
    Writer w;
    w.U32(static_cast<uint32_t>(op));
    w.U32(GetCurrentThreadId());
    return w;
}

SOCKET Channel::Take(const std::string& endpoint, const std::string& address, unsigned short port, bool* pooled)
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        std::vector<SOCKET>& idle = m_idle[endpoint];
        *pooled = !idle.empty();
        if (*pooled) {
            const SOCKET s = idle.back();
            idle.pop_back();
            return s;
        }
    }
    SOCKET s = ConnectTo(address, port);
    Writer hello;
    hello.Bytes(kRpcMagic, sizeof kRpcMagic);
    hello.U32(GetCurrentProcessId());
    if (s != INVALID_SOCKET && !SendAll(s, hello.Data().data(), hello.Data().size())) {
        closesocket(s);
        s = INVALID_SOCKET;
    }
    return s;
}

void Channel::Give(const std::string& endpoint, SOCKET s)
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        std::vector<SOCKET>& idle = m_idle[endpoint];
        if (idle.size() < kMaxIdlePerEndpoint) {
            idle.push_back(s);
            return;
        }
    }
    closesocket(s);
}

HRESULT Channel::Call(const std::string& address, const Writer& request, Reader* answer)
{
    *answer = Reader({});
    answer->Fail();
    // Read at every call: a test may move the service to another port.
    const unsigned short port = SimPort();
    const std::string endpoint = address + ":" + std::to_string(port);
    std::vector<uint8_t> reply;
    for (;;) {
        bool pooled = false;
        SOCKET s = Take(endpoint, address, port, &pooled);
        if (s == INVALID_SOCKET)
            return HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
        if (SendFrame(s, request.Data()) && RecvFrame(s, &reply) && reply.size() >= 4) {
            Give(endpoint, s);
            break;
        }
        closesocket(s);
        // An idle connection the service closed since (it stopped or restarted): the call
        // goes on a new one. A new connection lost during the call is the call failing.
        if (!pooled)
            return HRESULT_FROM_WIN32(RPC_S_CALL_FAILED);
    }
    *answer = Reader(std::move(reply));
    return answer->I32();
}

}  // namespace QorvSimHost
