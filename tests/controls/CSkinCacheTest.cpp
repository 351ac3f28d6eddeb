/*
 * Tests the process-wide cache of GDI+ fonts, brushes and string formats. A lookup with the same
 * arguments gives back the same object, different arguments give another, and Release empties the
 * cache, after which lookups build working objects again. The second test lays a button, a check
 * box and an edit out together. It then shows that further compositions of the same looks add
 * nothing, and a new hover colour adds at most one object.
 */
#include "CSkinCache.h"

#include "CMyButton.h"
#include "CMyCheckBox.h"
#include "CMyEDIT.h"
#include "ControlsFixture.h"

namespace {

TEST(SkinCache, OneObjectPerLook) {
    // The cache outlives each test, so it is emptied first to start the count from nothing.
    CSkinCache::Release();
    // Font identity depends on the family, size and style, as the three comparisons after it show.
    const Gdiplus::Font* bold = CSkinCache::Font(L"Arial", 12, Gdiplus::FontStyleBold);
    EXPECT_EQ(bold, CSkinCache::Font(L"Arial", 12, Gdiplus::FontStyleBold));
    EXPECT_NE(bold, CSkinCache::Font(L"Arial", 12, Gdiplus::FontStyleRegular));
    EXPECT_NE(bold, CSkinCache::Font(L"Arial", 18, Gdiplus::FontStyleBold));
    EXPECT_EQ(Gdiplus::Ok, bold->GetLastStatus());
    EXPECT_EQ(12.0f, bold->GetSize());
    // Sizes are in pixels.
    EXPECT_EQ(Gdiplus::UnitPixel, bold->GetUnit());
    EXPECT_EQ(Gdiplus::FontStyleBold, bold->GetStyle());

    // Brushes are keyed by their ARGB value.
    const Gdiplus::SolidBrush* teal = CSkinCache::Brush(0xFF009FB9);
    EXPECT_EQ(teal, CSkinCache::Brush(0xFF009FB9));
    EXPECT_NE(teal, CSkinCache::Brush(0xFFFF0000));
    Gdiplus::Color colour;
    teal->GetColor(&colour);
    EXPECT_EQ(0xFF009FB9u, colour.GetValue());

    // Formats are keyed by alignment, line alignment and flags.
    const Gdiplus::StringFormat* centred =
        CSkinCache::Format(Gdiplus::StringAlignmentCenter, Gdiplus::StringAlignmentCenter, 0);
    EXPECT_EQ(centred, CSkinCache::Format(Gdiplus::StringAlignmentCenter, Gdiplus::StringAlignmentCenter, 0));
    const Gdiplus::StringFormat* limited = CSkinCache::Format(
        Gdiplus::StringAlignmentNear, Gdiplus::StringAlignmentCenter, Gdiplus::StringFormatFlagsLineLimit);
    EXPECT_NE(centred, limited);
    EXPECT_EQ(Gdiplus::StringAlignmentNear, limited->GetAlignment());
    EXPECT_EQ(Gdiplus::StringAlignmentCenter, limited->GetLineAlignment());
    EXPECT_EQ(Gdiplus::StringFormatFlagsLineLimit, limited->GetFormatFlags());

    EXPECT_GT(CSkinCache::Count(), 0u);
    CSkinCache::Release();
    EXPECT_EQ(0u, CSkinCache::Count());
    // After Release the same lookup makes a new font that still works.
    EXPECT_EQ(Gdiplus::Ok, CSkinCache::Font(L"Arial", 12, Gdiplus::FontStyleBold)->GetLastStatus());
}

class SkinCacheTest : public ControlsTest {};

TEST_F(SkinCacheTest, PassesOverKnownLooksMakeNothingNew) {
    CMyButton button;
    button.m_strFontName = L"Arial";
    button.m_fFontSize = 12;
    button.m_crNormal = button.m_crHover = button.m_crCurrent = 0xFFFFFFFF;
    ASSERT_TRUE(button.Create(L"TEMP", WS_VISIBLE, RECT{100, 40, 149, 77}, &m_main, 1007, 0, 60, 0));
    CMyCheckBox box;
    auto picture = MakeSolidPicture(24, 24, 0xFF00FF00);
    box.m_pImgCurrent = box.m_pImgUnchecked = box.m_pImgChecked = picture.get();
    box.m_pImgUncheckedHover = box.m_pImgCheckedHover = picture.get();
    ASSERT_TRUE(box.Create(L"Alert", WS_VISIBLE, RECT{10, 10, 110, 34}, &m_page, 1500, 0));
    CMyEDIT edit;
    edit.m_strFontName = L"Arial";
    edit.m_fFontSize = 18;
    ASSERT_TRUE(edit.Create(WS_VISIBLE, RECT{10, 50, 91, 76}, &m_page, 1501, 1));
    edit.SetText(L"70");

    // The first pass fills the cache with every look on screen; later passes must only reuse it.
    m_main.Compose();
    const size_t held = CSkinCache::Count();
    for (int i = 0; i < 3; ++i) m_main.Compose();
    EXPECT_EQ(held, CSkinCache::Count());
    button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));   // the hover colour: one brush more
    m_main.Compose();
    m_main.Compose();
    // At most one new object may appear, since only one new colour is drawn.
    EXPECT_LE(CSkinCache::Count(), held + 1);
    edit.DestroyWindow();
    box.DestroyWindow();
    button.DestroyWindow();
}

}  // namespace
