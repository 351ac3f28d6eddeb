#include "CDioPage.h"

#include "WmiMethod.h"

int CDioPage::Detect(int) {
    ObjectValue read;
    {
        auto hold = LockRecords();
        read = m_value[0];
    }
    WmiResult r = WMIACCESS::g_WmiMethod.SetDIO(0, &read);
    {
        auto hold = LockRecords();
        m_value[0] = read;
    }
    if (r != WMI_OK) return r;
    return read.status;
}
