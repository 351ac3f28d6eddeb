/*
 * Three waits that keep this thread's windows served. Each loop drains the queue with PumpPending,
 * tests its condition, and otherwise sleeps in MsgWaitForMultipleObjects until input arrives or a
 * timeout passes. PumpUntil sleeps for whatever time is left. PollUntil wakes at least every 50
 * ms. PumpUntilSignalled also wakes when the handle is signalled.
 */
#include "MessagePump.h"

void PumpPending() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

BOOL PumpUntil(const std::function<bool()>& done, DWORD guardMs) {
    // The 64-bit tick count does not wrap; for example, guardMs 20000 at tick 1000 gives a
    // deadline of 21000.
    const ULONGLONG deadline = ::GetTickCount64() + guardMs;
    for (;;) {
        PumpPending();
        // The condition is checked after draining, so a change made by a message just dispatched
        // is seen before any sleep.
        if (done()) return TRUE;
        const ULONGLONG now = ::GetTickCount64();
        // Past this point now < deadline, so deadline - now is positive and at most guardMs, and
        // fits the DWORD timeout.
        if (now >= deadline) return FALSE;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
    }
}

BOOL PollUntil(const std::function<bool()>& done, DWORD guardMs) {
    const ULONGLONG deadline = ::GetTickCount64() + guardMs;
    for (;;) {
        PumpPending();
        if (done()) return TRUE;
        if (::GetTickCount64() >= deadline) return FALSE;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
}

BOOL PumpUntilSignalled(HANDLE handle, DWORD guardMs) {
    const ULONGLONG deadline = ::GetTickCount64() + guardMs;
    for (;;) {
        PumpPending();
        const ULONGLONG now = ::GetTickCount64();
        // At the deadline the handle gets one last zero-time check, so a signal that came during
        // the final pump still counts.
        if (now >= deadline) return ::WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
        DWORD woke = ::MsgWaitForMultipleObjects(1, &handle, FALSE, static_cast<DWORD>(deadline - now),
                                                 QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0) return TRUE;
        // WAIT_OBJECT_0 + 1 means queued input ended the wait, so the loop pumps again. A timeout
        // or failure returns FALSE.
        if (woke != WAIT_OBJECT_0 + 1) return FALSE;
    }
}
