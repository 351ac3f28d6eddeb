// Compose benchmark: N compose passes of the main window (default 500). Prints the median
// time of a pass and how GDI objects, handles and memory changed over the run; every pass
// recreates everything, so nothing may grow.
//
//   compose_bench.exe [passes]
#include <winsock2.h>
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "RenderState.h"
#include "SharedPictures.h"
#include "StatusText.h"
#include "WemQorvDlg.h"
#include "resource.h"

namespace {

struct Usage {
    DWORD gdi;
    DWORD user;
    DWORD handles;
    ULONG kernelHandles;
    UINT gdiSlot;
    SIZE_T privateBytes;
    SIZE_T workingSet;
    SIZE_T commit;
};

// Handles of this process in the system's handle list (also where the per-process count is
// not kept).
typedef LONG(NTAPI* QuerySystemInformationFn)(ULONG, PVOID, ULONG, PULONG);
struct HandleEntry {
    ULONG ownerPid;
    BYTE objectType;
    BYTE flags;
    USHORT handle;
    PVOID object;
    ACCESS_MASK access;
};
ULONG CountKernelHandles() {
    auto query = reinterpret_cast<QuerySystemInformationFn>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return 0;
    std::vector<BYTE> buffer(1 << 20);
    for (int i = 0; i < 6; ++i) {
        ULONG needed = 0;
        LONG status = query(16 /* SystemHandleInformation */, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == 0) {
            ULONG count = *reinterpret_cast<ULONG*>(buffer.data());
            auto* entries = reinterpret_cast<HandleEntry*>(buffer.data() + sizeof(ULONG_PTR));
            ULONG mine = 0;
            for (ULONG k = 0; k < count; ++k)
                if (entries[k].ownerPid == ::GetCurrentProcessId()) ++mine;
            return mine;
        }
        buffer.resize(buffer.size() * 4);
    }
    return 0;
}

// The slot the next GDI object gets: freed slots are reused, so it only climbs when
// objects are left behind.
UINT NextGdiSlot() {
    HBRUSH probe = ::CreateSolidBrush(0);
    UINT slot = static_cast<UINT>(reinterpret_cast<UINT_PTR>(probe) & 0xFFFF);
    ::DeleteObject(probe);
    return slot;
}

Usage Measure() {
    Usage u = {};
    u.gdi = ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS);
    u.user = ::GetGuiResources(::GetCurrentProcess(), GR_USEROBJECTS);
    ::GetProcessHandleCount(::GetCurrentProcess(), &u.handles);
    u.kernelHandles = CountKernelHandles();
    u.gdiSlot = NextGdiSlot();
    PROCESS_MEMORY_COUNTERS_EX mem = {};
    mem.cb = sizeof(mem);
    ::GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&mem), sizeof(mem));
    u.privateBytes = mem.PrivateUsage;
    u.workingSet = mem.WorkingSetSize;
    u.commit = mem.PagefileUsage;
    return u;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int passes = argc > 1 ? _wtoi(argv[1]) : 500;
    if (passes < 10) passes = 10;

    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    LoadSharedPictures();
    {
        CWemQorvDlg dlg;
        if (!dlg.Create(IDD_QORVPLUS_DIALOG)) {
            fprintf(stderr, "compose_bench: the main window could not be created\n");
            return 1;
        }
        dlg.ShowWindow(SW_SHOWNA);
        g_szStatus.Set(L"Connecting to the server...");

        // warm-up: fonts, codecs and caches of the platform settle in the first passes
        for (int i = 0; i < 20; ++i) dlg.RenderLayeredWindow();
        Usage before = Measure();
        std::vector<double> ms;
        ms.reserve(static_cast<size_t>(passes));
        LARGE_INTEGER freq, t0, t1;
        ::QueryPerformanceFrequency(&freq);
        for (int i = 0; i < passes; ++i) {
            ::QueryPerformanceCounter(&t0);
            dlg.RenderLayeredWindow();
            ::QueryPerformanceCounter(&t1);
            ms.push_back(1000.0 * static_cast<double>(t1.QuadPart - t0.QuadPart) / static_cast<double>(freq.QuadPart));
            MSG msg;
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
        }
        Usage after = Measure();
        std::sort(ms.begin(), ms.end());
        printf("passes: %d\n", passes);
        printf("median pass: %.3f ms (min %.3f, 90th %.3f)\n", ms[ms.size() / 2], ms.front(),
               ms[ms.size() * 9 / 10]);
        printf("GDI objects: %lu -> %lu (%+ld)\n", before.gdi, after.gdi, static_cast<long>(after.gdi) - static_cast<long>(before.gdi));
        printf("USER objects: %lu -> %lu (%+ld)\n", before.user, after.user, static_cast<long>(after.user) - static_cast<long>(before.user));
        printf("handles: %lu -> %lu (%+ld)\n", before.handles, after.handles, static_cast<long>(after.handles) - static_cast<long>(before.handles));
        printf("kernel handles (system list): %lu -> %lu (%+ld)\n", before.kernelHandles, after.kernelHandles,
               static_cast<long>(after.kernelHandles) - static_cast<long>(before.kernelHandles));
        printf("next GDI handle slot: %u -> %u (%+d)\n", before.gdiSlot, after.gdiSlot,
               static_cast<int>(after.gdiSlot) - static_cast<int>(before.gdiSlot));
        auto bytes = [](const char* name, SIZE_T a, SIZE_T b) {
            printf("%s: %llu -> %llu (%+lld)\n", name, static_cast<unsigned long long>(a),
                   static_cast<unsigned long long>(b), static_cast<long long>(b) - static_cast<long long>(a));
        };
        bytes("private bytes", before.privateBytes, after.privateBytes);
        bytes("working set", before.workingSet, after.workingSet);
        bytes("committed", before.commit, after.commit);
        dlg.DestroyWindow();
    }
    DeleteSharedPictures();
    Gdiplus::GdiplusShutdown(token);
    return 0;
}
