// One bound for the whole way out of the program. The close starts it; each wait of the close
// and of the exit (the page workers, a reconnection attempt, the calls still using the
// connection) takes only what is left of it, so that a call held across several of them is
// waited for once.
#pragma once

#include <winsock2.h>
#include <windows.h>

class CExitDeadline {
public:
    static const DWORD kBound = 10000;
    typedef ULONGLONG(WINAPI* Clock)();   // milliseconds, as GetTickCount64 counts them

    explicit CExitDeadline(DWORD boundMs = kBound, Clock clock = ::GetTickCount64);

    // The first call fixes the deadline; later ones leave it.
    void Start();
    // What is left of the bound, at most `mostMs` (0 once the deadline has passed). Starts the
    // deadline when nothing has yet.
    DWORD Left(DWORD mostMs = INFINITE);

private:
    const DWORD m_bound;
    const Clock m_clock;
    bool m_bStarted = false;
    ULONGLONG m_deadline = 0;
};

// The program's own, for its close and its exit (UI thread).
extern CExitDeadline g_exitDeadline;
