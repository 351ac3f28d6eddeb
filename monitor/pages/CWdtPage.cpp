/*
 * Builds the watchdog page as a shell around CWatchdog. The page owns the controls and a Host
 * adapter through which the watchdog reads and sets them, and it forwards detection, settings,
 * check changes and the Start button to the watchdog. OnInitDialog loads the pictures, creates the
 * timeout field, the button and three check boxes, starts the reload worker and then calls the
 * watchdog's Init. The worker reloads the watchdog on each tick of timer 100, whose period
 * OnSyncControls takes from the watchdog. DrawPage draws the watchdog's range and state texts
 * above the base's icon and title.
 */
#include "CWdtPage.h"

#include "LoadPngResource.h"
#include "PageState.h"
#include "ProgramPaths.h"
#include "RenderState.h"
#include "SharedPictures.h"
#include "SkinControl.h"
#include "WindowMessages.h"
#include "WmiMethod.h"

namespace {

// Colour of the range and state lines drawn in DrawPage.
const Gdiplus::ARGB kTextColour = 0xFF009FB9;
const DWORD kCaptionColour = 0xFF9F8923;   // ARGB 0xFF23899F in the stored colour form
// Style of the two unit boxes; their state comes from the watchdog through ShowUnit, and
// OnSyncControls enables or disables them.
const DWORD kReadOnlyBox = WS_VISIBLE | BS_RADIOBUTTON;

// Pictures 168 to 173 in slots 0 to 5: the page icon, the field, the button and its hover
// look, and two that are not drawn.
const UINT kFirstPicture = 168;
// Slot i holds picture kFirstPicture + i, so picture 169 lands in kFieldSlot.
const int kPictureCount = 6;
const int kFieldSlot = 1;
const int kButtonSlot = 2;
const int kButtonHoverSlot = 3;

}  // namespace

// The page's controls, window and lock as the watchdog sees them.
class CWdtPage::Host : public CWatchdogHost {
public:
    // Holds only a reference: the page owns this Host and must outlive every call the watchdog
    // makes through it.
    explicit Host(CWdtPage& page) : m_page(page) {}

    std::wstring GetTimeoutText() override { return m_page.m_editTimeout.GetText().str(); }
    void SetTimeoutText(const std::wstring& text) override { m_page.m_editTimeout.SetText(CString(text)); }
    int GetReloadCheck() override { return m_page.m_chkReload.m_bChecked; }
    void ShowReloadCheck(int state) override { m_page.m_chkReload.SetCheck(state); }
    void ShowUnit(bool byMinute) override
    {
        m_page.m_chkByMinute.SetCheck(byMinute ? 1 : 0);
        m_page.m_chkBySecond.SetCheck(byMinute ? 0 : 1);
    }
    void SetCaption(const wchar_t* caption) override { m_page.m_btnStart.SetCaption(caption); }
    // Goes through SendToPage, so enabling the inputs and setting timer 100 always happen on the
    // page's own thread, even when the watchdog calls from the worker.
    void SyncControls() override { m_page.SendToPage(kSyncControlsRequest); }
    void NotifyConnectionLost() override
    {
        // The main window may be gone during shutdown; then nothing is sent.
        if (HWND main = CWinApp::GetMainHwnd())
            ::SendMessageW(main, WM_CONNECTION_LOST, 0, 0);
    }
    void RequestRedraw() override { RequestLayerPaint(); }
    bool IsStopping() override { return m_page.StopRequested() != FALSE; }
    std::unique_lock<std::mutex> LockRecords() override { return m_page.LockRecords(); }

private:
    CWdtPage& m_page;
};

BEGIN_MESSAGE_MAP(CWdtPage, Cpage)
    ON_BN_CLICKED(kStartButtonId, OnBnClickedStart)
    ON_WM_TIMER()
    ON_MESSAGE(kSyncControlsRequest, OnSyncControls)
END_MESSAGE_MAP()

CWdtPage::CWdtPage() : m_pHost(new Host(*this))
{
    // GetCurrentTime is a macro of the platform headers: only its call form names the member.
    const CWatchdog::Environment env{&WMIACCESS::g_WmiMethod, &g_szStatus, &g_szWdtStart, g_szIniPath,
                                     [] { return CTime::GetCurrentTime(); }};
    // The watchdog reads and writes these page fields in place: the first value record, the
    // running and failed flags, the message and the largest timeout.
    const CWatchdog::Records records{&m_value[0], &m_bRunning, &m_bFailed, &m_strMessage, &m_nMaxTimeout};
    // The watchdog keeps *m_pHost, so m_pHost is declared before m_pWatchdog and is destroyed
    // after it.
    m_pWatchdog.reset(new CWatchdog(env, records, *m_pHost));
}

CWdtPage::~CWdtPage()
{
    // The window goes before the watchdog; its PostNcDestroy clears the handle the worker uses, so
    // later sends from the worker find no window.
    if (m_hWnd)
        DestroyWindow();
    // The watchdog goes first: it waits for a start or stop that still uses the controls.
    m_pWatchdog.reset();
}

// These six members only forward to the watchdog; Detect returns its answer, 0 meaning present.
int CWdtPage::Detect(int) { return m_pWatchdog->Detect(); }
LRESULT CWdtPage::OnCheckChanged(WPARAM nID, LPARAM nState) { return m_pWatchdog->OnCheckChanged(nID, nState); }
void CWdtPage::SaveSettings() { m_pWatchdog->SaveSettings(); }
void CWdtPage::LoadSettings() { m_pWatchdog->LoadSettings(); }
void CWdtPage::StartPolling() { m_pWatchdog->StartPolling(); }
void CWdtPage::OnBnClickedStart() { m_pWatchdog->OnStartClicked(); }

