#include "CLogPage.h"

CLogPage::~CLogPage() {
    if (m_hWnd) DestroyWindow();
}
