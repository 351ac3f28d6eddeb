// The temperature page: the board's temperature sensors as sensor rows (page 0, kind 0).
#pragma once

#include "SensorPage.h"

class CTempPage : public CSensorPage {
public:
    CTempPage();

    BOOL OnInitDialog() override;
    void DrawPage() override;

    // A name that begins with "CPU" in any case gets the processor icon.
    static bool IsProcessorSensor(const std::wstring& name);

protected:
    void DrawRowIcon(Gdiplus::Graphics& g, int row, const CSensorRows::RowView& view) override;
};

// The temperature page's worker.
DWORD WINAPI TempThreadProc(LPVOID page);
