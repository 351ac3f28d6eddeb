#include "SimService.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "SimApi.h"

namespace QorvSimHost {

namespace {

const size_t kMaxControlLine = 65536;

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            out.push_back(line);
    return out;
}

std::string Value(const std::vector<std::string>& fields, const std::string& key)
{
    for (const std::string& f : fields)
        if (f.compare(0, key.size() + 1, key + "=") == 0)
            return f.substr(key.size() + 1);
    return std::string();
}

bool IsLoopbackMachine(const std::string& key)
{
    return key != "127.0.0.1" && IsLoopbackText(std::wstring(key.begin(), key.end()));
}

// Under Wine a port stays unusable for a listener while a connection that used it as its own
// port and lacked address reuse (any Linux client: a shell, a script) is in TIME-WAIT, which
// Linux ends after 60 s; Wine itself binds with address reuse. Longer, the port is truly taken.
const DWORD kHeldPortWait = 65000;

// Whether some program accepts connections at sa (a full backlog counts as accepting).
bool Accepts(const sockaddr_in& sa)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return false;
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    bool accepts = connect(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
    if (!accepts && WSAGetLastError() == WSAEWOULDBLOCK) {
        fd_set done, failed;
        FD_ZERO(&done);
        FD_ZERO(&failed);
        FD_SET(s, &done);
        FD_SET(s, &failed);
        timeval wait{3, 0};
        const int n = select(0, nullptr, &done, &failed, &wait);
        accepts = n == 0 || (n > 0 && FD_ISSET(s, &done) && !FD_ISSET(s, &failed));
    }
    closesocket(s);
    return accepts;
}

}  // namespace

SimService::SimService(const std::string& remote)
    : m_remote(remote), m_stop(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
}

SimService::~SimService() { CloseHandle(m_stop); }

bool SimService::Start(unsigned short port, std::string* why)
{
    int error = 0;
    if (!StartWinsock(&error)) {
        *why = "Winsock did not start (error " + std::to_string(error) + ")";
        return false;
    }
    HostedReset();
    // A port held by a connection that ended lately is free a minute later at most, whichever
    // address: one wait for all of them. Any free port (0) is not waited for: another one.
    const ULONGLONG giveUp = port == 0 ? 0 : GetTickCount64() + kHeldPortWait;
    for (int attempt = 1;; ++attempt) {
        m_port = port;
        *why = RefreshListeners(giveUp);
        if (why->empty())
            return true;
        CloseListeners(false);
        // A port free on 127.0.0.1 may be in use on a remote machine's address.
        if (port != 0 || attempt == 5)
            return false;
    }
}

void SimService::WaitForStop() { WaitForSingleObject(m_stop, INFINITE); }

void SimService::Stop()
{
    CloseListeners(true);
    std::lock_guard<std::mutex> g(m_clientLock);
    for (SOCKET s : m_clients)
        shutdown(s, SD_BOTH);
}

void SimService::CloseListeners(bool stopping)
{
    std::map<std::string, std::unique_ptr<Listener>> listeners;
    {
        std::lock_guard<std::mutex> g(m_listenLock);
        m_stopping = m_stopping || stopping;
        listeners.swap(m_listeners);
    }
    for (auto& l : listeners)
        Close(*l.second);
}

void SimService::Close(Listener& listener)
{
    listener.closing = true;
    closesocket(listener.socket);
    listener.thread.join();
}

std::string SimService::Listen(const std::string& address, ULONGLONG giveUp)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(m_port);
    if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1)
        return "cannot listen on " + address + ": not an IPv4 address";
    const std::string where = address + ":" + std::to_string(m_port);
    bool told = false;
    SOCKET s = INVALID_SOCKET;
    for (;;) {
        // Asked first: whatever the bind would allow, one port has one listener, and the
        // answer tells a taken port from one that is only held for a while.
        if (m_port != 0 && Accepts(sa))
            return "cannot listen on " + where + ": another program listens there";
        s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (s == INVALID_SOCKET)
            return "cannot listen on " + where + ": no socket (error " + std::to_string(WSAGetLastError()) + ")";
        if (bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && listen(s, SOMAXCONN) == 0)
            break;
        const int error = WSAGetLastError();
        closesocket(s);
        const bool held = m_port != 0 && (error == WSAEADDRINUSE || error == WSAEACCES);
        if (!held || GetTickCount64() >= giveUp)
            return "cannot listen on " + where + " (error " + std::to_string(error) + ")" +
                   (held ? ": the port stays in use, though nothing listens there (a connection of another"
                           " program has it as its own port)"
                         : "");
        if (!told) {
            fprintf(stderr,
                    "QorvSimService: %s is in use, though nothing listens there: a connection that used it as"
                    " its own port ended lately (TIME-WAIT, a minute at most); waiting for it\n",
                    where.c_str());
            fflush(stderr);
            told = true;
        }
        Sleep(250);
    }
    if (m_port == 0) {
        int len = sizeof sa;
        getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len);
        m_port = ntohs(sa.sin_port);
    }
    std::lock_guard<std::mutex> g(m_listenLock);
    if (m_stopping) {
        closesocket(s);
        return "the service is stopping";
    }
    auto l = std::make_unique<Listener>();
    l->socket = s;
    l->thread = std::thread(&SimService::AcceptLoop, this, l.get(), address);
    m_listeners[address] = std::move(l);
    return std::string();
}

