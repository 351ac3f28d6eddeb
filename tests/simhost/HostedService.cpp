/*
 * Starts the simulator service as a child process for one test program and talks to it by one-line
 * text commands. Start first calls Stop, then launches the executable beside the test binary
 * suspended. It puts the child in a job that kills it when the job handle closes and waits for its
 * named ready event. It then reads the port the service chose from a temporary ready file and
 * publishes it in QORV_SIM_PORT. Cmd and Number go through Ask, which sends the line and collects
 * the reply up to a line holding a single dot, and Stop sends "service stop" and waits for the
 * process to end.
 */
#include "HostedService.h"

#include <cstdio>
#include <cstdlib>

namespace SimHostTest {

namespace {

// Builds the path of name in this executable's directory: the module path up to and including its
// last backslash or slash, then name.
std::wstring Beside(const wchar_t* name)
{
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // n is the count of characters written, so only the path is kept and not the rest of the
    // buffer; with no separator found, npos + 1 wraps to 0 and only name remains.
    std::wstring dir(path, n);
    return dir.substr(0, dir.find_last_of(L"\\/") + 1) + name;
}

}  // namespace

// Gives an empty string when the connection closes or fails before the terminator arrives.
std::string Ask(unsigned short port, const std::string& line, const std::string& address)
{
    SOCKET s = QorvSimHost::ConnectTo(address, port);
    if (s == INVALID_SOCKET)
        return "no service";
    // With a one-minute receive timeout, recv fails instead of blocking on a silent service; the
    // loop then ends with answer still empty.
    DWORD timeout = 60000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    const std::string out = line + "\n";
    QorvSimHost::SendAll(s, out.data(), out.size());
    std::string all, answer;
    char buffer[4096];
    for (;;) {
        // A reply ends with a line holding only a dot: "ok\n.\n" gives "ok" with its last newline
        // dropped, and a reply of no lines, just ".\n", gives an empty answer.
        const size_t end = all.find("\n.\n");
        if (all.compare(0, 2, ".\n") == 0) {
            break;
        }
        if (end != std::string::npos) {
            answer = all.substr(0, end);
            break;
        }
        // Chunks of up to 4096 bytes are appended and the whole buffer is searched again each
        // turn, so a terminator split across two recv calls is still found.
        const int n = recv(s, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        all.append(buffer, static_cast<size_t>(n));
    }
    closesocket(s);
    return answer;
}

// The path is quoted so a directory with spaces stays one program name; a program still running
// after a minute is terminated and the result stays -1, as does a failed exit-code read.
int RunBeside(const wchar_t* name)
{
    std::wstring cmd = L"\"" + Beside(name) + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into its command-line buffer, hence the mutable string.
    if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return -1;
    CloseHandle(pi.hThread);
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    else
        TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}

HostedService& Service()
{
    // Built on first call and destroyed at program exit, where its destructor calls Stop.
    static HostedService service;
    return service;
}

bool HostedService::Start()
{
    Stop();
    // The process id and tick count make the event and file names unique, so test programs running
    // at once do not see each other's readiness.
    const std::wstring tag = std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64());
    const std::wstring eventName = L"QorvSimHostTestReady-" + tag;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring readyFile = std::wstring(temp) + L"qorvsim-ready-" + tag + L".txt";
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    // Port 0 lets the service pick a free port, which it writes to the ready file.
    std::wstring cmd = L"\"" + Beside(L"QorvSimService.exe") + L"\" --port 0 --ready-file \"" + readyFile +
                       L"\" --ready-event " + eventName;
    // Its output goes nowhere: a service that outlived the test must not hold the test's
    // output open (ctest waits for it). The job ends it with this process, whatever happens.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = si.hStdOutput = si.hStdError = nul;
    PROCESS_INFORMATION pi{};
    // Handles are inherited so the child gets NUL as its standard streams; it starts suspended so
    // it is in the job before it runs.
    const BOOL started = ready && nul != INVALID_HANDLE_VALUE &&
                         CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                                        &si, &pi);
    // The child holds its own inherited copy, so this process closes its handle whether or not the
    // start worked.
    if (nul != INVALID_HANDLE_VALUE)
        CloseHandle(nul);
    if (!started) {
        if (ready)
            CloseHandle(ready);
        return false;
    }
    // Created once and kept open; with KILL_ON_JOB_CLOSE, the service ends with this process at
    // the latest.
    if (!m_job) {
        m_job = CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(m_job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    AssignProcessToJobObject(m_job, pi.hProcess);
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    HANDLE waits[2] = {ready, pi.hProcess};
    // Only WAIT_OBJECT_0, the ready event, counts as started; a service that exits first (index
    // 1), a timeout or a failed wait ends in terminating it and returning false.
    const DWORD got = WaitForMultipleObjects(2, waits, FALSE, 60000);
    CloseHandle(ready);
    if (got != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 1);
        CloseHandle(pi.hProcess);
        return false;
    }
    m_process = pi.hProcess;
    // A missing or unreadable ready file leaves port at 0 and Start returns false, yet m_process
    // is already set, so Stop can still end the service.
    FILE* f = _wfopen(readyFile.c_str(), L"r");
    unsigned port = 0;
    if (f) {
        if (fscanf(f, "%u", &port) != 1)
            port = 0;
        fclose(f);
    }
    DeleteFileW(readyFile.c_str());
    m_port = static_cast<unsigned short>(port);
    // Set in this process's environment so the locator DLL loaded here and programs started later
    // through RunBeside find the service.
    SetEnvironmentVariableW(L"QORV_SIM_PORT", std::to_wstring(m_port).c_str());
    return m_port != 0;
}

void HostedService::Stop()
{
    if (!m_process)
        return;
    Cmd("service stop");
    // The service gets 30 seconds to obey the stop command; otherwise it is terminated and waited
    // for again.
    if (WaitForSingleObject(m_process, 30000) != WAIT_OBJECT_0) {
        TerminateProcess(m_process, 1);
        WaitForSingleObject(m_process, 30000);
    }
    CloseHandle(m_process);
    m_process = nullptr;
}

std::string HostedService::Cmd(const std::string& line) const { return Ask(m_port, line); }

// Base 0 accepts decimal, 0x hex or leading-zero octal; answers that are no number, like "no
// service" or an error, give 0.
long HostedService::Number(const std::string& line) const { return std::strtol(Cmd(line).c_str(), nullptr, 0); }

}  // namespace SimHostTest
