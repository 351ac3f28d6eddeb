/*
 * Reads the local processor's identification once, into record 0, through CCpuProbe, and draws it
 * on every pass in a fixed layout. Drawing goes through Painter, which each pass builds anew with
 * its fonts and brushes. Detect turns the page down at once under remote management. Otherwise it
 * puts together the CPUID leaf 0 vendor text and accepts it only when it ends in "Intel".
 * OnInitDialog loads the selector pictures and gathers the record before it creates the one
 * selector button. The caption drawn is m_szCpuCaptions[m_nCpuSel], on the selection box picture.
 */
#include "CCpuPage.h"

#include <cstring>
#include <cwchar>

#include "LoadPngResource.h"
#include "RenderState.h"
#include "SharedPictures.h"
#include "SkinControl.h"
#include "WmiMethod.h"

// Indexed [row][column] by Painter::Label; entries a row does not list are zero-filled and so read
// as empty strings.
const wchar_t g_szCpuLabels[10][3][20] = {
    {L"Processor"},
    {L"Name"},
    {L"Specification"},
    {L"Family", L"Model", L"Stepping"},
    {L"Ext. Family", L"Ext. Model"},
    {L"Instructions"},
    {L"Cache"},
    {L"L1 Data", L"Level2"},
    {L"L1 Inst.", L"Level3"},
    {L"Selection", L"Cores", L"Threads"},
};

namespace {

// Only slots 2, 5 and 6 are loaded by this page.
const int kSelectionBoxSlot = 2;
const int kSelectorSlot = 5;
const int kSelectorHoverSlot = 6;
const DWORD kSelectorCaption = 0xFFA18812;   // stored form of ARGB 0xFF1288A1
// The labels are partly see-through (alpha 0xC8), while values and headers are opaque.
const Gdiplus::ARGB kLabelColour = 0xC8009FB9;
const Gdiplus::ARGB kValueColour = 0xFF1E90FF;
const Gdiplus::ARGB kHeaderColour = 0xFF00868B;

// Each choice sets the horizontal and the vertical alignment to the same GDI+ value.
enum Align { kCentred, kRightBottom, kLeftTop };

// The fonts, brushes and layouts of one drawing.
class Painter {
public:
    // Sizes are in pixels, so the text does not change with the surface's DPI.
    explicit Painter(Gdiplus::Graphics& g)
        : m_g(g),
          m_family(L"Arial"),
          m_small(&m_family, 11, Gdiplus::FontStyleBold, Gdiplus::UnitPixel),
          m_header(&m_family, 12, Gdiplus::FontStyleBold, Gdiplus::UnitPixel),
          m_label(Gdiplus::Color(kLabelColour)),
          m_value(Gdiplus::Color(kValueColour)),
          m_headerBrush(Gdiplus::Color(kHeaderColour)) {}

    // A missing picture is skipped; a present one is scaled to w x h whatever its own size.
    void Picture(Gdiplus::Image* image, int x, int y, int w, int h) {
        if (image) m_g.DrawImage(image, x, y, w, h);
    }
    // The box is 80 wide and aligned right, so a label ends at x + 80: Label(1, 0, 60, 120) ends
    // at 140, where its value box begins.
    void Label(int row, int col, float x, float y) {
        Text(g_szCpuLabels[row][col], m_small, m_label, Gdiplus::RectF(x, y, 80, 25), kRightBottom);
    }
    void Value(const wchar_t* text, const Gdiplus::RectF& box, Align align) {
        Text(text, m_small, m_value, box, align);
    }
    void Header(const wchar_t* text, const Gdiplus::RectF& box) {
        Text(text, m_header, m_headerBrush, box, kCentred);
    }
    // Drawn from a point, not in a box: neither aligned nor cut.
    void HeaderAt(const wchar_t* text, float x, float y) {
        m_g.DrawString(text, -1, &m_header, Gdiplus::PointF(x, y), &m_headerBrush);
    }
    void ValueAt(const wchar_t* text, float x, float y) {
        m_g.DrawString(text, -1, &m_small, Gdiplus::PointF(x, y), &m_value);
    }

private:
    // A fresh StringFormat each call; DrawBoxedString then cuts the text at the box.
    void Text(const wchar_t* text, const Gdiplus::Font& font, const Gdiplus::Brush& brush,
              const Gdiplus::RectF& box, Align align) {
        Gdiplus::StringFormat format;
        switch (align) {
        case kCentred:
            format.SetAlignment(Gdiplus::StringAlignmentCenter);
            format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
            break;
        case kRightBottom:
            format.SetAlignment(Gdiplus::StringAlignmentFar);
            format.SetLineAlignment(Gdiplus::StringAlignmentFar);
            break;
        case kLeftTop:
            format.SetAlignment(Gdiplus::StringAlignmentNear);
            format.SetLineAlignment(Gdiplus::StringAlignmentNear);
            break;
        }
        DrawBoxedString(&m_g, text, &font, box, &format, &brush);
    }