BOOL CWdtPage::OnInitDialog()
{
    // The base creates the tooltip control, which the AddTool calls below need.
    Cpage::OnInitDialog();
    HMODULE module = ::GetModuleHandleW(nullptr);
    // Slot 0 becomes the page icon that Cpage::DrawPage draws at (42, 115).
    for (int slot = 0; slot < kPictureCount; ++slot)
        LoadPngResource(module, kFirstPicture + slot, &m_pImages[slot]);

    m_editTimeout.m_pImgBackground = m_pImages[kFieldSlot];
    m_editTimeout.m_strFontName = L"Arial";
    m_editTimeout.m_fFontSize = 20;
    m_editTimeout.m_crText = 0xFF000000;
    m_editTimeout.Create(WS_VISIBLE | ES_NUMBER, PictureRect(190, 100, m_pImages[kFieldSlot], 127, 34), this,
                         kTimeoutEditId, 1);

    // The normal and hover pictures of the Start button, with its caption colour in the stored
    // colour form.
    m_btnStart.SetLook(m_pImages[kButtonSlot], m_pImages[kButtonHoverSlot], 25, kCaptionColour);
    m_btnStart.Create(L"Start", WS_VISIBLE, PictureRect(350, 130, m_pImages[kButtonHoverSlot], 179, 146), this,
                      kStartButtonId, 0, 102, 1);

    // Only the Reload box uses the plain visible style; the unit pair is created in the
    // radio-button style.
    CreateCheckBox(m_chkReload, L"Reload Timer", WS_VISIBLE, 140, 190, 100, CWatchdog::kReloadId);
    CreateCheckBox(m_chkBySecond, L"By Second", kReadOnlyBox, 120, 150, 85, CWatchdog::kBySecondId);
    CreateCheckBox(m_chkByMinute, L"By Minute", kReadOnlyBox, 235, 150, 85, CWatchdog::kByMinuteId);
    m_pToolTip->AddTool(&m_editTimeout, L"Only enter numbers");
    m_pToolTip->AddTool(&m_chkReload, L"WDT Timer will be always reload until system hang");

    // The worker is already waiting when Init runs, so a timer 100 that Init sets through
    // SyncControls finds a worker for its ticks.
    StartWorker(ReloadThreadProc);
    m_pWatchdog->Init();
    return TRUE;
}

void CWdtPage::CreateCheckBox(CMyCheckBox& box, const wchar_t* text, DWORD style, int left, int top, int textWidth,
                              UINT id)
{
    // The box is the tick picture widened by the label: a 24-wide picture at left 140 with text
    // width 100 ends at 140 + 24 + 100 = 264.
    RECT r = PictureRect(left, top, g_pImgUnchecked, 24, 24);
    r.right += textWidth;
    box.UseSharedPictures();
    box.Create(text, style, r, this, id, 0);
}

LRESULT CWdtPage::OnSyncControls(WPARAM, LPARAM)
{
    // One answer for all three inputs; the Reload box is not in the list and keeps its state.
    const BOOL enable = m_pWatchdog->InputsEnabled() ? TRUE : FALSE;
    CWnd* inputs[] = {&m_editTimeout, &m_chkBySecond, &m_chkByMinute};
    for (CWnd* input : inputs) {
        // A sync can arrive before OnInitDialog has created every control; inputs without a window
        // are skipped.
        if (input->m_hWnd)
            input->EnableWindow(enable);
    }
    // A period of 0 from the watchdog kills timer 100 through OnPollTimerRequest, which leaves the
    // worker idle.
    SetPollTimer(m_pWatchdog->ReloadTimerPeriod());
    return 0;
}

void CWdtPage::DrawPage()
{
    Gdiplus::Graphics* g = g_pGraphics;
    if (!g)
        return;
    // The view is copied once, so both strings come from the same state.
    const CWatchdog::View view = m_pWatchdog->GetView();
    Gdiplus::FontFamily family(L"Arial");
    Gdiplus::Font font(&family, 20, Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
    Gdiplus::SolidBrush brush{Gdiplus::Color(kTextColour)};
    Gdiplus::StringFormat format;
    // A layout box of zero size draws the text unclipped and unwrapped, starting at the given
    // point.
    g->DrawString(view.range.c_str(), -1, &font, Gdiplus::RectF(64, 190, 0, 0), &format, &brush);
    g->DrawString(view.state.c_str(), -1, &font, Gdiplus::RectF(364, 186, 0, 0), &format, &brush);
    // The base's icon and title go last, over anything drawn above.
    Cpage::DrawPage();
}

DWORD WINAPI ReloadThreadProc(LPVOID param)
{
    CWdtPage* page = static_cast<CWdtPage*>(param);
    // The poll always returns false, so RunWorker never asks for a frame itself; redraws go
    // through the Host's RequestRedraw.
    const DWORD result = page->RunWorker([page] {
        page->Watchdog().Reload();
        return false;   // a good reload asks for no frame
    });
    // The page is deleted only once its worker has ended: a start or stop still under way
    // ends first.
    page->Watchdog().WaitForCommands();
    // 0 from RunWorker, returned after the command wait.
    return result;
}
