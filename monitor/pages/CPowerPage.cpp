#include "CPowerPage.h"

#include "WmiMethod.h"

int CPowerPage::Detect(int) { return WMIACCESS::g_WmiMethod.IsRemote() ? 0 : 1; }
