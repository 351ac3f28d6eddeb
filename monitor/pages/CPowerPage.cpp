/*
 * Runs the power page. Initialisation loads three pictures and makes three round buttons from the
 * blue and grey ones, then starts a repeating heartbeat timer. "Power On" opens the Wake-on-LAN
 * dialog modally, "Power Off" and "Reboot" hand a request with the page's shared lock to the power
 * threads, and each timer tick starts a heartbeat thread.
 */
#include "CPowerPage.h"

#include "CPowerOn.h"
#include "LoadPngResource.h"
#include "PowerThreads.h"
#include "RenderState.h"
#include "WmiMethod.h"

namespace {

const int kIconSlot = 0;
const int kBlueSlot = 2;
const int kGreySlot = 3;
const int kButtonTextY = 102;

const RECT kPowerOnRect = {20, 130, 181, 291};
const RECT kPowerOffRect = {190, 130, 351, 291};
const RECT kRebootRect = {360, 130, 521, 291};

// Labels above the buttons, in main-window coordinates.
struct Label {
    const wchar_t* text;
    float x;
    float y;
};
const Label kLabels[] = {{L"Power On", 69, 186}, {L"Power Off", 241, 186}, {L"Reboot", 419, 186}};
const Gdiplus::ARGB kLabelColour = 0xFF009FB9;

}  // namespace

BEGIN_MESSAGE_MAP(CPowerPage, Cpage)
    ON_BN_CLICKED(kPowerOnId, OnBnClickedPowerOn)
    ON_BN_CLICKED(kPowerOffId, OnBnClickedPowerOff)
    ON_BN_CLICKED(kRebootId, OnBnClickedReboot)
    ON_WM_TIMER()
END_MESSAGE_MAP()

BOOL CPowerPage::OnInitDialog() {
    Cpage::OnInitDialog();
    HMODULE module = ::GetModuleHandleW(nullptr);
    LoadPngResource(module, 201, &m_pImages[kIconSlot]);
    LoadPngResource(module, 202, &m_pImages[kBlueSlot]);
    LoadPngResource(module, 203, &m_pImages[kGreySlot]);
    // Power Off is lit at rest and greys under the pointer; the other two the other way round.
    CreateRoundButton(m_btnPowerOff, kPowerOffRect, kPowerOffId, kBlueSlot, kGreySlot);
    CreateRoundButton(m_btnPowerOn, kPowerOnRect, kPowerOnId, kGreySlot, kBlueSlot);
    CreateRoundButton(m_btnReboot, kRebootRect, kRebootId, kGreySlot, kBlueSlot);
    SetTimer(kHeartbeatTimer, kHeartbeatPeriod);
    return TRUE;
}

void CPowerPage::CreateRoundButton(CMyButton& button, const RECT& rect, UINT id, int restSlot, int hoverSlot) {
    // The button keeps the page's picture pointers and starts out drawn with its resting picture.
    button.m_pImgNormal = m_pImages[restSlot];
    button.m_pImgCurrent = m_pImages[restSlot];
    button.m_pImgHover = m_pImages[hoverSlot];
    button.Create(L"", WS_VISIBLE, rect, this, id, 0, kButtonTextY, 1);
}

void CPowerPage::DrawPage() {
    if (Gdiplus::Graphics* g = g_pGraphics) {
        Gdiplus::FontFamily family(L"Arial");
        Gdiplus::Font font(&family, 20, Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
        Gdiplus::SolidBrush brush{Gdiplus::Color(kLabelColour)};
        // Each label is drawn from its own point, so text length never moves a neighbour.
        for (const Label& label : kLabels)
            g->DrawString(label.text, -1, &font, Gdiplus::RectF(label.x, label.y, 0, 0), nullptr, &brush);
    }
    Cpage::DrawPage();
}

// Answers 0 when WMI access is remote and 1 otherwise, whatever the index.
int CPowerPage::Detect(int) { return WMIACCESS::g_WmiMethod.IsRemote() ? 0 : 1; }

void CPowerPage::OnBnClickedPowerOn() {
    CPowerOn dialog;   // no parent: the main window owns it
    // DoModal blocks this page's handler until the dialog closes, by its own timer or by the user.
    dialog.DoModal();
}

// Power Off and Reboot share StartPowerRequest and the page's shared lock, differing only in the
// request kind.
void CPowerPage::OnBnClickedPowerOff() { StartPowerRequest(m_hSharedLock, kPowerOff); }

void CPowerPage::OnBnClickedReboot() { StartPowerRequest(m_hSharedLock, kReboot); }

void CPowerPage::OnTimer(UINT_PTR id) {
    if (id == kHeartbeatTimer) {
        // A new thread starts on every tick, even if the previous one has not finished.
        HANDLE thread = ::CreateThread(nullptr, 0, HeartbeatThreadProc, nullptr, 0, nullptr);
        if (thread) ::CloseHandle(thread);   // nothing waits for it
    }
    CDialog::OnTimer(id);   // not Cpage's: this page has no worker to tick
}
