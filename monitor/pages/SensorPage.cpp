/*
 * Shows the sensor rows of a temperature or fan page and keeps their edit and check-box controls,
 * while the window-free CSensorRows does the polling, the limit tests, the settings and the log.
 * The page owns a Host adapter through which CSensorRows reaches the controls, the poll timer, the
 * stop flag and the record lock. The constructor points CSensorRows at the page's own records.
 * StartUp must run in this order: object list, controls, optional first poll, start-up limits,
 * poll timer, worker. The worker polls and works out which row texts changed, and DrawHeaders and
 * DrawRows draw only inside the dirty rectangle.
 */
#include "SensorPage.h"

#include "CSkinCache.h"
#include "LoadPngResource.h"
#include "PageState.h"
#include "ProgramPaths.h"
#include "RenderState.h"
#include "SharedPictures.h"
#include "SkinControl.h"

namespace {

const Gdiplus::ARGB kTextColour = 0xFF009FB9;
const Gdiplus::ARGB kAlarmColour = 0xFFFF0000;
const wchar_t kEditTip[] = L"Only enter numbers";

// Page coordinates of the row controls.
const int kRowTop = 101;
const int kRowPitch = 51;
const int kHighEditLeft = 265;
const int kLowEditLeft = 357;
const int kAlertLeft = 472;

// Main-window coordinates of a row's name and value texts.
const int kNameLeft = 100;
const int kValueLeft = 210;
const int kRowTextHeight = 20;
const int kRowTextWidth = 105;
int RowTextTop(int row) { return 188 + 52 * row; }

}  // namespace

// The page's controls, lock and reactions as the sensor rows see them.
class CSensorPage::Host : public CSensorRowsHost {
public:
    // Holds a reference to the page that owns it through m_pHost, so it never outlives the page.
    explicit Host(CSensorPage& page) : m_page(page) {}

    std::wstring GetLimitText(int row, bool high) override
    {
        // Slots beyond Count() were never given a control and stay null, so such a row reads as an
        // empty string.
        CMyEDIT* edit = Edit(row, high);
        return edit ? edit->GetText().str() : std::wstring();
    }
    void SetLimitText(int row, bool high, const std::wstring& text) override
    {
        if (CMyEDIT* edit = Edit(row, high))
            edit->SetText(CString(text));
    }
    int GetAlertState(int row) override
    {
        // A missing box reads as unchecked (0).
        CMyCheckBox* box = m_page.m_pAlertChecks[row];
        return box ? box->m_bChecked : 0;
    }
    void SetAlertState(int row, int state) override
    {
        if (CMyCheckBox* box = m_page.m_pAlertChecks[row])
            box->SetCheck(state);
    }
    unsigned PollTimerSets() override { return m_page.PollTimerSets(); }
    void OnConnectionLost(unsigned setsBefore) override { m_page.TellConnectionLost(setsBefore); }
    void RequestRedraw() override { RequestLayerPaint(); }
    // Turns the page's BOOL into a bool by comparing with FALSE.
    bool IsStopping() override { return m_page.StopRequested() != FALSE; }
    std::unique_lock<std::mutex> LockRecords() override { return m_page.LockRecords(); }

private:
    // Chooses the high or low array first and then indexes it, so row must be below
    // CSensorRows::kMaxRows.
    CMyEDIT* Edit(int row, bool high) const { return (high ? m_page.m_pHighEdits : m_page.m_pLowEdits)[row]; }

    CSensorPage& m_page;
};

BEGIN_MESSAGE_MAP(CSensorPage, Cpage)
    ON_WM_TIMER()
END_MESSAGE_MAP()

CSensorPage::CSensorPage(const SensorKind& kind, CStatusText& alarmText)
    : m_pHost(new Host(*this))
{
    // GetCurrentTime is a macro of the platform headers: only its call form names the member.
    const SensorEnvironment env{&WMIACCESS::g_WmiMethod, &g_szStatus, &alarmText, &g_nAlarmFlags,
                                &g_bLogEnabled, g_szExeDir, g_szIniPath, [] { return CTime::GetCurrentTime(); }};
    // Every pointer here aims at the page's own members, so CSensorRows reads and writes the
    // page's list, info, values and masks in place.
    const CSensorRows::Records records{&m_idList, m_info, m_value, &m_nAbnormal, &m_nAlertMask};
    // m_pHost is declared before m_pRows, so the rows, which hold a reference to the host, are
    // destroyed first.
    m_pRows.reset(new CSensorRows(kind, env, records, *m_pHost));
}

