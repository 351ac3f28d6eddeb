/*
 * Detect answers 1 rather than the 0 that means present, so the page never shows.
 */
#include "CVoltagePage.h"

CVoltagePage::~CVoltagePage() {
    if (m_hWnd) DestroyWindow();
}

int CVoltagePage::Detect(int) { return 1; }
