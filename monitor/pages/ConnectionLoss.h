// A firmware call that found the connection gone, and the pages' one reaction to it:
// "Server is OFF Line" into the title bar's status text, then the page set told (the main
// window's WM_CONNECTION_LOST, which starts the reconnection; a polling page also stops its
// timer there), in this order.
#pragma once

#include <functional>

#include "StatusText.h"
#include "WmiResult.h"

extern const wchar_t kServerOffLine[];   // "Server is OFF Line"

// Result 8 (not connected) or 17 (connection lost).
bool IsConnectionLoss(WmiResult result);

// The status text, then `tellPageSet`.
void ReportConnectionLoss(CStatusText& status, const std::function<void()>& tellPageSet);

// Reports `result` when it is a connection loss; true then, else false with nothing done.
bool ReportIfConnectionLoss(WmiResult result, CStatusText& status, const std::function<void()>& tellPageSet);
