/*
 * Implements the base of the pages. The constructor creates the events and the tooltip; drawing
 * puts the icon and title into the composed frame; message handlers route check and edit changes
 * to the virtual hooks. A worker started by StartWorker runs RunWorker, which waits on the stop
 * and tick events. Timer 100 is set only on the page's thread through kPollTimerRequest, and its
 * ticks set the tick event in OnTimer. Each poll may ask the main window for a frame with
 * WM_LAYER_PAINT. RequestStop ends the loop, and StopWorkers and DeleteIfStopped let the owner end
 * workers before pages are freed.
 */
#include "Cpage.h"

#include <vector>

#include "CSkinCache.h"
#include "ConnectionLoss.h"
#include "RenderState.h"
#include "SkinControl.h"
#include "StatusText.h"
#include "ThreadWait.h"
#include "WindowMessages.h"
#include "resource.h"

namespace {

// May be null; every caller tests it before sending.
HWND MainWindow() { return CWinApp::GetMainHwnd(); }

// Where a page's title text stands (main-window coordinates).
const RECT kTitleArea = {87, 115, 553, 145};

}  // namespace

BEGIN_MESSAGE_MAP(Cpage, CDialog)
    ON_MESSAGE(WM_LAYER_PAINT, OnLayerPaint)
    ON_WM_LBUTTONDOWN()
    ON_MESSAGE(WM_CHECK_CHANGED, OnCheckChangedMsg)
    ON_MESSAGE(WM_EDIT_CHANGED, OnEditChangedMsg)
    ON_WM_CLOSE()
    ON_MESSAGE(kPollTimerRequest, OnPollTimerRequest)
    ON_MESSAGE(kPollTimerStopUnlessSet, OnPollTimerStopUnlessSet)
END_MESSAGE_MAP()

Cpage::Cpage() : CDialog(IDD_PAGE) {
    // Null slots let the destructor's delete and DrawPicture pass over pictures that were never
    // loaded.
    for (Gdiplus::Image*& image : m_pImages) image = nullptr;
    ZeroMemory(&m_idList, sizeof(m_idList));
    ZeroMemory(m_info, sizeof(m_info));
    ZeroMemory(m_value, sizeof(m_value));
    // Owned and deleted in the destructor; its window is created only in OnInitDialog.
    m_pToolTip = new CToolTipCtrl;
    // Unnamed: another running instance must never be able to stop or tick our worker.
    m_hStopEvent = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_hTickEvent = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // The only named event, opened by every page and instance that uses the name; it is auto-reset
    // and is set here, so the first wait on it passes.
    m_hSharedLock = ::CreateEventW(nullptr, FALSE, FALSE, L"wJL_EVNYV");
    if (m_hSharedLock) ::SetEvent(m_hSharedLock);
}

Cpage::~Cpage() {
    // Only the handle is closed; whether the worker has ended is up to the caller, which
    // DeleteIfStopped checks.
    if (m_hThread) ::CloseHandle(m_hThread);
    for (Gdiplus::Image*& image : m_pImages) {
        delete image;
        image = nullptr;
    }
    delete m_pToolTip;
    m_pToolTip = nullptr;
    if (m_hStopEvent) ::CloseHandle(m_hStopEvent);
    if (m_hTickEvent) ::CloseHandle(m_hTickEvent);
    if (m_hSharedLock) ::CloseHandle(m_hSharedLock);
}

void Cpage::DrawPage() {
    Gdiplus::Graphics* g = g_pGraphics;
    if (!g) return;
    // The icon is drawn only where it meets the dirty area; the title is skipped unless that area
    // touches kTitleArea.
    DrawPicture(*g, m_pImages[0], 42, 115);
    if (!InDirtyRect(kTitleArea))
        return;
    g->DrawString(m_strTitle, -1, CSkinCache::Font(L"Arial", 25, Gdiplus::FontStyleBold), Gdiplus::RectF(87, 115, 0, 0),
                  nullptr, CSkinCache::Brush(0xFF009FB9));
}

SIZE Cpage::PictureSize(Gdiplus::Image* image, int width, int height) {
    // A missing picture with a given 24 by 24 size gives SIZE{24, 24}; a loaded one gives its own
    // pixel size.
    if (image) return SIZE{static_cast<LONG>(image->GetWidth()), static_cast<LONG>(image->GetHeight())};
    return SIZE{width, height};
}

void Cpage::DrawPicture(Gdiplus::Graphics& g, Gdiplus::Image* image, int x, int y) {
    if (image && InDirtyRect(PictureRect(x, y, image, 0, 0)))
        g.DrawImage(image, x, y, static_cast<INT>(image->GetWidth()), static_cast<INT>(image->GetHeight()));
}

