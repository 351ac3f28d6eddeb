#include "CSmartFanPage.h"

#include "WmiMethod.h"

int CSmartFanPage::Detect(int nIndex) {
    ObjectIdList list;
    {
        auto hold = LockRecords();
        list = m_idList;
    }
    WmiResult r = WMIACCESS::g_WmiMethod.GetObjectID(static_cast<uint32_t>(nIndex), &list);
    if (r != WMI_OK) return r;
    auto hold = LockRecords();
    m_idList = list;
    return m_idList.count == 0 ? -1 : 0;
}
