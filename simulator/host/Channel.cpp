#include "Channel.h"

namespace QorvSimHost {

namespace {
const size_t kMaxIdlePerEndpoint = 16;
// Posted requests wait this long for a call to carry them before they go on their own.
const DWORD kQuietMs = 100;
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
    bool carrying = false;
    const HRESULT hr = Send(address, WithPosted(address, request, &carrying), answer);
    if (carrying) {
        // The answer came: the service ran the batch's posted requests; the next may go.
        std::lock_guard<std::mutex> g(m_lock);
        m_carrying.erase(address);
    }
    return hr;
}

std::vector<uint8_t> Channel::WithPosted(const std::string& address, const Writer& request, bool* carrying)
{
    *carrying = false;
    std::vector<std::vector<uint8_t>> posted;
    {
        std::lock_guard<std::mutex> g(m_lock);
        auto it = m_posted.find(address);
        if (it == m_posted.end() || it->second.empty() || m_carrying.count(address))
            return request.Data();
        posted.swap(it->second);
        m_carrying.insert(address);
        *carrying = true;
        ++m_carried;
    }
    Writer batch = Request(Op::Batch);
    batch.U32(static_cast<uint32_t>(posted.size()));
    for (const std::vector<uint8_t>& one : posted) {
        batch.U32(static_cast<uint32_t>(one.size()));
        batch.Bytes(one.data(), one.size());
    }
    batch.U32(static_cast<uint32_t>(request.Data().size()));
    batch.Bytes(request.Data().data(), request.Data().size());
    return batch.Data();
}

void Channel::Post(const std::string& address, const Writer& request)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_posted[address].push_back(request.Data());
        if (!m_flushArmed) {
            m_flushArmed = true;
            wake = true;
            if (!m_flushWake) {
                m_flushWake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
                // The DLL is never unloaded, so the flusher may live as long as the process.
                HANDLE thread = m_flushWake ? CreateThread(nullptr, 0, FlushProc, this, 0, nullptr) : nullptr;
                if (thread)
                    CloseHandle(thread);
            }
        }
    }
    if (wake && m_flushWake)
        SetEvent(m_flushWake);
}

DWORD WINAPI Channel::FlushProc(void* self)
{
    Channel* channel = static_cast<Channel*>(self);
    for (;;) {
        WaitForSingleObject(channel->m_flushWake, INFINITE);
        channel->FlushQuiet();
    }
}

void Channel::FlushQuiet()
{
    // While calls keep carrying the posted requests, only wait; once a quiet time passed with
    // requests still waiting, send them with a call of their own.
    for (;;) {
        unsigned long carried;
        {
            std::lock_guard<std::mutex> g(m_lock);
            carried = m_carried;
        }
        Sleep(kQuietMs);
        std::vector<std::string> waiting;
        {
            std::lock_guard<std::mutex> g(m_lock);
            bool anyWaiting = false;
            for (const auto& entry : m_posted) {
                if (entry.second.empty())
                    continue;
                anyWaiting = true;
                // A batch on its way (perhaps held in the service) takes the rest after it.
                if (!m_carrying.count(entry.first))
                    waiting.push_back(entry.first);
            }
            if (!anyWaiting) {
                m_flushArmed = false;
                return;
            }
            if (m_carried != carried)
                continue;
        }
        for (const std::string& address : waiting) {
            Reader answer({});
            Call(address, Request(Op::Nothing), &answer);
        }
    }
}

HRESULT Channel::Send(const std::string& address, const std::vector<uint8_t>& frame, Reader* answer)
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
        if (SendFrame(s, frame) && RecvFrame(s, &reply) && reply.size() >= 4) {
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
