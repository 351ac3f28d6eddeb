// Compose benchmark: N compose passes of the main window (default 1000) on one view, and, in
// the same run and interleaved with them, the cost of drawing the background picture alone
// onto a 32-bit DIB's graphics (the yardstick of a pass) and that of a boxed text with and
// without its cut at the box. Prints the medians, their ratio,
// and GDI slots, handles and memory after the warm-up, after 1,000 passes and at the end:
// nothing may grow. Exits non-zero when it cannot measure what it reports.
//
//   compose_bench.exe [passes] [login|temperature|dio|typing]
//
// login: the login view, as the program starts. typing: the login view's remote form, and
// `passes` characters typed one by one into its IP field (each key as the keyboard gives it:
// the edit's filter, the platform edit and the frame it asks for); prints the cost of a key
// and of a pass alone by the length of the text, which are to stay flat. temperature: logged in locally on the demo
// board of the in-process simulator (an automatic login from Set.ini, as a user has it), the
// temperature page shown with its first readings (the pages stop polling then). dio: the same
// login, then the DIO page shown.
// A logged-in view also measures the pass that a change makes: a new reading of the first
// sensor, or an input line of the board toggling, read by the page (not timed) and composed
// over the part of the frame that shows it (its value, or its box and lamp) and pushed.
#include <winsock2.h>
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "CLogin.h"
#include "CSkinCache.h"
#include "CDioPage.h"
#include "CTempPage.h"
#include "LayeredFrame.h"
#include "MessagePump.h"
#include "PageState.h"
#include "PageTable.h"
#include "ProgramPaths.h"
#include "RenderState.h"
#include "ScratchDir.h"
#include "SharedPictures.h"
#include "SimApi.h"
#include "SkinControl.h"
#include "StatusText.h"
#include "WemQorvDlg.h"
#include "WindowMessages.h"
#include "WmiMethod.h"
#include "resource.h"

namespace {

class CBenchApp : public CWinApp {};
CBenchApp theBenchApp;   // the controls and pages reach the main window through it

struct Usage {
    ULONG kernelHandles;
    UINT gdiInUse;        // 0: could not be counted
    SIZE_T commit;
    SIZE_T workingSet;
    DWORD gdiObjects;     // 0 where the platform does not count them
    DWORD handles;
};

// Handles of this process in the system's handle list (also where the per-process count is
// not kept). 0: the list could not be read.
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

// GDI handle slots in use (the platform may not count GDI objects): 4096 probes take every
// free slot below the highest slot ever used and then fresh ones above it, so the highest
// probe slot less the probes is the slots in use. It climbs when objects are left behind.
UINT GdiSlotsInUse() {
    std::vector<HBRUSH> probes;
    UINT highest = 0;
    for (int i = 0; i < 4096; ++i) {
        HBRUSH probe = ::CreateSolidBrush(0);
        if (!probe) break;
        probes.push_back(probe);
        highest = std::max(highest, static_cast<UINT>(reinterpret_cast<UINT_PTR>(probe) & 0xFFFF));
    }
    for (HBRUSH probe : probes) ::DeleteObject(probe);
    return probes.size() == 4096 && highest >= 4096 ? highest + 1 - 4096 : 0;
}

Usage Measure() {
    Usage u = {};
    u.gdiInUse = GdiSlotsInUse();
    u.kernelHandles = CountKernelHandles();
    PROCESS_MEMORY_COUNTERS_EX mem = {};
    mem.cb = sizeof(mem);
    ::GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&mem), sizeof(mem));
    u.commit = mem.PagefileUsage;
    u.workingSet = mem.WorkingSetSize;
    u.gdiObjects = ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS);
    ::GetProcessHandleCount(::GetCurrentProcess(), &u.handles);
    return u;
}

int Fail(const char* what) {
    fprintf(stderr, "compose_bench: %s\n", what);
    return 1;
}

double Milliseconds(const LARGE_INTEGER& t0, const LARGE_INTEGER& t1, const LARGE_INTEGER& freq) {
    return 1000.0 * static_cast<double>(t1.QuadPart - t0.QuadPart) / static_cast<double>(freq.QuadPart);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The yardstick: a graphics on a 32-bit DIB section's DC (as the frame's), the background
