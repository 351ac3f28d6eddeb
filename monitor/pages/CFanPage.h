// The fan page: the board's fans as sensor rows (page 1, kind 1).
#pragma once

#include "SensorPage.h"

class CFanPage : public CSensorPage {
public:
    CFanPage();

    BOOL OnInitDialog() override;
    void DrawPage() override;

protected:
    void DrawRowIcon(Gdiplus::Graphics& g, int row, const CSensorRows::RowView& view) override;
};

// The fan page's worker.
DWORD WINAPI FanThreadProc(LPVOID page);
