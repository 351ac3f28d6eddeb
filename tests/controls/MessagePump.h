// Serving this thread's messages while waiting for something, for the tests and the benchmarks
// that drive windows of their own.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <functional>

// Serves this thread's messages until `done` holds; FALSE when it did not within the guard
// time (a failure, never a measured delay).
BOOL PumpUntil(const std::function<bool()>& done, DWORD guardMs = 20000);
// The same, looking again at least every 50 ms: for conditions that change on other threads
// (or in the simulator) without a message.
BOOL PollUntil(const std::function<bool()>& done, DWORD guardMs = 20000);
// Serves this thread's messages until `handle` is signalled; FALSE after the guard time.
BOOL PumpUntilSignalled(HANDLE handle, DWORD guardMs = 20000);
// Serves the messages that are already queued.
void PumpPending();
