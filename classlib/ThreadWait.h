// Waiting for other threads on a thread that owns windows.
#pragma once

#include <winsock2.h>
#include <windows.h>

// Waits until every handle is signalled (a thread has ended) or `timeoutMs` has passed,
// serving the messages other threads send to this thread's windows meanwhile (a thread that
// sends waits for the answer, so it could never end otherwise); posted messages stay queued.
// TRUE when all were signalled in time.
BOOL WaitServingSentMessages(const HANDLE* handles, DWORD count, DWORD timeoutMs);