    Gdiplus::Graphics& m_g;
    Gdiplus::FontFamily m_family;
    Gdiplus::Font m_small;
    Gdiplus::Font m_header;
    Gdiplus::SolidBrush m_label;
    Gdiplus::SolidBrush m_value;
    Gdiplus::SolidBrush m_headerBrush;
};

}  // namespace

CCpuPage::CCpuPage() {
    // Unused captions stay empty strings, and each caption keeps a zero in its last element.
    memset(m_szCpuCaptions, 0, sizeof m_szCpuCaptions);
}

CCpuPage::~CCpuPage() {
    // The page allocates its buttons with new and owns them.
    for (CMyButton*& button : m_pCpuButtons) {
        delete button;
        button = nullptr;
    }
    if (m_hWnd) DestroyWindow();
}

// The text is EBX, EDX, then ECX, four bytes each; `vendor` needs 13 bytes for the terminator.
void CCpuPage::VendorText(char vendor[13]) {
    CCpuProbe probe;
    const CCpuProbe::Registers r = probe.Cpuid(0, 0);
    memcpy(vendor, &r.ebx, 4);
    memcpy(vendor + 4, &r.edx, 4);
    memcpy(vendor + 8, &r.ecx, 4);
    vendor[12] = '\0';
}

int CCpuPage::DetectVendor(const char* vendor) {
    const size_t n = strlen(vendor);
    // Only the last five characters count: "abcIntel" (length 8) compares from offset 3 and gives
    // 0. A text shorter than five characters gives 1.
    return n >= 5 && strcmp(vendor + n - 5, "Intel") == 0 ? 0 : 1;
}

int CCpuPage::Detect(int) {
    // CPUID would describe this machine, not the managed one, so a remote connection never gets
    // the page; nIndex is unused.
    if (WMIACCESS::g_WmiMethod.IsRemote()) return 1;
    char vendor[13];
    VendorText(vendor);
    return DetectVendor(vendor);
}

void CCpuPage::GatherCpuInfo() {
    CCpuProbe probe;
    // Only record 0 is filled; records 1 to 3 stay as CpuInfo constructs them.
    m_cpu[0].Gather(probe);
}

BOOL CCpuPage::OnInitDialog() {
    Cpage::OnInitDialog();
    const HMODULE module = ::GetModuleHandleW(nullptr);
    LoadPngResource(module, 182, &m_pImages[kSelectionBoxSlot]);
    LoadPngResource(module, 194, &m_pImages[kSelectorSlot]);
    LoadPngResource(module, 195, &m_pImages[kSelectorHoverSlot]);
    GatherCpuInfo();
    // A count of 259 of 260 leaves the constructor's final zero in place, even if the text were
    // cut.
    _snwprintf(m_szCpuCaptions[0], 259, L"Processor #%d", 1);

    // The selector of processor 1: created hidden, nothing shows it.
    Gdiplus::Image* normal = m_pImages[kSelectorSlot];
    const int width = normal ? static_cast<int>(normal->GetWidth()) : 73;
    // Without the selector picture the button takes 73 x 20.
    const int height = normal ? static_cast<int>(normal->GetHeight()) : 20;
    CMyButton* button = new CMyButton;
    m_pCpuButtons[0] = button;
    button->m_strFontName = L"Arial";
    button->m_fFontSize = 12;
    button->m_crNormal = kSelectorCaption;
    button->m_crHover = kSelectorCaption;
    button->m_crCurrent = kSelectorCaption;
    button->m_pImgNormal = normal;
    button->m_pImgCurrent = normal;
    button->m_pImgHover = m_pImages[kSelectorHoverSlot];
    // The bottom edge is at 315 and the button is 10 wider than its picture: at 73 x 20, (130,
    // 295)-(213, 315).
    const RECT r = {130, 315 - height, 130 + 10 + width, 315};
    button->Create(m_szCpuCaptions[0], 0, r, this, kSelectorId, 0, 0, 1);
    return TRUE;
}

