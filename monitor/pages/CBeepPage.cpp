/*
 * Builds a CSetupSwitches from pointers to the program-wide globals and lets a nested Host give it
 * the page's three check boxes, its timer, its window and the main window. OnInitDialog loads five
 * pictures, creates the controls and only then starts the worker. Each worker tick runs the
 * switches' Tick off the page's thread, so a timer change is sent to the page as
 * kSyncBeepTimerRequest and set by OnSyncBeepTimer on the page's own thread. Save and Load only
 * pass WM_SAVE_SETTINGS and WM_LOAD_SETTINGS to the main window.
 */
#include "CBeepPage.h"

#include "LoadPngResource.h"
#include "PageState.h"
#include "ProgramPaths.h"
#include "RenderState.h"
#include "SharedPictures.h"
#include "SkinControl.h"
#include "WindowMessages.h"

namespace {

// m_pImages slots.
const int kIconSlot = 0;          // 196
const int kSwitchOffSlot = 1;     // 186
const int kSwitchOnSlot = 2;      // 188
const int kButtonSlot = 3;        // 192
const int kButtonHoverSlot = 4;   // 193

const DWORD kWhite = 0xFFFFFFFF;   // the same in the stored colour form

}  // namespace

// The page's boxes, timer and reactions as the switches see them.
class CBeepPage::Host : public CSetupSwitchesHost {
public:
    // Holds a reference to the page; it lives in the page's m_pHost, so it ends with the page.
    explicit Host(CBeepPage& page) : m_page(page) {}

    // An id that is not one of the three switches reads as 0.
    int GetCheck(UINT id) override
    {
        CMyCheckBox* box = Box(id);
        return box ? box->m_bChecked : 0;
    }
    // An unknown id is ignored.
    void SetCheck(UINT id, int state) override
    {
        if (CMyCheckBox* box = Box(id))
            box->SetCheck(state);
    }
    // Goes through the page's message so that SetPollTimer runs on the page's thread, whichever
    // thread the switches call from.
    void SyncBeepTimer() override { m_page.SendToPage(kSyncBeepTimerRequest); }
    void InvalidatePage() override
    {
        // Without a worker window there is nothing to invalidate.
        if (HWND page = m_page.WorkerWindow())
            ::InvalidateRect(page, nullptr, TRUE);
    }
    void RequestRedraw() override { RequestLayerPaint(); }
    void ReportConnectionLost() override
    {
        // Without a main window the loss goes unreported.
        if (HWND main = CWinApp::GetMainHwnd())
            ::SendMessageW(main, WM_CONNECTION_LOST, 0, 0);
    }
    bool IsStopping() override { return m_page.StopRequested() != FALSE; }

private:
    // Maps the three switch ids to the page's boxes; any other id gives null, which both callers
    // check.
    CMyCheckBox* Box(UINT id)
    {
        switch (id) {
        case CSetupSwitches::kBeepSwitchId:
            return &m_page.m_chkBeepSwitch;
        case CSetupSwitches::kAutoSettingId:
            return &m_page.m_chkAutoSetting;
        case CSetupSwitches::kRecordInfoId:
            return &m_page.m_chkRecordInfo;
        default:
            return nullptr;
        }
    }

    CBeepPage& m_page;
};

BEGIN_MESSAGE_MAP(CBeepPage, Cpage)
    ON_WM_TIMER()
    ON_WM_CLOSE()
    ON_MESSAGE(kSyncBeepTimerRequest, OnSyncBeepTimer)
    ON_BN_CLICKED(CSetupSwitches::kSaveId, OnBnClickedSave)
    ON_BN_CLICKED(CSetupSwitches::kLoadId, OnBnClickedLoad)
END_MESSAGE_MAP()

CBeepPage::CBeepPage() : m_pHost(new Host(*this))
{
    // Pointers to, not copies of, the shared status, alarm and log globals, so the switches read
    // and change the program's own state.
    const SetupEnvironment env{&WMIACCESS::g_WmiMethod, &g_szStatus, &g_nAlarmFlags, &g_bLogEnabled,
                               g_szIniPath, g_szExeDir};
    // Built after m_pHost, which it references; m_pHost is declared first, so m_pSwitches is
    // destroyed before the Host it uses.
    m_pSwitches.reset(new CSetupSwitches(env, *m_pHost));
}

CBeepPage::~CBeepPage()
{
    // A window that was never created has no timer to stop.
    if (m_hWnd) {
        StopPollTimer();
        DestroyWindow();
    }
}

BOOL CBeepPage::OnInitDialog()
{
    Cpage::OnInitDialog();
    const HMODULE module = ::GetModuleHandleW(nullptr);
    // Results are not checked: a picture that fails to load leaves its slot as it was, and
    // PictureRect then falls back to the given sizes.
    LoadPngResource(module, 196, &m_pImages[kIconSlot]);
    LoadPngResource(module, 186, &m_pImages[kSwitchOffSlot]);
    LoadPngResource(module, 188, &m_pImages[kSwitchOnSlot]);
    LoadPngResource(module, 192, &m_pImages[kButtonSlot]);
    LoadPngResource(module, 193, &m_pImages[kButtonHoverSlot]);
    CreateControls();
    // The boxes exist before the worker starts, so the switches' first tick finds them through the
    // Host.
    StartWorker(BeepThreadProc);
    return TRUE;
}

