/*
 * Draws and wires the smart fan page around CSmartFans, which holds the logic. The page owns a
 * Host that gives CSmartFans access to the page's edits, radios, fan buttons, "Set" button, thread
 * handle and record lock through the CSmartFanHost interface; the page's handlers only forward to
 * CSmartFans. Initialisation loads pictures, copies fan names, creates controls, then has
 * CSmartFans read the fans and start. "Set" runs on its own thread, which reports each fan it read
 * back to the page through a page message.
 */
#include "CSmartFanPage.h"

#include "LoadPngResource.h"
#include "ProgramPaths.h"
#include "RenderState.h"
#include "SharedPictures.h"
#include "SkinControl.h"
#include "StatusText.h"
#include "WindowMessages.h"
#include "WmiMethod.h"

namespace {

// Picture slots of the page.
const int kIconSlot = 0;
const int kNameBoxSlot = 2;
const int kSetHoverSlot = 3;
const int kSetSlot = 4;
const int kFanButtonSlot = 5;
const int kFanButtonHoverSlot = 6;

const DWORD kSetCaptionColour = 0xFF9F8923;   // stored form: drawn as ARGB 0xFF23899F
const DWORD kFanCaptionColour = 0xFFA18812;   // drawn as ARGB 0xFF1288A1
const Gdiplus::ARGB kTextColour = 0xFF1288A1;
const wchar_t kEditTip[] = L"Only enter numbers";

// Page coordinates.
const int kNameBoxLeft = 418;
const int kNameBoxTop = 88;
const int kEditLeft = 58;
const int kEditPitch = 88;
const int kEditTop = 88;
const int kEditRow2Top = 108;   // plus the edit's height
const int kRadioTop = 294;

// Main-window coordinates.
const int kNameX = 432;
const int kNameY = 174;

}  // namespace

// The page's controls, lock and reactions as the smart fan logic sees them.
class CSmartFanPage::Host : public CSmartFanHost {
public:
    // The page owns its Host, so the reference stays valid for the Host's whole life.
    explicit Host(CSmartFanPage& page) : m_page(page) {}

    std::wstring GetEditText(int k) override
    {
        CMyEDIT* edit = m_page.m_pEdits[k];
        // Before CreateControls an edit slot is null and reads as empty text.
        return edit ? edit->GetText().str() : std::wstring();
    }
    void SetEditText(int k, const std::wstring& text) override
    {
        if (CMyEDIT* edit = m_page.m_pEdits[k])
            edit->SetText(CString(text));
    }
    void ShowEdit(int k, bool show) override { Show(m_page.m_pEdits[k], show); }
    // Reads the box's stored check flag rather than asking the window.
    bool IsRadioChecked(UINT id) override { return Radio(id).m_bChecked != FALSE; }
    void SetRadioCheck(UINT id, bool checked) override { Radio(id).SetCheck(checked ? 1 : 0); }
    void ShowRadio(UINT id, bool show) override { Show(&Radio(id), show); }
    void ShowFanButtons(bool show) override
    {
        for (CMyButton* button : m_page.m_pFanButtons)
            Show(button, show);
    }
    bool StartSetThread() override
    {
        // The page has no polling worker: its thread handle is the latest "Set" thread, so
        // that closing waits for it and never deletes the page under it.
        if (m_page.m_hThread)
            ::CloseHandle(m_page.m_hThread);
        m_page.m_hThread = ::CreateThread(nullptr, 0, SetThreadProc, &m_page, 0, nullptr);
        // False when CreateThread fails, and the page then holds no thread handle.
        return m_page.m_hThread != nullptr;
    }

    void SetSetCaption(const wchar_t* caption) override { m_page.m_btnSet.SetCaption(caption); }
    // The page's kFanReadRequest message is routed by the message map to OnFanReadRequest, so the
    // logic handles the read fan from the page's message handler rather than the worker.
    void ShowFanRead(int fan) override { m_page.SendToPage(kFanReadRequest, static_cast<WPARAM>(fan)); }
    void OnConnectionLost() override
    {
        if (HWND main = CWinApp::GetMainHwnd())
            ::SendMessageW(main, WM_CONNECTION_LOST, 0, 0);
    }
    void RequestRedraw() override { RequestLayerPaint(); }
    bool IsStopping() override { return m_page.StopRequested() != FALSE; }
    std::unique_lock<std::mutex> LockRecords() override { return m_page.LockRecords(); }

private:
    // Any id other than kAutoId selects the Manual box.
    CMyCheckBox& Radio(UINT id) { return id == CSmartFans::kAutoId ? m_page.m_chkAuto : m_page.m_chkManual; }
    static void Show(CWnd* control, bool show)
    {
        // A control not yet created is skipped, so the logic may call this before CreateControls.
        if (control && control->m_hWnd)
            control->ShowWindow(show ? SW_SHOW : SW_HIDE);
    }