LRESULT Cpage::OnCheckChanged(WPARAM, LPARAM) {
    // The base only asks for a frame; pages that keep state for a box override this.
    RequestLayerPaint();
    return 0;
}

LRESULT Cpage::OnEditChanged(WPARAM, LPARAM) { return 0; }
void Cpage::SaveSettings() {}
void Cpage::LoadSettings() {}
int Cpage::Detect(int) { return 0; }
void Cpage::StartPolling() {}

BOOL Cpage::OnInitDialog() {
    CDialog::OnInitDialog();
    // Stored in the atomic so that workers can reach the window from their own thread.
    m_hWndPage = m_hWnd;
    m_pToolTip->Create(this, 0);
    return TRUE;
}

BOOL Cpage::PreTranslateMessage(MSG* msg) {
    // Neither key may close a page (or, through it, the program).
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN))
        return TRUE;
    // Relaying mouse messages is what lets the tooltips appear.
    if (m_pToolTip) m_pToolTip->RelayEvent(msg);
    return CDialog::PreTranslateMessage(msg);
}

LRESULT Cpage::OnLayerPaint(WPARAM, LPARAM) {
    DrawPage();
    // The page draws first and its child controls after, so the controls lie on top.
    PaintChildren(m_hWnd);
    return 0;
}

void Cpage::OnLButtonDown(UINT flags, CPoint point) {
    // A press on a free point of the page drags the whole window.
    POINT screen = point;
    ::ClientToScreen(m_hWnd, &screen);
    // WM_NCLBUTTONDOWN with HTCAPTION makes the main window start a move, as if its caption were
    // pressed; the point must be in screen coordinates.
    if (HWND main = MainWindow())
        ::SendMessageW(main, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(screen.x, screen.y));
    CDialog::OnLButtonDown(flags, point);
}

void Cpage::OnClose() {
    // The worker is told to stop before the dialog handles the close.
    RequestStop();
    CDialog::OnClose();
}

void Cpage::OnTimer(UINT_PTR id) {
    // Only timer 100 wakes the worker; other timers pass straight to the base.
    if (id == kPollTimer) ::SetEvent(m_hTickEvent);
    CDialog::OnTimer(id);
}

// --- Polling --------------------------------------------------------------------------------

BOOL Cpage::StartWorker(LPTHREAD_START_ROUTINE proc) {
    // One worker per page: a second call returns FALSE and starts nothing.
    if (m_hThread) return FALSE;
    if (m_hWnd) m_hWndPage = m_hWnd;
    // The page itself is the thread's argument; the kept handle serves WorkerEnded and
    // StopWorkers.
    m_hThread = ::CreateThread(nullptr, 0, proc, this, 0, nullptr);
    return m_hThread != nullptr;
}

DWORD Cpage::RunWorker(const std::function<bool()>& poll) {
    // The stop event comes first because WaitForMultipleObjects reports the lowest signalled
    // index, so a stop beats a pending tick.
    HANDLE events[2] = {m_hStopEvent, m_hTickEvent};
    while (!m_bExit) {
        OnWorkerWait();
        DWORD woke = ::WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (woke == WAIT_OBJECT_0) {
            m_bExit = TRUE;
            break;
        }
        // A returned WAIT_FAILED ends the loop without setting m_bExit.
        if (woke != WAIT_OBJECT_0 + 1) break;   // a failed wait ends the worker
        ::ResetEvent(m_hTickEvent);
        // Ticks that come during the poll collapse into one further poll.
        ::SetRectEmpty(&m_rcRepaintPart);
        // The poll may narrow the frame by calling SetRepaintPart; left empty, the whole frame is
        // redrawn.
        bool repaint = poll();
        // A hidden page polls but asks for no frame.
        if (repaint && PageVisible()) {
            // The main window reads the part before the send returns.
            const LPARAM part = ::IsRectEmpty(&m_rcRepaintPart) ? 0 : reinterpret_cast<LPARAM>(&m_rcRepaintPart);
            // SendMessage waits until the main window has handled the frame, so the address passed
            // stays valid; 0 means the whole frame.
            if (HWND main = MainWindow()) ::SendMessageW(main, WM_LAYER_PAINT, kPollRepaint, part);
        }
        // The count rises only after the send has returned, so any frame this poll asked for has
        // already been handled.
        ++m_nPollCount;
        // A stop asked during the poll ends the loop here, with no further wait.
        if (m_bStopRequested) m_bExit = TRUE;
    }
    return 0;
}