// Walks all kMaxRows slots rather than Count(), because unused slots are null and deleting null
// does nothing.
CSensorPage::~CSensorPage()
{
    for (int i = 0; i < CSensorRows::kMaxRows; ++i) {
        delete m_pAlertChecks[i];
        delete m_pHighEdits[i];
        delete m_pLowEdits[i];
    }
}

LRESULT CSensorPage::OnCheckChanged(WPARAM nID, LPARAM nState) { return m_pRows->OnCheckChanged(nID, nState); }
LRESULT CSensorPage::OnEditChanged(WPARAM nID, LPARAM lParam) { return m_pRows->OnEditChanged(nID, lParam); }
void CSensorPage::SaveSettings() { m_pRows->SaveSettings(); }
void CSensorPage::LoadSettings() { m_pRows->LoadSettings(); }
int CSensorPage::Detect(int nIndex) { return m_pRows->Detect(nIndex); }
// Runs the poll timer every kPollPeriod, which is 5000 ms.
void CSensorPage::StartPolling() { SetPollTimer(kPollPeriod); }
void CSensorPage::Poll() { m_pRows->Poll(); }
void CSensorPage::WriteLog() { m_pRows->WriteLog(); }

int CSensorPage::CreateItemControls()
{
    // Both sizes are read once, so every row's controls share the same size.
    const SIZE edit = PictureSize(g_pImgEditBox, 81, 26);
    const SIZE box = PictureSize(g_pImgUnchecked, 24, 24);
    for (int i = 0; i < m_pRows->Count(); ++i) {
        // Row 2, for example, sits at 101 + 51 * 2 = 203.
        const int top = kRowTop + kRowPitch * i;
        CMyEDIT** edits[] = {&m_pHighEdits[i], &m_pLowEdits[i]};
        const int lefts[] = {kHighEditLeft, kLowEditLeft};
        // High and low ids interleave: row 2 gets 1019 and 1020, and OnEditChanged recovers the
        // row and the side from the offset.
        const UINT ids[] = {CSensorRows::kHighEditId + 2 * i, CSensorRows::kLowEditId + 2 * i};
        for (int k = 0; k < 2; ++k) {
            CMyEDIT* e = new CMyEDIT;
            *edits[k] = e;
            e->m_pImgBackground = g_pImgEditBox;
            e->m_strFontName = L"Arial";
            e->m_fFontSize = 18;
            const RECT r = {lefts[k], top, lefts[k] + edit.cx, top + edit.cy};
            // ES_NUMBER keeps the edit to digits, and the tooltip states the same rule.
            e->Create(WS_VISIBLE | ES_NUMBER, r, this, ids[k], 1);
            m_pToolTip->AddTool(e, kEditTip);
        }

        CMyCheckBox* c = new CMyCheckBox;
        m_pAlertChecks[i] = c;
        c->UseSharedPictures();
        const RECT r = {kAlertLeft, top, kAlertLeft + box.cx, top + box.cy};
        // Row i's box gets id 1500 + i, which CSensorRows::OnCheckChanged maps back to the row.
        c->Create(L"", WS_VISIBLE, r, this, CSensorRows::kAlertId + i, 0);
    }
    return 0;
}

void CSensorPage::LoadPicture(int slot, UINT number)
{
    // A null module name gives the executable's own handle, so the PNG comes from the program's
    // resources; slot must index m_pImages.
    LoadPngResource(::GetModuleHandleW(nullptr), number, &m_pImages[slot]);
}

BOOL CSensorPage::StartUp(bool pollFirst, LPTHREAD_START_ROUTINE proc)
{
    // The list comes first because Count() decides how many controls are made, and the controls
    // must exist before ReadStartupLimits writes their texts.
    m_pRows->ReadObjectList();
    CreateItemControls();
    if (m_pRows->Count() > 0) {
        if (pollFirst)
            Poll();
        m_pRows->ReadStartupLimits();
        // With no rows there are no limits and no poll timer, but the worker still starts.
        StartPolling();
    }
    StartWorker(proc);
    return TRUE;
}

