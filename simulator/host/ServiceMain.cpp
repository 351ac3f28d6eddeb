// QorvSimService.exe: holds the one simulated world of the prefix.
//
//   QorvSimService.exe [--port N] [--remote 127.0.0.x] [--ready-file PATH] [--ready-event NAME]
//
// --port 0 takes any free port; the ready file then tells it (one line, the port number).
// The ready event (a named manual-reset event the starter created) is set once listening.
#include <wbemidl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "SimApi.h"
#include "SimService.h"

namespace {

std::string Narrow(const wchar_t* w)
{
    std::string s;
    for (; *w; ++w)
        s += static_cast<char>(*w < 128 ? *w : '?');
    return s;
}

int Fail(const char* why)
{
    fprintf(stderr, "QorvSimService: %s\n", why);
    return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    unsigned short port = QorvSimHost::SimPort();
    std::string remote = "127.0.0.2";
    const wchar_t* readyFile = nullptr;
    const wchar_t* readyEvent = nullptr;
    for (int k = 1; k + 1 < argc; k += 2) {
        const std::wstring opt = argv[k];
        if (opt == L"--port")
            port = static_cast<unsigned short>(wcstoul(argv[k + 1], nullptr, 10));
        else if (opt == L"--remote")
            remote = Narrow(argv[k + 1]);
        else if (opt == L"--ready-file")
            readyFile = argv[k + 1];
        else if (opt == L"--ready-event")
            readyEvent = argv[k + 1];
        else
            return Fail("usage: QorvSimService.exe [--port N] [--remote 127.0.0.x] [--ready-file PATH] [--ready-event NAME]");
    }
    if (!QorvSimHost::IsLoopbackText(std::wstring(remote.begin(), remote.end())) || remote == "127.0.0.1")
        return Fail("--remote must be a 127.0.0.0/8 address other than 127.0.0.1");

    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) || FAILED(QorvSim::RegisterInProcess()))
        return Fail("COM start-up failed");
    IWbemLocator* locator = nullptr;
    if (FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                reinterpret_cast<void**>(&locator))))
        return Fail("the simulator's locator is missing");
    locator->Release();

    static QorvSimHost::SimService service(remote);
    std::string why;
    if (!service.Start(port, &why))
        return Fail(("not started: " + why).c_str());
    if (readyFile) {
        // Written aside and renamed: a reader never sees half of it.
        const std::wstring temp = std::wstring(readyFile) + L".tmp";
        FILE* f = _wfopen(temp.c_str(), L"w");
        if (!f)
            return Fail("cannot write the ready file");
        fprintf(f, "%u\n", service.Port());
        fclose(f);
        if (!MoveFileExW(temp.c_str(), readyFile, MOVEFILE_REPLACE_EXISTING))
            return Fail("cannot write the ready file");
    }
    if (readyEvent) {
        HANDLE e = OpenEventW(EVENT_MODIFY_STATE, FALSE, readyEvent);
        if (e) {
            SetEvent(e);
            CloseHandle(e);
        }
    }
    fprintf(stderr, "QorvSimService: listening on port %u\n", service.Port());
    fflush(stderr);
    service.WaitForStop();
    service.Stop();
    // Calls still held inside the simulator end with the process.
    ExitProcess(0);
}