SOCKET SimService::Accept(SOCKET listener) { return accept(listener, nullptr, nullptr); }

void SimService::AcceptLoop(Listener* listener, std::string address)
{
    int failing = 0;
    while (!listener->closing) {
        SOCKET c = Accept(listener->socket);
        if (c == INVALID_SOCKET) {
            const int error = WSAGetLastError();
            if (listener->closing)
                return;
            // Anything else passes: a connection aborted before it was taken, descriptors or
            // buffers short for a while. Said once while it lasts; a pause when it lasts.
            if (error == failing) {
                Sleep(100);
            } else {
                fprintf(stderr, "QorvSimService: accepting on %s:%u failed (error %d); trying again\n",
                        address.c_str(), m_port, error);
                fflush(stderr);
                failing = error;
            }
            continue;
        }
        failing = 0;
        {
            std::lock_guard<std::mutex> g(m_clientLock);
            m_clients.insert(c);
        }
        // A thread of the system's own, not a detached std::thread: this toolchain's thread
        // library recycles the record of a thread that ended before detach() while that
        // thread is still exiting, and the next thread made then may never run its function
        // (its connection stays unanswered). It happens under load, when this loop is late.
        Connection* connection = new Connection{this, c, address};
        HANDLE thread = CreateThread(nullptr, 0, ServeProc, connection, 0, nullptr);
        if (thread) {
            CloseHandle(thread);
        } else {
            delete connection;
            {
                std::lock_guard<std::mutex> g(m_clientLock);
                m_clients.erase(c);
            }
            closesocket(c);
        }
    }
}

DWORD WINAPI SimService::ServeProc(void* param)
{
    std::unique_ptr<Connection> c(static_cast<Connection*>(param));
    c->service->Serve(c->socket, c->address);
    return 0;
}

void SimService::Serve(SOCKET s, std::string address)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    BOOL on = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    char first = 0;
    if (recv(s, &first, 1, 0) == 1) {
        if (first == kRpcMagic[0]) {
            char rest[sizeof kRpcMagic - 1];
            if (RecvAll(s, rest, sizeof rest) && memcmp(rest, kRpcMagic + 1, sizeof rest) == 0)
                ServeRpc(s);
        } else if (address == "127.0.0.1") {
            ServeControl(s, first);
        } else {
            // A remote machine has no control port.
            const char refuse[] = "error: the control port is on 127.0.0.1\n.\n";
            SendAll(s, refuse, sizeof refuse - 1);
        }
    }
    {
        std::lock_guard<std::mutex> g(m_clientLock);
        m_clients.erase(s);
    }
    closesocket(s);
    CoUninitialize();
}

void SimService::ServeRpc(SOCKET s)
{
    uint8_t id[4];
    if (!RecvAll(s, id, sizeof id))
        return;
    const uint32_t owner = id[0] | (id[1] << 8) | (id[2] << 16) | (static_cast<uint32_t>(id[3]) << 24);
    m_dispatcher.Attach(owner);
    std::vector<uint8_t> request;
    while (RecvFrame(s, &request))
        if (!SendFrame(s, m_dispatcher.Dispatch(request, owner)))
            break;
    m_dispatcher.Detach(owner);
}