    CSmartFanPage& m_page;
};

// The fan buttons' ids form one range, and the handler receives the id of the button clicked.
BEGIN_MESSAGE_MAP(CSmartFanPage, Cpage)
    ON_BN_CLICKED(CSmartFans::kSetId, OnBnClickedSet)
    ON_COMMAND_RANGE(CSmartFans::kFanButtonId, CSmartFans::kFanButtonId + CSmartFans::kMaxFans - 1, OnBnClickedFan)
    ON_WM_LBUTTONDOWN()
    ON_MESSAGE(kFanReadRequest, OnFanReadRequest)
END_MESSAGE_MAP()

CSmartFanPage::CSmartFanPage() : m_pHost(new Host(*this))
{
    const CSmartFans::Environment env{&WMIACCESS::g_WmiMethod, &g_szStatus, g_szIniPath};
    const CSmartFans::Records records{&m_idList, m_value};
    // m_pHost is declared before m_pFans, so the Host exists when CSmartFans receives it and is
    // destroyed after it.
    m_pFans.reset(new CSmartFans(env, records, *m_pHost));
}

CSmartFanPage::~CSmartFanPage()
{
    // Edits and fan buttons were allocated in CreateControls; unused slots are null, which delete
    // accepts.
    for (CMyEDIT*& edit : m_pEdits) {
        delete edit;
        edit = nullptr;
    }
    for (CMyButton*& button : m_pFanButtons) {
        delete button;
        button = nullptr;
    }
}

int CSmartFanPage::Detect(int nIndex) { return m_pFans->Detect(nIndex); }
LRESULT CSmartFanPage::OnCheckChanged(WPARAM nID, LPARAM nState) { return m_pFans->OnCheckChanged(nID, nState); }
void CSmartFanPage::UpdateFields(bool bUserMode) { m_pFans->UpdateFields(bUserMode); }
void CSmartFanPage::SaveSettings() { m_pFans->SaveSettings(); }
void CSmartFanPage::LoadSettings() { m_pFans->LoadSettings(); }
void CSmartFanPage::OnBnClickedSet() { m_pFans->Set(); }
// For example, id kFanButtonId + 2 selects fan 2.
void CSmartFanPage::OnBnClickedFan(UINT id) { m_pFans->SelectFan(static_cast<int>(id - CSmartFans::kFanButtonId)); }

LRESULT CSmartFanPage::OnFanReadRequest(WPARAM fan, LPARAM)
{
    m_pFans->OnFanRead(static_cast<int>(fan));
    return 0;
}

DWORD WINAPI CSmartFanPage::SetThreadProc(LPVOID page)
{
    // The Set work's result becomes the thread's exit code.
    return static_cast<CSmartFanPage*>(page)->m_pFans->RunSetThread();
}

void CSmartFanPage::LoadPicture(int slot, UINT number)
{
    LoadPngResource(::GetModuleHandleW(nullptr), number, &m_pImages[slot]);
}

BOOL CSmartFanPage::OnInitDialog()
{
    Cpage::OnInitDialog();
    LoadPicture(kIconSlot, 181);
    LoadPicture(kNameBoxSlot, 182);
    LoadPicture(kSetHoverSlot, 184);
    LoadPicture(kSetSlot, 183);
    LoadPicture(kFanButtonSlot, 194);
    LoadPicture(kFanButtonHoverSlot, 195);

    for (int i = 0; i < m_pFans->Count(); ++i) {
        const uint16_t* units = m_idList.names[i];
        // Names arrive as 16-bit units and are widened one by one, stopping at a zero; the arrays
        // start zeroed, so a 300-unit name keeps its first 259 and stays terminated.
        for (int k = 0; k < kNameChars - 1 && units[k] != 0; ++k)
            m_szFanNames[i][k] = static_cast<wchar_t>(units[k]);
    }
    // This rectangle is in page coordinates and is what a click must hit to open or close the fan
    // list.
    m_rcNameBox = PictureRect(kNameBoxLeft, kNameBoxTop, m_pImages[kNameBoxSlot], 92, 24);

    // The controls exist before CSmartFans reads the fans and starts, so its Host calls find them.
    CreateControls();
    m_pFans->ReadFans();
    m_pFans->Start();
    return TRUE;
}

