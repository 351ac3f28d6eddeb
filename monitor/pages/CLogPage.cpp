/*
 * Draws the event list page. Initialisation loads one picture into slot 0, and each draw writes
 * whichever of the three alarm texts are set in red, then lets the base page draw its own part on
 * top.
 */
#include "CLogPage.h"

#include <string>

#include "LoadPngResource.h"
#include "PageState.h"
#include "RenderState.h"

CLogPage::~CLogPage() {
    // The window is destroyed only if it was ever created.
    if (m_hWnd) DestroyWindow();
}

BOOL CLogPage::OnInitDialog() {
    Cpage::OnInitDialog();
    LoadPngResource(::GetModuleHandleW(nullptr), 185, &m_pImages[0]);
    return TRUE;
}

void CLogPage::DrawPage() {
    Gdiplus::Graphics* g = g_pGraphics;
    if (!g) return;
    {
        Gdiplus::FontFamily family(L"Arial");
        Gdiplus::Font font(&family, 15, Gdiplus::FontStyleRegular, Gdiplus::UnitPoint);
        Gdiplus::SolidBrush red(Gdiplus::Color(0xFFFF0000));
        // Temperature, fan, watchdog: only those set, one line each from y 180 down.
        const CStatusText* alarms[] = {&g_szTempAlarm, &g_szFanAlarm, &g_szWdtStart};
        float y = 180;
        for (const CStatusText* alarm : alarms) {
            const std::wstring text = alarm->Get();
            if (text.empty()) continue;
            // A layout rectangle of zero width and height neither clips nor wraps, so a long alarm
            // text stays on one line.
            g->DrawString(text.c_str(), -1, &font, Gdiplus::RectF(40, y, 0, 0), nullptr, &red);
            // A skipped alarm leaves no gap: with only the fan alarm set, it lands at y 180.
            y += 30;
        }
    }
    Cpage::DrawPage();
}
