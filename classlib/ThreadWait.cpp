/*
 * Drops null and already signalled handles, then waits again and again. Each wake removes the
 * handle that fired or, for a sent message, loops so that the next peek serves it; the deadline
 * spans all rounds.
 */
#include "ThreadWait.h"

#include <vector>

BOOL WaitServingSentMessages(const HANDLE* handles, DWORD count, DWORD timeoutMs) {
    std::vector<HANDLE> running;
    for (DWORD i = 0; i < count; ++i)
        if (handles[i] && ::WaitForSingleObject(handles[i], 0) != WAIT_OBJECT_0) running.push_back(handles[i]);
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    // The wait takes at most MAXIMUM_WAIT_OBJECTS - 1 handles; with more, nothing is waited on and
    // the result is FALSE.
    while (!running.empty() && running.size() < MAXIMUM_WAIT_OBJECTS) {
        MSG msg;
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline) break;
        DWORD woke = ::MsgWaitForMultipleObjects(static_cast<DWORD>(running.size()), running.data(), FALSE,
                                                 static_cast<DWORD>(deadline - now), QS_SENDMESSAGE);
        if (woke < WAIT_OBJECT_0 + running.size()) {
            running.erase(running.begin() + (woke - WAIT_OBJECT_0));
        } else if (woke != WAIT_OBJECT_0 + running.size()) {
            break;   // time-out or failure
        }
    }
    return running.empty();
}
