/*
 * Fixes one deadline on the first Start or Left call; every later Left hands out only the
 * milliseconds still left before it.
 */
#include "ExitDeadline.h"

CExitDeadline g_exitDeadline;

CExitDeadline::CExitDeadline(DWORD boundMs, Clock clock) : m_bound(boundMs), m_clock(clock) {}

void CExitDeadline::Start() {
    if (m_bStarted) return;
    m_bStarted = true;
    m_deadline = m_clock() + m_bound;
}

DWORD CExitDeadline::Left(DWORD mostMs) {
    Start();
    const ULONGLONG now = m_clock();
    const ULONGLONG left = now < m_deadline ? m_deadline - now : 0;
    return left < mostMs ? static_cast<DWORD>(left) : mostMs;
}
