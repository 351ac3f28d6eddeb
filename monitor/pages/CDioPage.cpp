#include "CDioPage.h"

#include <cwchar>

#include "CSkinCache.h"
#include "LoadPngResource.h"
#include "ProgramPaths.h"
#include "RenderState.h"
#include "SkinControl.h"
#include "StatusText.h"

namespace {

const Gdiplus::ARGB kTextColour = 0xFF009FB9;

// PNG 174 to 180 go into the picture slots kInputTitle to kToggleOn.
const UINT kFirstPicture = 174;

// Room of a row caption, 20-pixel bold text.
const int kCaptionWidth = 160;
const int kCaptionHeight = 26;

}  // namespace

// The page's boxes, lock and reactions as the digital lines see them.
class CDioPage::Host : public CDioPinsHost {
public:
    explicit Host(CDioPage& page) : m_page(page) {}

    void SetPinCheck(int entry, int checked) override
    {
        if (CMyCheckBox* box = m_page.m_pPins[entry])
            box->SetCheck(checked);
    }
    unsigned PollTimerSets() override { return m_page.PollTimerSets(); }
    void OnConnectionLost(unsigned setsBefore) override { m_page.TellConnectionLost(setsBefore); }
    void RequestRedraw() override { RequestLayerPaint(); }
    bool IsStopping() override { return m_page.StopRequested() != FALSE; }
    std::unique_lock<std::mutex> LockRecords() override { return m_page.LockRecords(); }

private:
    CDioPage& m_page;
};

BEGIN_MESSAGE_MAP(CDioPage, Cpage)
    ON_WM_TIMER()
END_MESSAGE_MAP()

CDioPage::CDioPage()
    : m_pHost(new Host(*this)),
      m_pLines(new CDioPins(WMIACCESS::g_WmiMethod, g_szStatus, g_szIniPath, m_value, *m_pHost))
{
}

CDioPage::~CDioPage()
{
    for (CMyCheckBox*& box : m_pPins) {
        delete box;
        box = nullptr;
    }
}

int CDioPage::Detect(int) { return m_pLines->Detect(); }
void CDioPage::StartPolling() { SetPollTimer(kPollPeriod); }
void CDioPage::Poll() { m_pLines->Poll(); }
uint32_t CDioPage::TakeShownChange() { return m_pLines->TakeShownChange(); }
LRESULT CDioPage::OnCheckChanged(WPARAM nID, LPARAM nState) { return m_pLines->OnCheckChanged(nID, nState); }
void CDioPage::SaveSettings() { m_pLines->SaveSettings(); }
void CDioPage::LoadSettings() { m_pLines->LoadSettings(); }

BOOL CDioPage::OnInitDialog()
{
    Cpage::OnInitDialog();
    for (int slot = kInputTitle; slot <= kToggleOn; ++slot)
        LoadPngResource(::GetModuleHandleW(nullptr), kFirstPicture + slot - kInputTitle, &m_pImages[slot]);
    m_toggleSize = PictureSize(m_pImages[kToggleOff], 22, 22);
    m_lampSize = PictureSize(m_pImages[kLampOn], 22, 22);
    CreatePins();
    Poll();
    // The boxes show the first read at once; from then on every pass sets them.
    m_pLines->ApplyPins(m_pLines->GetView());
    StartPolling();
    StartWorker(DioThreadProc);
    return TRUE;
}

void CDioPage::CreatePins()
{
    for (const CDioPins::PinBox& pin : m_pLines->CreatePins(PictureSize(m_pImages[kToggleOff], 22, 22))) {
        CMyCheckBox* box = new CMyCheckBox;
        m_pPins[pin.entry] = box;
        box->SetPictures(m_pImages[kToggleOff], m_pImages[kToggleOn], m_pImages[kToggleOff], m_pImages[kToggleOn]);
        // An input line is read-only: a click reports its unchanged state.
        box->Create(L"", pin.input ? WS_VISIBLE | WS_GROUP : WS_VISIBLE, pin.rect, this, pin.id, 0);
    }
}

void CDioPage::DrawPage()
{
    Gdiplus::Graphics* g = g_pGraphics;
    if (!g)
        return;
    // One copy of the pin word for the boxes and the lamps of this pass. The boxes are set here,
    // on the page's own thread, before they draw themselves after the page.
    const CDioPins::View view = m_pLines->GetView();
    m_pLines->ApplyPins(view);

    DrawPicture(*g, m_pImages[kInputTitle], 42, 102);
    DrawPicture(*g, m_pImages[kOutputTitle], 34, 266);
    DrawPicture(*g, m_pImages[kPanel], 44, 137);
    DrawPicture(*g, m_pImages[kPanel], 44, 303);

    const SIZE toggle = PictureSize(m_pImages[kToggleOff], 22, 22);
    const Gdiplus::Font* font = CSkinCache::Font(L"Arial", 20, Gdiplus::FontStyleBold);
    const Gdiplus::SolidBrush* brush = CSkinCache::Brush(kTextColour);
    const Gdiplus::StringFormat* centred = CSkinCache::Format(Gdiplus::StringAlignmentCenter, Gdiplus::StringAlignmentNear, 0);
    const int counts[2] = {view.inputs, view.outputs};
    for (int row = 0; row < 2; ++row) {
        const int count = counts[row];
        if (count <= 0)
            continue;
        m_pLines->SetSlotWidth(CDioPins::RowSlotWidth(count));
        const int first = row == 0 ? 0 : view.inputs;
        for (int k = 0; k < count; ++k) {
            const CDioPins::PinPlace place = CDioPins::Place(row == 1, count, k, toggle);
            wchar_t number[8];
            std::swprintf(number, 8, L"%2d", k + 1);
            const Gdiplus::RectF box(static_cast<Gdiplus::REAL>(place.number.left),
                                     static_cast<Gdiplus::REAL>(place.number.top),
                                     static_cast<Gdiplus::REAL>(place.number.right - place.number.left),
                                     static_cast<Gdiplus::REAL>(place.number.bottom - place.number.top));
            if (InDirtyRect(place.number))
                DrawBoxedString(g, number, font, box, centred, brush);
            const bool on = ((view.pinState >> (first + k)) & 1) != 0;
            DrawPicture(*g, m_pImages[on ? kLampOn : kLampOff], place.lamp.x, place.lamp.y);
        }
    }

    // Both captions start where the input title icon ends.
    const Gdiplus::REAL captionX = 42.0f + static_cast<Gdiplus::REAL>(PictureSize(m_pImages[kInputTitle], 43, 27).cx);
    const int left = static_cast<int>(captionX);
    if (InDirtyRect(left, 102, left + kCaptionWidth, 102 + kCaptionHeight))
        g->DrawString(L"Input Pin", -1, font, Gdiplus::PointF(captionX, 102.0f), brush);
    if (InDirtyRect(left, 266, left + kCaptionWidth, 266 + kCaptionHeight))
        g->DrawString(L"Output Pin", -1, font, Gdiplus::PointF(captionX, 266.0f), brush);
}

DWORD WINAPI DioThreadProc(LPVOID param)
{
    CDioPage* page = static_cast<CDioPage*>(param);
    return page->RunWorker([page] {
        page->Poll();
        // A change while the page is hidden is shown by the first tick after it shows again;
        // only the boxes and lamps of the lines that changed are composed again.
        if (!page->PageVisible())
            return false;
        const uint32_t changed = page->TakeShownChange();
        if (changed == 0)
            return false;
        const RECT part = page->ShownPart(changed);
        if (::IsRectEmpty(&part))
            return false;
        page->SetRepaintPart(part);
        return true;
    });
}