void CCpuPage::DrawPage() {
    Gdiplus::Graphics* g = g_pGraphics;
    if (!g) return;
    // m_nCpuSel indexes both m_cpu (4 records) and m_szCpuCaptions (5), so it must stay below 4.
    const CpuInfo& cpu = m_cpu[m_nCpuSel];
    {
        // The block ends the Painter's fonts and brushes before Cpage::DrawPage draws.
        Painter p(*g);
        Gdiplus::Image* separator = g_pImgSeparator;
        p.Picture(separator, 50, 110, 20, 8);
        p.Header(g_szCpuLabels[0][0], Gdiplus::RectF(70, 100, 70, 25));
        p.Picture(separator, 135, 110, 370, 8);
        p.Label(1, 0, 60, 120);
        p.Value(cpu.szName, Gdiplus::RectF(140, 125, 150, 25), kCentred);
        p.Label(2, 0, 60, 145);
        p.Value(cpu.szBrand, Gdiplus::RectF(140, 150, 300, 25), kCentred);
        p.Picture(separator, 60, 180, 420, 3);
        p.Label(3, 0, 60, 185);
        p.Value(cpu.szFamily, Gdiplus::RectF(140, 190, 60, 25), kCentred);
        p.Label(3, 1, 200, 185);
        p.Value(cpu.szModel, Gdiplus::RectF(280, 190, 60, 25), kCentred);
        p.Label(3, 2, 340, 185);
        p.Value(cpu.szStepping, Gdiplus::RectF(420, 190, 60, 25), kCentred);
        p.Label(4, 0, 60, 210);
        p.Value(cpu.szExtFamily, Gdiplus::RectF(140, 215, 60, 25), kCentred);
        p.Label(4, 1, 200, 210);
        p.Value(cpu.szExtModel, Gdiplus::RectF(280, 215, 60, 25), kCentred);
        p.Picture(separator, 60, 245, 420, 3);
        p.Label(5, 0, 60, 255);
        p.Value(cpu.szInstructions, Gdiplus::RectF(150, 260, 350, 25), kLeftTop);
        p.Picture(separator, 50, 300, 20, 8);
        p.HeaderAt(g_szCpuLabels[6][0], 70, 295);
        p.Picture(separator, 110, 300, 400, 8);
        // Cache texts by slot, whatever level each describes.
        p.Label(7, 0, 60, 310);
        // L1 Data shows slot 0 and Level2 slot 2; the next row pairs L1 Inst. with slot 1 and
        // Level3 with slot 3.
        p.Value(cpu.szCache[0], Gdiplus::RectF(140, 310, 130, 25), kRightBottom);
        p.Label(7, 1, 240, 310);
        p.Value(cpu.szCache[2], Gdiplus::RectF(320, 310, 130, 25), kRightBottom);
        p.Label(8, 0, 60, 335);
        p.Value(cpu.szCache[1], Gdiplus::RectF(140, 335, 130, 25), kRightBottom);
        p.Label(8, 1, 240, 335);
        p.Value(cpu.szCache[3], Gdiplus::RectF(320, 335, 130, 25), kRightBottom);
        p.Picture(separator, 60, 380, 460, 3);
        p.Label(9, 0, 60, 390);
        p.Label(9, 1, 240, 390);
        p.Value(cpu.szCores, Gdiplus::RectF(320, 395, 20, 25), kCentred);
        p.Label(9, 2, 340, 390);
        p.Value(cpu.szThreads, Gdiplus::RectF(420, 395, 20, 25), kCentred);
        // The caption is drawn next, on top of this picture, 5 pixels inside its corner.
        p.Picture(m_pImages[kSelectionBoxSlot], 140, 395, 110, 25);
        p.ValueAt(m_szCpuCaptions[m_nCpuSel], 145, 400);
    }
    // Runs after the Painter is gone.
    Cpage::DrawPage();
}
