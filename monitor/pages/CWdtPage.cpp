#include "CWdtPage.h"

#include "WmiMethod.h"

namespace {
const uint32_t kWdtQuery = 2;
}

int CWdtPage::Detect(int) {
    ObjectValue command;
    {
        auto hold = LockRecords();
        m_value[0].Id = kWdtQuery;
        command = m_value[0];
    }
    // The result is not examined: a failed call leaves the status as it was.
    WMIACCESS::g_WmiMethod.SetWDT(&command);
    int32_t status;
    {
        auto hold = LockRecords();
        m_value[0] = command;
        status = static_cast<int32_t>(command.status);
    }
    if (status == -1) return -1;
    if (status != 0) m_nMaxTimeout = status;
    return 0;
}