void CBeepPage::CreateControls()
{
    Gdiplus::Image* off = m_pImages[kSwitchOffSlot];
    Gdiplus::Image* on = m_pImages[kSwitchOnSlot];
    m_chkBeepSwitch.SetPictures(off, on, off, on);
    // With the off picture missing, this gives (60, 97)-(272, 260).
    const RECT beep = PictureRect(60, 97, off, 212, 163);
    m_chkBeepSwitch.Create(L"", WS_VISIBLE, beep, this, CSetupSwitches::kBeepSwitchId, 0);

    Gdiplus::Image* button = m_pImages[kButtonSlot];
    m_btnSave.SetLook(button, m_pImages[kButtonHoverSlot], 30, kWhite);
    // 40 pixels right of the switch; with the fallbacks, (312, 97)-(515, 168).
    const RECT save = PictureRect(beep.right + 40, 97, button, 203, 71);
    m_btnSave.Create(L"Save", WS_VISIBLE, save, this, CSetupSwitches::kSaveId, 0, 20, 1);

    m_btnLoad.SetLook(button, m_pImages[kButtonHoverSlot], 30, kWhite);
    // 20 pixels below Save; with the fallbacks, (312, 188)-(515, 259).
    const RECT load = PictureRect(save.left, save.bottom + 20, button, 203, 71);
    m_btnLoad.Create(L"Load", WS_VISIBLE, load, this, CSetupSwitches::kLoadId, 0, 20, 1);

    // Each box: its picture, then 100 pixels for its label.
    RECT autoSetting = PictureRect(load.left, load.bottom + 20, g_pImgUnchecked, 24, 24);
    autoSetting.right += 100;
    m_chkAutoSetting.UseSharedPictures();
    m_chkAutoSetting.Create(L"Auto Setting", WS_VISIBLE, autoSetting, this, CSetupSwitches::kAutoSettingId, 0);

    RECT recordInfo = autoSetting;
    ::OffsetRect(&recordInfo, -200, 0);
    m_chkRecordInfo.UseSharedPictures();
    m_chkRecordInfo.Create(L"RecordInfo", WS_VISIBLE, recordInfo, this, CSetupSwitches::kRecordInfoId, 0);

    m_pToolTip->AddTool(&m_chkBeepSwitch, L"Beep Switch");
    m_pToolTip->AddTool(&m_btnSave, L"Save All Info");
    m_pToolTip->AddTool(&m_btnLoad, L"Load Info what you saved");
    m_pToolTip->AddTool(&m_chkAutoSetting, L"Auto Login And Load Info");
    m_pToolTip->AddTool(&m_chkRecordInfo, L"Recond HWM info.");
}

void CBeepPage::DrawPage()
{
    Gdiplus::Graphics* g = g_pGraphics;
    // Without a pass surface nothing is drawn, not even what Cpage::DrawPage adds.
    if (!g)
        return;
    DrawPicture(*g, m_pImages[kIconSlot], 42, 115);
    DrawPicture(*g, g_pImgSeparator, 77, 145);
    // Called after the icon and separator, so whatever the base draws lands over them.
    Cpage::DrawPage();
}

LRESULT CBeepPage::OnCheckChanged(WPARAM nID, LPARAM nState) { return m_pSwitches->OnCheckChanged(nID, nState); }
void CBeepPage::SaveSettings() { m_pSwitches->SaveSettings(); }
void CBeepPage::LoadSettings() { m_pSwitches->LoadSettings(); }
void CBeepPage::StartPolling() { m_pSwitches->StartPolling(); }

void CBeepPage::OnTimer(UINT_PTR id)
{
    // Every id still reaches CDialog::OnTimer; only the ids the switches want signal m_hTickEvent.
    if (m_pSwitches->TickWanted(id))
        ::SetEvent(m_hTickEvent);
    CDialog::OnTimer(id);
}

LRESULT CBeepPage::OnSyncBeepTimer(WPARAM, LPARAM)
{
    SetPollTimer(m_pSwitches->BeepTimerPeriod());
    return 0;
}

void CBeepPage::OnBnClickedSave()
{
    if (HWND main = CWinApp::GetMainHwnd())
        ::SendMessageW(main, WM_SAVE_SETTINGS, 0, 0);
}

void CBeepPage::OnBnClickedLoad()
{
    if (HWND main = CWinApp::GetMainHwnd())
        ::SendMessageW(main, WM_LOAD_SETTINGS, 0, 0);
}

void CBeepPage::OnClose()
{
    // The Beep Switch's timer belongs to this window: it ends before the window does.
    StopPollTimer();
    Cpage::OnClose();
}

DWORD WINAPI BeepThreadProc(LPVOID param)
{
    CBeepPage* page = static_cast<CBeepPage*>(param);
    // A beep asks for no frame.
    return page->RunWorker([page] {
        // Runs on the worker thread, not the page's.
        page->m_pSwitches->Tick();
        return false;
    });
}