// drawn onto it.
class CBackgroundAlone {
public:
    CBackgroundAlone(int width, int height) : m_width(width), m_height(height) {
        if (m_surface.Prepare(width, height)) m_graphics.reset(new Gdiplus::Graphics(m_surface.Dc(CLayeredFrame::kLayer)));
    }
    bool Ready() const { return m_graphics && m_graphics->GetLastStatus() == Gdiplus::Ok; }
    // One drawing; false when GDI+ refused it.
    bool Draw(Gdiplus::Image* picture) {
        Gdiplus::Status s = m_graphics->DrawImage(picture, 0, 0, m_width, m_height);
        m_graphics->Flush(Gdiplus::FlushIntentionSync);
        return s == Gdiplus::Ok;
    }

private:
    int m_width, m_height;
    CLayeredFrame m_surface;
    std::unique_ptr<Gdiplus::Graphics> m_graphics;
};

// A sensor row's name as the row draws it (two words wider than its box, so a second line
// falls below it), on a 32-bit DIB's graphics clipped to the whole frame as a pass's: through
// DrawBoxedString, cut at its box, and drawn plainly, on a surface of its own. The difference
// of the two is what the cut costs a boxed text.
class CBoxedText {
public:
    CBoxedText(int width, int height) : m_box(100, 188, 105, 20) {
        for (int k = 0; k < 2; ++k) {
            if (!m_surfaces[k].Prepare(width, height)) return;
            m_graphics[k].reset(new Gdiplus::Graphics(m_surfaces[k].Dc(CLayeredFrame::kLayer)));
            m_graphics[k]->SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
            m_graphics[k]->SetClip(Gdiplus::RectF(0, 0, static_cast<Gdiplus::REAL>(width),
                                                  static_cast<Gdiplus::REAL>(height)));
        }
    }
    bool Ready() const {
        return m_graphics[1] && m_graphics[0]->GetLastStatus() == Gdiplus::Ok &&
               m_graphics[1]->GetLastStatus() == Gdiplus::Ok;
    }
    void Draw(bool cut) {
        Gdiplus::Graphics* g = m_graphics[cut ? 0 : 1].get();
        if (cut)
            DrawBoxedString(g, kText, Font(), m_box, Format(), Brush());
        else
            g->DrawString(kText, -1, Font(), m_box, Format(), Brush());
        g->Flush(Gdiplus::FlushIntentionSync);
    }
    // Whether the cut surface shows the first line in the box and nothing below it, and the
    // plain one the first line too.
    bool Cut() const {
        const RECT box = {100, 188, 205, 208}, below = {100, 208, 205, 260};
        return Inked(0, box) && !Inked(0, below) && Inked(1, box);
    }

private:
    static constexpr const wchar_t* kText = L"CPU Temperature";
    static const Gdiplus::Font* Font() { return CSkinCache::Font(L"Arial", 18, Gdiplus::FontStyleBold); }
    static const Gdiplus::StringFormat* Format() {
        return CSkinCache::Format(Gdiplus::StringAlignmentNear, Gdiplus::StringAlignmentNear, 0);
    }
    static const Gdiplus::Brush* Brush() { return CSkinCache::Brush(0xFF009FB9); }
    bool Inked(int k, const RECT& r) const {
        ::GdiFlush();
        const DWORD* bits = m_surfaces[k].Bits(CLayeredFrame::kLayer);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (bits[static_cast<size_t>(y) * m_surfaces[k].Width() + x]) return true;
        return false;
    }

    Gdiplus::RectF m_box;
    CLayeredFrame m_surfaces[2];
    std::unique_ptr<Gdiplus::Graphics> m_graphics[2];
};

// Logs in as the program does with "automatic local login" in Set.ini and waits for the
// temperature page to show its first readings. An empty text when it did; else what failed.
std::string ShowTemperaturePage(CWemQorvDlg& dlg) {
    Cpage* page = dlg.m_pPages[kPageTemp];
    auto polls = [] { return std::atoi(QorvSim::Command("journal count step=execmethod target=GetValue").c_str()); };
    if (!PollUntil([&] { return page && page->m_hWnd && page->IsWindowVisible(); }, 30000))
        return "the automatic local login did not show the temperature page";
    int rows = 0;
    {
        auto lock = page->LockRecords();
        rows = page->m_idList.count;
    }
    if (rows == 0) return "the temperature page found no sensors";
    // The worker's first poll (its timer ticks every 5 s) fills the values.
    if (!PollUntil([&] { return polls() >= rows; }, 30000)) return "the temperature page was never polled";
    PollUntil([] { return false; }, 500);   // the frame that poll asked for
    // The readings stay; the polling stops, so that what is measured is the passes' own: the
    // in-process simulator keeps every object it handed out (up to 100000) and would grow.
    for (Cpage* p : dlg.m_pPages) {
        if (p && p->m_hWnd) p->StopPollTimer();
    }
    return std::string();
}