DWORD CSensorPage::WorkerLoop(LPVOID param)
{
    // The thread argument must be the page itself.
    CSensorPage* page = static_cast<CSensorPage*>(param);
    return page->RunWorker([page] {
        // A frame only when what the page or the title shows has changed (an idle board costs
        // no composition), and only over the texts of the rows that changed.
        const std::vector<CSensorRows::RowView> before = page->m_pRows->View();
        // The status is taken before the poll so that an offline message or a Clear made during it
        // still earns a frame.
        const std::wstring status = g_szStatus.Get();
        page->Poll();
        const std::vector<CSensorRows::RowView> after = page->m_pRows->View();
        // A change in the row count gets a full frame, since no part rectangle is set.
        if (after.size() != before.size())
            return true;
        RECT part = {0, 0, 0, 0};
        for (size_t i = 0; i < after.size(); ++i) {
            if (after[i] == before[i])
                continue;
            // A new name or colour redraws both texts; a new reading only the value.
            const bool both = after[i].name != before[i].name || after[i].alarm != before[i].alarm;
            const int top = RowTextTop(static_cast<int>(i));
            // A new reading in row 1 adds {210, 240, 315, 260}, and a new name adds {100, 240,
            // 315, 260}.
            const RECT texts = {both ? kNameLeft : kValueLeft, top, kValueLeft + kRowTextWidth, top + kRowTextHeight};
            ::UnionRect(&part, &part, &texts);
        }
        // If no row changed, a frame is drawn only when the status text differs.
        if (::IsRectEmpty(&part))
            return g_szStatus.Get() != status;
        page->SetRepaintPart(part);
        return true;
    });
}

void CSensorPage::DrawHeaders(Gdiplus::Graphics& g)
{
    const wchar_t* headers[] = {m_pRows->Kind().valueHeader, L"High Limit", L"Low Limit", L"Alert"};
    const Gdiplus::Font* font = CSkinCache::Font(L"Arial", 12, Gdiplus::FontStyleBold);
    const Gdiplus::SolidBrush* brush = CSkinCache::Brush(kTextColour);
    for (int k = 0; k < 4; ++k) {
        // The four headers start at x = 202, 292, 382 and 472, and each is 90 wide.
        if (InDirtyRect(202 + 90 * k, 145, 292 + 90 * k, 165))
            g.DrawString(headers[k], -1, font, Gdiplus::PointF(202.0f + 90.0f * k, 145.0f), brush);
    }
}

void CSensorPage::DrawRows(Gdiplus::Graphics& g, float textWidth)
{
    // Copied under the record lock, drawn outside it.
    const std::vector<CSensorRows::RowView> rows = m_pRows->View();
    const Gdiplus::Font* font = CSkinCache::Font(L"Arial", 18, Gdiplus::FontStyleBold);
    const Gdiplus::StringFormat* format = CSkinCache::Format(Gdiplus::StringAlignmentNear, Gdiplus::StringAlignmentNear, 0);
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const CSensorRows::RowView& row = rows[static_cast<size_t>(i)];
        const Gdiplus::Brush* brush = CSkinCache::Brush(row.alarm ? kAlarmColour : kTextColour);
        DrawPicture(g, g_pImgSeparator, 51, 170 + 50 * i);
        DrawRowIcon(g, i, row);
        const float y = 188.0f + 52.0f * i;
        const int width = static_cast<int>(textWidth);
        // Each text is drawn only where its box meets the dirty rectangle, so a part frame from
        // WorkerLoop redraws only the changed texts.
        if (InDirtyRect(kNameLeft, RowTextTop(i), kNameLeft + width, RowTextTop(i) + kRowTextHeight))
            DrawBoxedString(&g, row.name.c_str(), font, Gdiplus::RectF(100.0f, y, textWidth, 20.0f), format, brush);
        if (InDirtyRect(kValueLeft, RowTextTop(i), kValueLeft + width, RowTextTop(i) + kRowTextHeight))
            DrawBoxedString(&g, row.value.c_str(), font, Gdiplus::RectF(210.0f, y, textWidth, 20.0f), format, brush);
    }
}