void CSmartFanPage::CreateControls()
{
    m_btnSet.SetLook(m_pImages[kSetSlot], m_pImages[kSetHoverSlot], 15, kSetCaptionColour);
    m_btnSet.Create(L"Set", WS_VISIBLE, PictureRect(404, 284, m_pImages[kSetSlot], 109, 40), this, CSmartFans::kSetId,
                    10, 10, 1);

    const struct { CMyCheckBox* radio; const wchar_t* text; int left; int textWidth; UINT id; } radios[] = {
        {&m_chkAuto, L"Auto", 61, 42, CSmartFans::kAutoId},
        {&m_chkManual, L"Manual", 161, 60, CSmartFans::kManualId},
    };
    for (const auto& r : radios) {
        r.radio->UseSharedPictures();
        RECT rect = PictureRect(r.left, kRadioTop, g_pImgUnchecked, 24, 24);
        // The clickable width takes in the caption: Auto's picture rectangle grows by 42 pixels.
        rect.right += r.textWidth;
        // The radio bit: the box does not toggle itself, the page decides.
        r.radio->Create(r.text, WS_VISIBLE | BS_RADIOBUTTON, rect, this, r.id, 0);
    }

    const SIZE edit = PictureSize(g_pImgEditBox, 81, 26);
    for (int k = 0; k < CSmartFans::kEditCount; ++k) {
        CMyEDIT* e = new CMyEDIT;
        m_pEdits[k] = e;
        e->m_pImgBackground = g_pImgEditBox;
        e->m_strFontName = L"Arial";
        e->m_fFontSize = 18;
        e->m_crText = 0xFF000000;
        // Edits 0 to 3 form the top row and 4 to 7 the second: edit 5 sits at x 58 + 88 = 146, at
        // y 108 plus the edit height.
        const int top = k < 4 ? kEditTop : kEditRow2Top + edit.cy;
        e->Create(WS_VISIBLE | ES_NUMBER, PictureRect(kEditLeft + kEditPitch * (k % 4), top, g_pImgEditBox, 81, 26),
                  this, CSmartFans::kEditId + k, 1);
        // Every edit carries the same tooltip text.
        m_pToolTip->AddTool(e, kEditTip);
    }

    // The fan list below the name box, created hidden; neighbours overlap by one pixel.
    const SIZE fan = PictureSize(m_pImages[kFanButtonSlot], 73, 20);
    // Each button is pitch + 1 tall: with a 20-pixel picture the pitch is 24, and button 1 starts
    // 24 below the name box while the height of 25 overlaps it.
    const int pitch = fan.cy + 4;
    for (int i = 0; i < m_pFans->Count(); ++i) {
        CMyButton* b = new CMyButton;
        m_pFanButtons[i] = b;
        b->SetLook(m_pImages[kFanButtonSlot], m_pImages[kFanButtonHoverSlot], 12, kFanCaptionColour);
        const int top = m_rcNameBox.bottom + pitch * i;
        // Without WS_VISIBLE the list starts hidden; ShowFanButtons shows and hides it.
        b->Create(m_szFanNames[i], 0, RECT{kNameBoxLeft, top, kNameBoxLeft + fan.cx, top + pitch + 1}, this,
                  CSmartFans::kFanButtonId + i, 0, 0, 1);
    }
}

void CSmartFanPage::OnLButtonDown(UINT flags, CPoint point)
{
    const POINT at = point;
    if (::PtInRect(&m_rcNameBox, at))
        m_pFans->ToggleFanList();
    Cpage::OnLButtonDown(flags, point);
}

void CSmartFanPage::DrawPage()
{
    Gdiplus::Graphics* g = g_pGraphics;
    if (!g)
        return;
    DrawPicture(*g, g_pImgSeparator, 77, 145);
    DrawPicture(*g, m_pImages[kNameBoxSlot], kNameX, kNameY);

    Gdiplus::FontFamily family(L"Arial");
    Gdiplus::Font font(&family, 15, Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
    Gdiplus::SolidBrush brush{Gdiplus::Color(kTextColour)};
    const int sel = m_pFans->m_nSel;
    // The selected fan's name is drawn at the name box's main-window position, over its picture.
    g->DrawString(m_szFanNames[sel], -1, &font, Gdiplus::PointF(kNameX, kNameY), &brush);
    // The labels come from CSmartFans and follow the mode it is in.
    for (const CSmartFans::Label& label : m_pFans->Labels())
        g->DrawString(label.text, -1, &font, Gdiplus::PointF(label.x, label.y), &brush);
    Cpage::DrawPage();
}
