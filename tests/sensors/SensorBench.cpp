// Benchmark, not a test: the process's CPU use over a minute while the temperature page is
// shown on a stand-in main window and polls the simulated board every 5 s through its own
// timer, a frame composed for every repaint request. QORV_BENCH_SECONDS changes the minute.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "../controls/SkinTestBed.h"
#include "CTempPage.h"
#include "PageState.h"
#include "ProgramPaths.h"
#include "ScratchDir.h"
#include "SharedPictures.h"
#include "SimApi.h"
#include "WmiMethod.h"
#include "resource.h"

namespace {

// The process's kernel plus user CPU time, in 100 ns units.
ULONGLONG CpuTime100ns()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    // Each FILETIME holds a 64-bit count split into two 32-bit halves; the high half is shifted up
    // and joined with the low half.
    auto value = [](const FILETIME& f) { return (static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
    return value(kernel) + value(user);
}

}  // namespace

TEST(SensorBench, TemperaturePageShownAndPolling)
{
    const char* env = std::getenv("QORV_BENCH_SECONDS");
    // std::atoi gives 0 for text that is not a number, and then the pump loop ends at its first
    // check; "10" gives 10 s and a pump limit of 15000 ms.
    const DWORD seconds = env ? static_cast<DWORD>(std::atoi(env)) : 60;

    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ASSERT_EQ(QorvSim::RegisterInProcess(), S_OK);
    QorvSim::Command("reset");
    LoadSharedPictures();
    CScratchDir dir;
    wcscpy_s(g_szExeDir, dir.Dir().c_str());
    wcscpy_s(g_szIniPath, dir.File(L"Set.ini").c_str());
    g_bLogEnabled = 4;
    WMIACCESS::g_WmiMethod.SetRemote(false);
    ASSERT_EQ(WMIACCESS::g_WmiMethod.Connect(L"Local(127.0.0.1)", L"", L""), WMI_OK);

    CTestMainWnd main;
    ASSERT_TRUE(main.Create());
    CTempPage* page = new CTempPage;
    page->m_strTitle = L"Temperature";
    ASSERT_EQ(page->Detect(0), 0);
    ASSERT_TRUE(page->Create(IDD_PAGE, &main));
    page->MoveWindow(14, 86, 543, 359, FALSE);
    page->ShowWindow(SW_SHOW);

    // CPU and wall time are measured only from here, so setup and window creation are not counted.
    const ULONGLONG cpuBefore = CpuTime100ns();
    const ULONGLONG start = GetTickCount64();
    int frames = 0;
    int seen = main.LayerPaints();
    // A frame is composed only when the repaint count has changed since the last check, so several
    // requests between two checks yield one frame; the limit leaves 5 s beyond the run.
    PumpUntil([&] {
        if (main.LayerPaints() != seen) {
            seen = main.LayerPaints();
            main.Compose();
            ++frames;
        }
        return GetTickCount64() - start >= seconds * 1000ull;
    }, seconds * 1000 + 5000);
    // Convert 100 ns units to seconds: 3,000,000 units are 0.3 s, which is 0.50 % of one core over
    // a 60 s run.
    const double cpu = (CpuTime100ns() - cpuBefore) / 1e7;
    const double wall = (GetTickCount64() - start) / 1e3;
    std::printf("temperature page, %.0f s: CPU %.3f s (%.2f %% of one core), %d frames, %lld GetValue calls\n",
                wall, cpu, 100.0 * cpu / wall, frames,
                std::atoll(QorvSim::Command("journal count step=execmethod target=GetValue").c_str()));

    // The page's workers are stopped before its window is destroyed and the object deleted.
    Cpage* pages[] = {page};
    Cpage::StopWorkers(pages, 1, 20000);
    page->DestroyWindow();
    Cpage* doomed = page;
    Cpage::DeleteIfStopped(doomed);
    main.DestroyWindow();
    WMIACCESS::g_WmiMethod.Close();
    DeleteSharedPictures();
}