void SimService::ServeControl(SOCKET s, char first)
{
    std::string pending(1, first);
    char buffer[4096];
    for (;;) {
        size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // Lines of the answer, a lone "." at the end; a line starting with "." gets one more.
            std::string out;
            for (const std::string& l : Lines(Control(line)))
                out += (l[0] == '.' ? "." : "") + l + "\n";
            out += ".\n";
            const bool sent = SendAll(s, out.data(), out.size());
            // "service stop" is answered before the service goes.
            if (m_stopRequested)
                SetEvent(m_stop);
            if (!sent)
                return;
        }
        if (pending.size() > kMaxControlLine) {
            const char tooLong[] = "error: line too long\n.\n";
            SendAll(s, tooLong, sizeof tooLong - 1);
            return;
        }
        const int n = recv(s, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        pending.append(buffer, static_cast<size_t>(n));
    }
}

std::string SimService::Control(const std::string& line)
{
    const std::vector<std::string> t = QorvSim::Tokens(line);
    if (t.empty())
        return "error: empty command";
    if (t[0] == "service") {
        if (t.size() == 2 && t[1] == "stop") {
            m_stopRequested = true;
            return "ok";
        }
        if (t.size() == 2 && t[1] == "status")
            return Status();
        return "error: service status|stop";
    }
    std::string answer;
    if (t[0] == "reset")
        answer = t.size() == 1 ? HostedReset() : "error: reset takes no arguments";
    else
        answer = QorvSim::Command(line);
    if (t[0] == "reset" || t[0] == "machine") {
        // A machine that cannot be reached at its address is no success.
        const std::string failed = RefreshListeners(GetTickCount64() + kHeldPortWait);
        if (!failed.empty() && answer.compare(0, 6, "error:") != 0)
            answer = "error: " + failed;
    }
    return answer;
}

std::string SimService::HostedReset()
{
    const std::string r = QorvSim::Command("reset");
    if (r != "ok")
        return r;
    // The model's demo remote machine moves to a loopback address, where this service
    // listens, so that connecting to it is a real connection to another address.
    for (const std::string& key : Lines(QorvSim::Command("machines"))) {
        if (key == "local" || IsLoopbackMachine(key) || key == m_remote)
            continue;
        const std::vector<std::string> f = QorvSim::Tokens(QorvSim::Command("get machine " + key));
        QorvSim::Command("machine remove " + key);
        const std::string add = QorvSim::Command("machine add " + m_remote + " user=\"" + Value(f, "user") +
                                                 "\" password=\"" + Value(f, "password") + "\" mac=\"" +
                                                 Value(f, "mac") + "\" name=\"" + Value(f, "name") + "\"");
        if (add != "ok")
            return add;
        break;
    }
    return "ok";
}

std::string SimService::RefreshListeners(ULONGLONG giveUp)
{
    std::lock_guard<std::mutex> refresh(m_refreshLock);
    std::set<std::string> wanted{"127.0.0.1"};
    for (const std::string& key : Lines(QorvSim::Command("machines")))
        if (IsLoopbackMachine(key))
            wanted.insert(key);
    std::vector<std::string> open;
    std::vector<std::unique_ptr<Listener>> closing;
    {
        std::lock_guard<std::mutex> g(m_listenLock);
        if (m_stopping)
            return "the service is stopping";
        for (auto it = m_listeners.begin(); it != m_listeners.end();) {
            if (wanted.count(it->first)) {
                ++it;
            } else {
                closing.push_back(std::move(it->second));
                it = m_listeners.erase(it);
            }
        }
        for (const std::string& a : wanted)
            if (!m_listeners.count(a))
                open.push_back(a);
    }
    // A machine that is gone refuses new connections, as a switched-off computer would.
    for (auto& l : closing)
        Close(*l);
    // 127.0.0.1 first: it gives port 0 its number, and without it nothing is served.
    std::stable_partition(open.begin(), open.end(), [](const std::string& a) { return a == "127.0.0.1"; });
    std::string failed;
    for (const std::string& a : open) {
        const std::string why = Listen(a, giveUp);
        if (!why.empty() && a == "127.0.0.1")
            return why;
        if (!why.empty())
            failed += (failed.empty() ? "" : "; ") + why;
    }
    return failed;
}

std::string SimService::Status()
{
    std::ostringstream s;
    s << "pid=" << GetCurrentProcessId() << " port=" << m_port << " remote=" << m_remote << " addresses=";
    std::lock_guard<std::mutex> g(m_listenLock);
    bool first = true;
    for (const auto& l : m_listeners) {
        s << (first ? "" : ",") << l.first;
        first = false;
    }
    return s.str();
}

}  // namespace QorvSimHost
