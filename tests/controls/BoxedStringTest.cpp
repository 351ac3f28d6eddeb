#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "SkinControl.h"
#include "SkinTestBed.h"

namespace {

const Gdiplus::ARGB kWhite = 0xFFFFFFFF;
const Gdiplus::ARGB kTeal = 0xFF009FB9;
const Gdiplus::ARGB kRed = 0xFFFF0000;
const int kSize = 200;

// A sensor name in its row's box: two words that do not fit 105 pixels side by side.
const wchar_t kName[] = L"CPU Temperature";
const Gdiplus::RectF kNameBox(20, 20, 105, 20);

// A white bitmap to draw on, in whole pixels of the exact colour.
class BoxedStringTest : public testing::Test {
protected:
    void SetUp() override {
        m_graphics.Clear(Gdiplus::Color(kWhite));
        m_graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintSingleBitPerPixel);
    }
    void Draw(const wchar_t* text, const Gdiplus::RectF& box, INT flags = 0) {
        const Gdiplus::StringFormat format(flags);
        DrawBoxedString(&m_graphics, text, &m_font, box, &format, &m_teal);
        m_graphics.Flush(Gdiplus::FlushIntentionSync);
    }
    int Teal(int left, int top, int right, int bottom) {
        return CountPixels(m_bitmap, left, top, right, bottom, kTeal);
    }

    Gdiplus::Bitmap m_bitmap{kSize, kSize, PixelFormat32bppARGB};
    Gdiplus::Graphics m_graphics{&m_bitmap};
    Gdiplus::FontFamily m_family{L"Arial"};
    Gdiplus::Font m_font{&m_family, 18, Gdiplus::FontStyleBold, Gdiplus::UnitPixel};
    Gdiplus::SolidBrush m_teal{Gdiplus::Color(kTeal)};
};

TEST_F(BoxedStringTest, TextThatWrapsIsCutAtTheBox) {
    Draw(kName, kNameBox);
    EXPECT_GT(Teal(20, 20, 125, 40), 0) << "the first line, inside the box";
    EXPECT_EQ(0, Teal(0, 40, kSize, kSize)) << "the wrapped line, below the box";
    EXPECT_EQ(0, Teal(125, 0, kSize, kSize)) << "right of the box";
}

TEST_F(BoxedStringTest, TextThatFitsLooksAsWithoutTheCut) {
    // The same pixels as the text drawn unclipped in a box large enough for it.
    Draw(L"CPU", kNameBox);
    std::unique_ptr<Gdiplus::Bitmap> cut(m_bitmap.Clone(0, 0, kSize, kSize, PixelFormat32bppARGB));
    SetUp();
    Draw(L"CPU", Gdiplus::RectF(20, 20, 105, 20), Gdiplus::StringFormatFlagsNoClip);
    EXPECT_GT(Teal(20, 20, 125, 40), 0);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) ASSERT_EQ(PixelAt(*cut, x, y), PixelAt(m_bitmap, x, y)) << x << "," << y;
    }
}

TEST_F(BoxedStringTest, ZeroSizeBoxAndNoClipFormatAreNotCut) {
    // Drawn from the box's corner without a width, the text stays on one line past 105 pixels.
    Draw(kName, Gdiplus::RectF(20, 20, 0, 0));
    EXPECT_GT(Teal(125, 20, kSize, 45), 0);
    // With the format's own "no clip", what does not fit shows outside the box.
    SetUp();
    Draw(kName, Gdiplus::RectF(20, 100, 60, 20), Gdiplus::StringFormatFlagsNoClip);
    EXPECT_GT(Teal(0, 120, kSize, kSize), 0);
}

TEST_F(BoxedStringTest, TheClipOfThePassStaysAndStillCuts) {
    // A pass that composes only the left part of the frame, through the middle of "CPU": the
    // text is cut there too, and what is drawn afterwards is clipped to that part as before.
    m_graphics.SetClip(Gdiplus::RectF(0, 0, 40, kSize));
    Draw(kName, kNameBox);
    EXPECT_GT(Teal(20, 20, 40, 40), 0);
    EXPECT_EQ(0, Teal(40, 0, kSize, kSize));
    EXPECT_EQ(0, Teal(0, 40, kSize, kSize));

    Gdiplus::SolidBrush red{Gdiplus::Color(kRed)};
    m_graphics.FillRectangle(&red, 0, 150, kSize, 10);
    m_graphics.Flush(Gdiplus::FlushIntentionSync);
    EXPECT_EQ(40 * 10, CountPixels(m_bitmap, 0, 0, kSize, kSize, kRed));
}

// The clip in force when a boxed text is drawn: none, or the rectangles joined into it.
struct ClipCase {
    const char* what;
    std::vector<Gdiplus::Rect> clip;
    bool shows;   // whether some of the text lies in the clip
};

TEST_F(BoxedStringTest, TheTextIsCutAtBoxAndClipWhateverTheClipAndTheClipStays) {
    const ClipCase cases[] = {
        {"no clip", {}, true},
        // two strips through "CPU": a clip that is not one rectangle
        {"two strips", {Gdiplus::Rect(0, 0, 40, kSize), Gdiplus::Rect(45, 0, 10, kSize)}, true},
        {"a rectangle beside the box", {Gdiplus::Rect(0, 100, kSize, 100)}, false},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        m_graphics.ResetClip();
        for (size_t k = 0; k < c.clip.size(); ++k)
            m_graphics.SetClip(c.clip[k], k ? Gdiplus::CombineModeUnion : Gdiplus::CombineModeReplace);
        auto inClip = [&](int x, int y) {
            if (c.clip.empty()) return true;
            for (const Gdiplus::Rect& r : c.clip)
                if (r.Contains(x, y)) return true;
            return false;
        };
        Draw(kName, kNameBox);
        int inside = 0, outside = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                if (PixelAt(m_bitmap, x, y) != kTeal) continue;
                (inClip(x, y) && kNameBox.Contains(static_cast<Gdiplus::REAL>(x), static_cast<Gdiplus::REAL>(y))
                     ? inside : outside)++;
            }
        }
        EXPECT_EQ(0, outside) << "text outside the box or the clip";
        EXPECT_EQ(c.shows, inside > 0);

        // The clip afterwards is the one before: a fill over everything covers it exactly.
        Gdiplus::SolidBrush red{Gdiplus::Color(kRed)};
        m_graphics.FillRectangle(&red, 0, 0, kSize, kSize);
        m_graphics.Flush(Gdiplus::FlushIntentionSync);
        int area = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) area += inClip(x, y) ? 1 : 0;
        EXPECT_EQ(area, CountPixels(m_bitmap, 0, 0, kSize, kSize, kRed));
    }
}

}  // namespace
