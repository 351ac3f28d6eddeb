#include "SimService.h"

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

bool SimService::Start(unsigned short port)
{
    if (!StartWinsock())
        return false;
    m_port = port;
    HostedReset();
    if (!Listen("127.0.0.1", true))
        return false;
    RefreshListeners();
    return true;
}

void SimService::WaitForStop() { WaitForSingleObject(m_stop, INFINITE); }

void SimService::Stop()
{
    std::map<std::string, std::unique_ptr<Listener>> listeners;
    {
        std::lock_guard<std::mutex> g(m_listenLock);
        m_stopping = true;
        listeners.swap(m_listeners);
    }
    for (auto& l : listeners) {
        closesocket(l.second->socket);
        l.second->thread.join();
    }
    std::lock_guard<std::mutex> g(m_clientLock);
    for (SOCKET s : m_clients)
        shutdown(s, SD_BOTH);
}

bool SimService::Listen(const std::string& address, bool waitWhileHeld)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(m_port);
    if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1)
        return false;
    const ULONGLONG giveUp = GetTickCount64() + (waitWhileHeld ? kHeldPortWait : 0);
    bool told = false;
    SOCKET s = INVALID_SOCKET;
    for (;;) {
        // Asked first: whatever the bind would allow, one port has one listener, and the
        // answer tells a taken port from one that is only held for a while.
        if (m_port != 0 && Accepts(sa)) {
            fprintf(stderr, "QorvSimService: cannot listen on %s:%u: another program listens there\n",
                    address.c_str(), m_port);
            return false;
        }
        s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (s == INVALID_SOCKET)
            return false;
        if (bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && listen(s, SOMAXCONN) == 0)
            break;
        const int error = WSAGetLastError();
        closesocket(s);
        const bool held = m_port != 0 && (error == WSAEADDRINUSE || error == WSAEACCES);
        if (!held || GetTickCount64() >= giveUp) {
            fprintf(stderr, "QorvSimService: cannot listen on %s:%u (error %d)%s\n", address.c_str(), m_port, error,
                    held ? ": the port stays in use, though nothing listens there (a connection of another"
                           " program has it as its own port)"
                         : "");
            return false;
        }
        if (!told) {
            fprintf(stderr,
                    "QorvSimService: %s:%u is in use, though nothing listens there: a connection that used it as"
                    " its own port ended lately (TIME-WAIT, a minute at most); waiting for it\n",
                    address.c_str(), m_port);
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
        return false;
    }
    auto l = std::make_unique<Listener>();
    l->socket = s;
    l->thread = std::thread(&SimService::AcceptLoop, this, s, address);
    m_listeners[address] = std::move(l);
    return true;
}

void SimService::AcceptLoop(SOCKET listener, std::string address)
{
    for (;;) {
        SOCKET c = accept(listener, nullptr, nullptr);
        if (c == INVALID_SOCKET)
            return;   // the listener was closed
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
    if (t[0] == "reset" || t[0] == "machine")
        RefreshListeners();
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

void SimService::RefreshListeners()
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
            return;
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
    for (auto& l : closing) {
        closesocket(l->socket);
        l->thread.join();
    }
    for (const std::string& a : open)
        Listen(a, false);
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
