/*
 * Implements the connection-loss test and the report. The test accepts exactly the two loss
 * results, and the report writes the offline text into the status before it calls the page set's
 * callback.
 */
#include "ConnectionLoss.h"

const wchar_t kServerOffLine[] = L"Server is OFF Line";

bool IsConnectionLoss(WmiResult result)
{
    return result == WMI_NOT_CONNECTED || result == WMI_CONNECTION_LOST;
}

void ReportConnectionLoss(CStatusText& status, const std::function<void()>& tellPageSet)
{
    status.Set(kServerOffLine);
    tellPageSet();
}

bool ReportIfConnectionLoss(WmiResult result, CStatusText& status, const std::function<void()>& tellPageSet)
{
    if (!IsConnectionLoss(result))
        return false;
    ReportConnectionLoss(status, tellPageSet);
    return true;
}