// Shows the DIO page as its bar button does.
std::string ShowDioPage(CWemQorvDlg& dlg) {
    Cpage* page = dlg.m_pPages[kPageDio];
    if (!page || !page->m_hWnd) return "the demo board shows no DIO page";
    dlg.SendMessage(WM_COMMAND, g_PageTable[kPageDio].command, 0);
    PumpPending();
    if (!page->IsWindowVisible()) return "the DIO page did not show";
    return std::string();
}

// Types `keys` characters into the remote form's IP field, one at a time, and prints the
// median cost of a key, and of a pass alone, for each tenth of them.
int MeasureTyping(CWemQorvDlg& dlg, int keys) {
    if (!g_Login.m_hWnd) return Fail("no login view");
    g_Login.OnRemoteManagement();
    PumpPending();
    CMyEDIT& edit = g_Login.m_editIP;
    if (!edit.IsWindowVisible()) return Fail("the IP field did not show");
    LARGE_INTEGER freq, t0, t1;
    ::QueryPerformanceFrequency(&freq);
    const int band = std::max(1, keys / 10);
    std::vector<double> key, pass;
    printf("view: login view, remote form, %d characters typed into the IP field\n", keys);
    printf("%-12s %-18s %s\n", "characters", "key: median ms", "pass alone: median ms");
    for (int i = 0; i < keys; ++i) {
        const wchar_t c = static_cast<wchar_t>(i % 4 == 3 ? L'.' : L'0' + i % 10);
        ::QueryPerformanceCounter(&t0);
        edit.SendMessage(WM_CHAR, c, 1);
        ::QueryPerformanceCounter(&t1);
        key.push_back(Milliseconds(t0, t1, freq));
        ::QueryPerformanceCounter(&t0);
        dlg.RenderLayeredWindow();
        ::QueryPerformanceCounter(&t1);
        pass.push_back(Milliseconds(t0, t1, freq));
        PumpPending();
        if ((i + 1) % band == 0 || i + 1 == keys) {
            printf("%-12d %-18.3f %.3f\n", i + 1, Median(key), Median(pass));
            key.clear();
            pass.clear();
        }
    }
    if (edit.GetShownText().GetLength() != keys) return Fail("the IP field did not take every character");
    g_Login.OnBack();
    return 0;
}

