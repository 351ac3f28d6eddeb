/*
 * Runs the power page's remote power action and its liveness check on threads of their own.
 * StartPowerRequest hands PowerThreadProc a heap request that holds a duplicated lock handle, and
 * the thread owns and frees that request. Both threads report trouble only by sending
 * WM_CONNECTION_LOST to the main window.
 */
#include "PowerThreads.h"

#include <memory>

#include "CWinApp.h"
#include "WindowMessages.h"
#include "WmiMethod.h"

namespace {

struct PowerRequest {
    HANDLE hLock;
    int nAction;
};

void ReportConnectionLost() {
    // SendMessageW waits until the main window has handled the message; nothing is sent while
    // there is no main window.
    if (HWND main = CWinApp::GetMainHwnd()) ::SendMessageW(main, WM_CONNECTION_LOST, 0, 0);
}

}  // namespace

BOOL StartPowerRequest(HANDLE lock, int action) {
    std::unique_ptr<PowerRequest> request(new PowerRequest{nullptr, action});
    HANDLE self = ::GetCurrentProcess();
    // A null lock or a failed duplicate returns before any thread exists, and the unique_ptr frees
    // the request.
    if (!lock || !::DuplicateHandle(self, lock, self, &request->hLock, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return FALSE;
    HANDLE thread = ::CreateThread(nullptr, 0, PowerThreadProc, request.get(), 0, nullptr);
    if (!thread) {
        ::CloseHandle(request->hLock);
        return FALSE;
    }
    request.release();   // the thread's now
    ::CloseHandle(thread);
    return TRUE;
}

DWORD WINAPI PowerThreadProc(LPVOID param) {
    std::unique_ptr<PowerRequest> request(static_cast<PowerRequest*>(param));
    ::WaitForSingleObject(request->hLock, INFINITE);
    ::ResetEvent(request->hLock);
    if (!WMIACCESS::g_WmiMethod.IsConnected()) {
        ReportConnectionLost();
    } else {
        // Refused, denied or failed: nothing is shown.
        WMIACCESS::g_WmiMethod.ExecOsMethod(request->nAction == kPowerOff ? L"shutdown" : L"Reboot");
    }
    ::SetEvent(request->hLock);
    ::CloseHandle(request->hLock);
    return 0;
}

DWORD WINAPI HeartbeatThreadProc(LPVOID) {
    if (WMIACCESS::g_WmiMethod.Heartbeat() != WMI_OK) ReportConnectionLost();
    return 0;
}
