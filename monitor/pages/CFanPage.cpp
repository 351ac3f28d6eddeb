#include "CFanPage.h"

#include "PageState.h"
#include "RenderState.h"

namespace {

const int kIconSlot = 0;
const int kFanSlot = 2;

}  // namespace

// The fan alarm text is empty at program start; nothing empties it afterwards.
CFanPage::CFanPage() : CSensorPage(SensorKind::kFan, g_szFanAlarm) {}

BOOL CFanPage::OnInitDialog()
{
    Cpage::OnInitDialog();
    LoadPicture(kFanSlot, 166);
    LoadPicture(kIconSlot, 167);
    // One poll before the limits are read: it marks nothing yet, but shows and logs speeds.
    return StartUp(true, FanThreadProc);
}

void CFanPage::DrawPage()
{
    Gdiplus::Graphics* g = g_pGraphics;
    if (!g)
        return;
    DrawHeaders(*g);
    DrawRows(*g, 100.0f);
    Cpage::DrawPage();
}

void CFanPage::DrawRowIcon(Gdiplus::Graphics& g, int row, const CSensorRows::RowView&)
{
    DrawPicture(g, m_pImages[kFanSlot], 58, 177 + 51 * row);
}

DWORD WINAPI FanThreadProc(LPVOID page)
{
    return CSensorPage::WorkerLoop(page);
}