void PrintUsage(const char* name, const std::vector<std::pair<int, Usage>>& at,
                unsigned long long (*value)(const Usage&)) {
    printf("%-28s", name);
    for (const auto& a : at) printf("  %8d: %-10llu", a.first, value(a.second));
    printf("  (%+lld)\n", static_cast<long long>(value(at.back().second)) - static_cast<long long>(value(at.front().second)));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int passes = argc > 1 ? _wtoi(argv[1]) : 1000;
    if (passes < 10) passes = 10;
    const std::wstring view = argc > 2 ? argv[2] : L"login";
    const bool dio = view == L"dio";
    const bool temperature = view == L"temperature" || dio;   // logged in
    const bool typing = view == L"typing";
    if (!temperature && !typing && view != L"login") return Fail("the view is login, temperature, dio or typing");

    ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return Fail("GDI+ did not start");
    LoadSharedPictures();
    if (!g_pImgBackground) return Fail("the background picture did not load");
    const int width = static_cast<int>(g_pImgBackground->GetWidth());
    const int height = static_cast<int>(g_pImgBackground->GetHeight());

    CScratchDir dir;   // Set.ini and the login log of this run
    wcscpy_s(g_szExeDir, dir.Dir().c_str());
    wcscpy_s(g_szIniPath, dir.File(L"Set.ini").c_str());
    if (temperature) {
        if (QorvSim::RegisterInProcess() != S_OK) return Fail("the in-process simulator could not be registered");
        QorvSim::Command("reset");
        dir.WriteFile(L"Set.ini", "[SETUP]\r\nValue=1\r\n");   // automatic local login, no sensor log
    }

    int code = 0;
    {
        CWemQorvDlg dlg;
        theBenchApp.m_pMainWnd = &dlg;
        if (!dlg.Create(IDD_QORVPLUS_DIALOG)) return Fail("the main window could not be created");
        dlg.ShowWindow(SW_SHOWNA);
        PumpPending();
        if (temperature) {
            std::string failed = ShowTemperaturePage(dlg);
            if (failed.empty() && dio) failed = ShowDioPage(dlg);
            if (!failed.empty()) {
                dlg.DestroyWindow();
                return Fail(failed.c_str());
            }
        }
        const int shownPage = dio ? kPageDio : kPageTemp;
        if (typing) {
            for (int i = 0; i < 20; ++i) dlg.RenderLayeredWindow();   // warm-up
            code = MeasureTyping(dlg, passes);
            g_bClosing = 1;
            dlg.SendMessage(WM_CLOSE);
            PumpPending();
            if (dlg.m_hWnd) dlg.DestroyWindow();
            theBenchApp.m_pMainWnd = nullptr;
            DeleteSharedPictures();
            CSkinCache::Release();
            Gdiplus::GdiplusShutdown(token);
            return code;
        }

        CBackgroundAlone yardstick(width, height);
        if (!yardstick.Ready()) return Fail("no graphics for the background picture alone");
        CBoxedText boxed(width, height);
        if (!boxed.Ready()) return Fail("no graphics for the boxed text");

        // warm-up: fonts, codecs and caches of the platform settle in the first passes
        for (int i = 0; i < 20; ++i) {
            dlg.RenderLayeredWindow();
            yardstick.Draw(g_pImgBackground);
            boxed.Draw(true);
            boxed.Draw(false);
            PumpPending();
        }
        if (!boxed.Cut()) return Fail("the boxed text was not drawn, or not cut at its box");
        if (!(dlg.GetExStyle() & WS_EX_LAYERED)) return Fail("no frame was pushed");

        std::vector<std::pair<int, Usage>> usage;
        usage.emplace_back(0, Measure());
        std::vector<double> pass, background, cut, uncut;
        pass.reserve(static_cast<size_t>(passes));
        LARGE_INTEGER freq, t0, t1;
        ::QueryPerformanceFrequency(&freq);
        // Each pass has something to show: the status text comes and goes, as a reading
        // changes, so the changed part of every frame is pushed.
        const wchar_t* const statuses[] = {L"Connecting to the server...", L""};
        for (int i = 0; i < passes; ++i) {
            g_szStatus.Set(statuses[i % 2]);
            ::QueryPerformanceCounter(&t0);
            dlg.RenderLayeredWindow();
            ::QueryPerformanceCounter(&t1);
            pass.push_back(Milliseconds(t0, t1, freq));
            if (i % 4 == 0) {   // the yardstick under the same load as the passes
                ::QueryPerformanceCounter(&t0);
                if (!yardstick.Draw(g_pImgBackground)) return Fail("the background picture could not be drawn");
                ::QueryPerformanceCounter(&t1);
                background.push_back(Milliseconds(t0, t1, freq));
            } else if (i % 4 == 2) {   // the boxed text, cut and uncut in turn
                for (int k = 0; k < 2; ++k) {
                    const bool cutting = (i / 4 + k) % 2 == 0;
                    ::QueryPerformanceCounter(&t0);
                    boxed.Draw(cutting);
                    ::QueryPerformanceCounter(&t1);
                    (cutting ? cut : uncut).push_back(Milliseconds(t0, t1, freq));
                }
            }
            PumpPending();
            if (i + 1 == 1000 && passes > 1000) usage.emplace_back(1000, Measure());
        }
        usage.emplace_back(passes, Measure());

        // A frame pushed whole (the platform showed the window anew, as after a restore) and a
        // caret blink (the kept content again, the carets and the title texts over it).
        std::vector<double> whole, caret;
        for (int i = 0; i < 200; ++i) {
            g_szStatus.Set(statuses[i % 2]);
            dlg.SendMessage(WM_SHOWWINDOW, TRUE, 0);
            ::QueryPerformanceCounter(&t0);
            dlg.RenderLayeredWindow();
            ::QueryPerformanceCounter(&t1);
            whole.push_back(Milliseconds(t0, t1, freq));
            PumpPending();
            ::QueryPerformanceCounter(&t0);
            dlg.SendMessage(WM_LAYER_PAINT, kCaretRepaint, 0);
            ::QueryPerformanceCounter(&t1);
            caret.push_back(Milliseconds(t0, t1, freq));
            PumpPending();
        }

        const double medianPass = Median(pass);
        const double medianBackground = Median(background);
        const double medianCut = Median(cut), medianUncut = Median(uncut);
        if (medianPass <= 0 || medianBackground <= 0 || medianCut <= 0 || medianUncut <= 0)
            return Fail("the timer measured nothing");
        if (temperature && !dlg.m_pPages[shownPage]->IsWindowVisible()) return Fail("the page shown went away");

        // The pass of a change: a part of the kept frame.
        std::vector<double> change;
        for (int i = 0; temperature && i < passes; ++i) {
            RECT part = {210, 188, 315, 208};   // the first sensor's value
            if (!dio) {
                CSensorPage* page = static_cast<CSensorPage*>(dlg.m_pPages[kPageTemp]);
                QorvSim::Command(i % 2 ? "board temp 0x10 value=46" : "board temp 0x10 value=45");
                page->Poll();
            } else {
                CDioPage* page = static_cast<CDioPage*>(dlg.m_pPages[kPageDio]);
                QorvSim::Command(i % 2 ? "board dio inputs=0x01" : "board dio inputs=0x00");
                page->Poll();
                part = page->ShownPart(page->TakeShownChange());
                if (::IsRectEmpty(&part)) return Fail("the toggled line changed nothing on the page");
            }
            ::QueryPerformanceCounter(&t0);
            dlg.SendMessage(WM_LAYER_PAINT, kPollRepaint, reinterpret_cast<LPARAM>(&part));
            ::QueryPerformanceCounter(&t1);
            change.push_back(Milliseconds(t0, t1, freq));
            PumpPending();
        }

        std::sort(pass.begin(), pass.end());
        printf("view: %s\n", dio ? "DIO page, logged in locally on the demo board"
                                 : temperature ? "temperature page, logged in locally on the demo board" : "login view");
        printf("passes: %d\n", passes);
        printf("median pass: %.3f ms (min %.3f, 90th %.3f)\n", medianPass, pass.front(), pass[pass.size() * 9 / 10]);
        printf("background picture alone: median %.3f ms (%zu drawings)\n", medianBackground, background.size());
        printf("pass / background alone: %.2f\n", medianPass / medianBackground);
        printf("a boxed text: median %.4f ms cut at its box, %.4f ms uncut (%zu drawings each): the cut %+.4f ms\n",
               medianCut, medianUncut, cut.size(), medianCut - medianUncut);
        if (!change.empty()) {
            const double medianChange = Median(change);
            if (medianChange <= 0) return Fail("the timer measured no change pass");
            printf("pass for %s: median %.3f ms (%zu passes), / background alone: %.2f\n",
                   dio ? "an input line toggled" : "a new reading", medianChange, change.size(),
                   medianChange / medianBackground);
        }
        printf("pass with the whole frame pushed: median %.3f ms\n", Median(whole));
        printf("caret blink pass: median %.3f ms\n", Median(caret));

        const Usage& first = usage.front().second;
        if (first.gdiInUse == 0) return Fail("the GDI slots in use could not be counted");
        if (first.kernelHandles == 0) return Fail("the system's handle list could not be read");
        if (first.commit == 0) return Fail("the committed memory could not be read");
        printf("after %d passes (the first column: after the warm-up):\n", passes);
        PrintUsage("GDI handle slots in use", usage, [](const Usage& u) { return static_cast<unsigned long long>(u.gdiInUse); });
        PrintUsage("kernel handles (system list)", usage, [](const Usage& u) { return static_cast<unsigned long long>(u.kernelHandles); });
        PrintUsage("committed bytes", usage, [](const Usage& u) { return static_cast<unsigned long long>(u.commit); });
        PrintUsage("working set bytes", usage, [](const Usage& u) { return static_cast<unsigned long long>(u.workingSet); });
        // Counts that this platform may not keep: shown only where it does.
        if (first.gdiObjects)
            PrintUsage("GDI objects", usage, [](const Usage& u) { return static_cast<unsigned long long>(u.gdiObjects); });
        if (first.handles)
            PrintUsage("handles", usage, [](const Usage& u) { return static_cast<unsigned long long>(u.handles); });

        g_bClosing = 1;   // as the close button: the pages stop, nothing is composed any more
        dlg.SendMessage(WM_CLOSE);
        PumpPending();
        if (dlg.m_hWnd) dlg.DestroyWindow();
        theBenchApp.m_pMainWnd = nullptr;
    }
    if (temperature) {
        WMIACCESS::g_WmiMethod.Close();
        QorvSim::RevokeInProcess();
    }
    DeleteSharedPictures();
    CSkinCache::Release();
    Gdiplus::GdiplusShutdown(token);
    return code;
}
