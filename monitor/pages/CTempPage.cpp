/*
 * Shows temperature sensors on the shared sensor page base. Construction clears the temperature
 * alarm text, initialisation loads three pictures and starts the worker through StartUp, and each
 * draw paints the rows before the headers. Rows whose name starts with "CPU" get the processor
 * picture; all others get the sensor picture.
 */
#include "CTempPage.h"

#include <cwctype>

#include "PageState.h"
#include "RenderState.h"

namespace {

const int kIconSlot = 0;
const int kSensorSlot = 2;
const int kProcessorSlot = 3;

}  // namespace

CTempPage::CTempPage() : CSensorPage(SensorKind::kTemperature, g_szTempAlarm)
{
    // Each construction empties the alarm text.
    g_szTempAlarm.Clear();
}

BOOL CTempPage::OnInitDialog()
{
    Cpage::OnInitDialog();
    LoadPicture(kIconSlot, 164);
    LoadPicture(kSensorSlot, 161);
    LoadPicture(kProcessorSlot, 159);
    return StartUp(false, TempThreadProc);
}

void CTempPage::DrawPage()
{
    Gdiplus::Graphics* g = g_pGraphics;
    if (!g)
        return;
    DrawRows(*g, 105.0f);
    DrawHeaders(*g);
    Cpage::DrawPage();
}

bool CTempPage::IsProcessorSensor(const std::wstring& name)
{
    // The prefix test ignores case: "cpu0" and "CPU Package" match, and "CP" is too short.
    return name.size() >= 3 && std::towupper(name[0]) == L'C' && std::towupper(name[1]) == L'P'
        && std::towupper(name[2]) == L'U';
}

void CTempPage::DrawRowIcon(Gdiplus::Graphics& g, int row, const CSensorRows::RowView& view)
{
    // The two pictures have their own offsets; rows are 51 pixels apart, so row 2 puts a processor
    // icon at y 188 + 102 = 290.
    if (IsProcessorSensor(view.name))
        DrawPicture(g, m_pImages[kProcessorSlot], 45, 188 + 51 * row);
    else
        DrawPicture(g, m_pImages[kSensorSlot], 41, 182 + 51 * row);
}

DWORD WINAPI TempThreadProc(LPVOID page)
{
    return CSensorPage::WorkerLoop(page);
}