void Cpage::RequestStop() {
    // The flag is set before the event, so a poll that tests StopRequested sees the stop at once,
    // before the worker waits again.
    m_bStopRequested = TRUE;
    ::SetEvent(m_hStopEvent);
}

BOOL Cpage::StopRequested() { return m_bExit || m_bStopRequested; }

BOOL Cpage::PageVisible() const {
    // Reads the atomic copy, which PostNcDestroy clears once the window is gone.
    HWND page = m_hWndPage;
    return page && ::IsWindowVisible(page);
}

BOOL Cpage::WorkerEnded() const {
    // A zero-timeout wait on the thread handle returns WAIT_OBJECT_0 only when the thread has
    // ended.
    return !m_hThread || ::WaitForSingleObject(m_hThread, 0) == WAIT_OBJECT_0;
}

BOOL Cpage::StopWorkers(Cpage* const* pages, int count, DWORD timeoutMs) {
    std::vector<HANDLE> running;
    // Every stop is asked for before a single shared wait, so the workers wind down together and
    // the whole wait is bounded by timeoutMs rather than one timeout per page.
    for (int i = 0; i < count; ++i) {
        if (!pages[i]) continue;
        pages[i]->RequestStop();
        if (!pages[i]->WorkerEnded()) running.push_back(pages[i]->m_hThread);
    }
    // Messages sent by the workers are served meanwhile (they wait for the answer).
    return WaitServingSentMessages(running.data(), static_cast<DWORD>(running.size()), timeoutMs);
}

void Cpage::DeleteIfStopped(Cpage*& page) {
    // A page whose worker still runs is not deleted; clearing the pointer keeps the caller from
    // using it again either way.
    if (page && page->WorkerEnded()) delete page;
    page = nullptr;
}

void Cpage::SetPollTimer(UINT periodMs) { SendToPage(kPollTimerRequest, periodMs, 0); }

LRESULT Cpage::SendToPage(UINT message, WPARAM wParam, LPARAM lParam) {
    // The worker's copy of the handle comes first; m_hWnd is used before OnInitDialog has stored
    // that copy.
    HWND page = m_hWndPage;
    if (!page) page = m_hWnd;
    if (!page) return 0;
    // On the page's own thread this calls the handler directly.
    return ::SendMessageW(page, message, wParam, lParam);
}

void Cpage::StopPollTimer() { SetPollTimer(0); }

void Cpage::StopPollTimerUnlessSetSince(unsigned sets) { SendToPage(kPollTimerStopUnlessSet, sets, 0); }

LRESULT Cpage::OnPollTimerRequest(WPARAM periodMs, LPARAM) {
    if (!m_hWnd) return 0;
    // Each nonzero period raises the count that StopPollTimerUnlessSetSince compares; setting the
    // same timer id again replaces its period.
    if (periodMs) {
        ++m_nPollTimerSets;
        ::SetTimer(m_hWnd, kPollTimer, static_cast<UINT>(periodMs), nullptr);
    } else {
        ::KillTimer(m_hWnd, kPollTimer);
    }
    return 0;
}

LRESULT Cpage::OnPollTimerStopUnlessSet(WPARAM sets, LPARAM) {
    // For example, a worker reads PollTimerSets() as 3 before its call; if a reconnection has
    // since set the timer again, the count is 4 and the timer survives.
    if (m_hWnd && static_cast<unsigned>(sets) == m_nPollTimerSets.load()) ::KillTimer(m_hWnd, kPollTimer);
    return 0;
}

void Cpage::TellConnectionLost(unsigned setsBefore) {
    // The main window is told first and the timer is stopped afterwards, the order CheckResult
    // promises.
    if (HWND main = MainWindow()) ::SendMessageW(main, WM_CONNECTION_LOST, 0, 0);
    StopPollTimerUnlessSetSince(setsBefore);
}

void Cpage::ReportConnectionLost(unsigned setsBefore) {
    // The status text is written first, then the lambda runs at once, so capturing by reference is
    // enough.
    ReportConnectionLoss(g_szStatus, [&] { TellConnectionLost(setsBefore); });
}

BOOL Cpage::CheckResult(WmiResult result, BOOL goodStatus, unsigned setsBefore) {
    if (IsConnectionLoss(result)) {
        ReportConnectionLost(setsBefore);
        return TRUE;
    }
    // Only a good call with a good status clears the status text; any other result that is not a
    // loss leaves it unchanged.
    if (result == WMI_OK && goodStatus) g_szStatus.Clear();
    return FALSE;
}
