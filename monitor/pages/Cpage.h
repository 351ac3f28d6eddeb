// The base of the main window's pages: a child dialog that draws itself into the composed
// frame, holds the firmware records of its objects, owns a tooltip, and drives an optional
// polling worker through its stop and tick events.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <atomic>
#include <functional>
#include <mutex>

#include "ClassLib.h"
#include "WmiRecords.h"
#include "WmiResult.h"

class Cpage : public CDialog {
public:
    Cpage();
    ~Cpage() override;

    static constexpr int kImageSlots = 20;
    static constexpr UINT_PTR kPollTimer = 100;

    // The seven operations every page may override.
    virtual void DrawPage();
    virtual LRESULT OnCheckChanged(WPARAM nID, LPARAM nState);
    virtual LRESULT OnEditChanged(WPARAM nID, LPARAM);
    virtual void SaveSettings();
    virtual void LoadSettings();
    virtual int Detect(int nIndex);   // 0: present
    virtual void StartPolling();

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // --- Polling ---------------------------------------------------------------------------
    // Starts the worker `proc` with this page as its argument; it keeps the handle.
    BOOL StartWorker(LPTHREAD_START_ROUTINE proc);
    // The worker loop: wait for the stop or the tick event; on a tick run `poll` and, when it
    // returns true and the page is visible, ask the main window for a frame. Returns 0.
    DWORD RunWorker(const std::function<bool()>& poll);
    // Called by `poll` (the worker's thread) when only `part` of the frame (main-window
    // coordinates) changed: the frame it asks for composes that part alone.
    void SetRepaintPart(const RECT& part) { m_rcRepaintPart = part; }
    // Polls the worker has finished, each with its frame asked for (from any thread).
    long PollCount() const { return m_nPollCount.load(); }
    // Sets the stop event: the worker ends at its next wake, a poll in progress first ends.
    void RequestStop();
    // TRUE once a stop was asked for (or the worker ended). A poll tests it before each of
    // its firmware calls, so that a stopping worker makes no further call.
    BOOL StopRequested();
    // No worker was started, or it has ended.
    BOOL WorkerEnded() const;
    // The page window exists and shows (from any thread).
    BOOL PageVisible() const;

    // Stops the workers of `count` pages (null entries skipped) and waits at most `timeoutMs`
    // for all of them, serving this thread's messages meanwhile (a worker may be waiting in
    // a sent message). TRUE when every worker ended.
    static BOOL StopWorkers(Cpage* const* pages, int count, DWORD timeoutMs);
    // Deletes the page unless its worker still runs (then the page is left alive, so that
    // the worker never touches freed memory). The pointer is cleared either way.
    static void DeleteIfStopped(Cpage*& page);

    // Timer 100 of the page with `periodMs`, or stopped. From any thread: a worker asks the
    // page's own thread, which owns the window's timers, with kPollTimerRequest (wParam =
    // period, 0 = stop) and waits until it is done.
    static constexpr UINT kPollTimerRequest = WM_APP + 0x104;
    void SetPollTimer(UINT periodMs);
    void StopPollTimer();
    // Stops timer 100 unless it was set again after `sets` (a count of SetPollTimer calls, as
    // PollTimerSets() gave it): a reconnection may restart polling while a worker reports.
    static constexpr UINT kPollTimerStopUnlessSet = WM_APP + 0x105;
    unsigned PollTimerSets() const { return m_nPollTimerSets.load(); }
    void StopPollTimerUnlessSetSince(unsigned sets);
    // Sends `message` to the page window from any thread, so that its handler runs on the
    // page's own thread (which owns the window's timers and controls). 0 without a window.
    LRESULT SendToPage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Result handling of one firmware call of a poll, `setsBefore` being PollTimerSets() as it
    // was before the call. 8 or 17: "Server is OFF Line" into the status text,
    // WM_CONNECTION_LOST to the main window, timer 100 stopped unless it was set again since
    // `setsBefore`, in this order, and TRUE. 0 with a good status: the status text is cleared.
    // Otherwise nothing.
    BOOL CheckResult(WmiResult result, BOOL goodStatus, unsigned setsBefore);
    // The offline handling alone (the three steps above). A reconnection may end while the
    // call runs or right after it: the polling it restarted keeps its timer.
    void ReportConnectionLost(unsigned setsBefore);
    // Its last two steps, for a poll that has put the status text itself.
    void TellConnectionLost(unsigned setsBefore);

    // Draws a picture at its own size with its top-left corner at (x, y); nothing without one.
    static void DrawPicture(Gdiplus::Graphics& g, Gdiplus::Image* image, int x, int y);
    // The size of a picture, or the given one without it.
    static SIZE PictureSize(Gdiplus::Image* image, int width, int height);

    // The lock of the records, masks and member texts that a worker writes and a pass reads.
    // Hold it briefly: copy under it, draw outside it, never across a sent message.
    std::unique_lock<std::mutex> LockRecords() { return std::unique_lock<std::mutex>(m_recordLock); }

    // --- Fields ----------------------------------------------------------------------------
    Gdiplus::Image* m_pImages[kImageSlots];   // owned; slot 0 is the page icon
    int m_nAbnormal = 0;      // bit i: object i out of limits
    int m_nAlertMask = 0;     // bit i: object i's Alert box checked
    CString m_strTitle;
    ObjectIdList m_idList;
    ObjectIdInfo m_info[OBJECT_LIST_MAX];
    ObjectValue m_value[OBJECT_LIST_MAX];
    CToolTipCtrl* m_pToolTip;
    HANDLE m_hThread = nullptr;
    HANDLE m_hStopEvent;       // auto-reset, private to this process
    HANDLE m_hTickEvent;       // auto-reset, private to this process
    HANDLE m_hSharedLock;      // "wJL_EVNYV", shared by every page (and every instance)
    std::atomic<BOOL> m_bExit{FALSE};
    std::atomic<BOOL> m_bStopRequested{FALSE};

protected:
    LRESULT OnLayerPaint(WPARAM, LPARAM);
    void OnLButtonDown(UINT flags, CPoint point);
    LRESULT OnCheckChangedMsg(WPARAM wParam, LPARAM lParam) { return OnCheckChanged(wParam, lParam); }
    LRESULT OnEditChangedMsg(WPARAM wParam, LPARAM lParam) { return OnEditChanged(wParam, lParam); }
    void OnClose();
    LRESULT OnPollTimerRequest(WPARAM periodMs, LPARAM);
    LRESULT OnPollTimerStopUnlessSet(WPARAM sets, LPARAM);
    // The timer handler of the polling pages (they add ON_WM_TIMER to their map): timer 100
    // sets the tick event.
    void OnTimer(UINT_PTR id);
    // Called by the worker each time before it waits.
    virtual void OnWorkerWait() {}
    // The page window's handle for a worker (NULL once the window is gone).
    HWND WorkerWindow() const { return m_hWndPage; }
    // The window is gone: workers no longer reach it.
    void PostNcDestroy() override { m_hWndPage = nullptr; }

    DECLARE_MESSAGE_MAP()

private:
    std::mutex m_recordLock;
    std::atomic<HWND> m_hWndPage{nullptr};   // for the worker: the page window's handle
    RECT m_rcRepaintPart = {0, 0, 0, 0};      // the worker's: set by a poll, empty for all
    std::atomic<long> m_nPollCount{0};
    std::atomic<unsigned> m_nPollTimerSets{0};   // timer 100 set with a period, so far
};
