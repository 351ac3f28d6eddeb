/*
 * These tests load the program's PNG resources through LoadPngResource and check four things: each
 * picture's pixel size, its alpha, that missing numbers fail without writing the output pointer,
 * and that the shared and page-bar sets fill and clear their global pointers. A global test
 * environment starts GDI+ before any test runs. After all tests it calls CSkinCache::Release and
 * only then shuts GDI+ down. The last test measures, pixel by pixel, the contrast between each
 * page-bar picture and the caption colour drawn on it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "CSkinCache.h"
#include "LoadPngResource.h"
#include "SharedPictures.h"

namespace {

// GDI+ has to be running before any Image is created. Anything freed by CSkinCache::Release is
// freed before GdiplusShutdown.
class GdiplusEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&m_token, &input, nullptr);
    }
    void TearDown() override {
        CSkinCache::Release();
        Gdiplus::GdiplusShutdown(m_token);
    }

private:
    // This is the token from GdiplusStartup, and it must be handed back to GdiplusShutdown.
    ULONG_PTR m_token = 0;
};
::testing::Environment* const g_gdiplus = ::testing::AddGlobalTestEnvironment(new GdiplusEnvironment);

// A resource number with the width and height the layout expects.
struct Picture {
    UINT number;
    UINT width;
    UINT height;
};

// Every picture the program's windows load, at the size their layout is built for.
const Picture kPictures[] = {
    // shared
    {129, 567, 500}, {135, 23, 19}, {136, 23, 19}, {137, 21, 19}, {138, 21, 19}, {165, 81, 26},
    {162, 24, 24}, {163, 24, 24}, {191, 24, 24}, {190, 24, 24}, {160, 464, 8},
    // page bar
    {143, 49, 37}, {144, 49, 37}, {145, 49, 37}, {146, 49, 37}, {149, 49, 37}, {150, 49, 37},
    {151, 49, 37}, {152, 49, 37}, {153, 49, 37}, {154, 49, 37}, {155, 49, 37}, {156, 49, 37},
    {157, 49, 37}, {158, 49, 37}, {199, 49, 37}, {200, 49, 37}, {204, 49, 37}, {205, 49, 37},
    // login view
    {130, 567, 500}, {131, 209, 214}, {132, 209, 214}, {133, 209, 214}, {134, 209, 214},
    {139, 440, 284}, {140, 97, 27}, {141, 97, 27}, {197, 50, 37}, {198, 50, 37},
    // event list, SETUP, temperature, fan
    {185, 40, 34}, {196, 33, 33}, {186, 212, 163}, {188, 212, 163}, {192, 203, 71}, {193, 203, 71},
    {164, 42, 28}, {161, 57, 26}, {159, 50, 22}, {167, 31, 31}, {166, 28, 39},
    // watchdog, power
    {168, 39, 33}, {169, 127, 34}, {170, 179, 146}, {171, 179, 146}, {172, 24, 24}, {173, 24, 24},
    {201, 31, 35}, {202, 161, 161}, {203, 161, 161},
    // smart fan (182, 194, 195 also on the processor page), DIO
    {181, 42, 31}, {182, 92, 24}, {183, 109, 40}, {184, 109, 40}, {194, 73, 20}, {195, 73, 20},
    {174, 43, 27}, {175, 51, 27}, {176, 482, 108}, {177, 19, 19}, {178, 19, 19}, {179, 22, 22},
    {180, 22, 22},
};

// The caller owns each loaded image and deletes it. The number is streamed into every failure
// message to name the failing picture.
TEST(PicturesTest, EveryPictureLoadsAtItsSize) {
    for (const Picture& p : kPictures) {
        Gdiplus::Image* image = nullptr;
        ASSERT_TRUE(LoadPngResource(::GetModuleHandleW(nullptr), p.number, &image)) << p.number;
        ASSERT_NE(nullptr, image) << p.number;
        EXPECT_EQ(Gdiplus::Ok, image->GetLastStatus()) << p.number;
        EXPECT_EQ(p.width, image->GetWidth()) << p.number;
        EXPECT_EQ(p.height, image->GetHeight()) << p.number;
        delete image;
    }
}

TEST(PicturesTest, ThePicturesDecodeWithTheirAlpha) {
    // The background's corners are transparent: the window's shape comes from them.
    Gdiplus::Image* image = nullptr;
    ASSERT_TRUE(LoadPngResource(::GetModuleHandleW(nullptr), 129, &image));
    // GetPixel exists only on Bitmap, so the loaded image is used as one.
    Gdiplus::Bitmap* bitmap = static_cast<Gdiplus::Bitmap*>(image);
    Gdiplus::Color corner, middle;
    ASSERT_EQ(Gdiplus::Ok, bitmap->GetPixel(0, 0, &corner));
    // (283,250) lies near the middle of the 567 × 500 background, where the picture is opaque.
    ASSERT_EQ(Gdiplus::Ok, bitmap->GetPixel(283, 250, &middle));
    EXPECT_LT(corner.GetA(), 128);
    EXPECT_EQ(255, middle.GetA());
    delete image;
}

// A non-null sentinel shows whether a failed load wrote the pointer anyway. 147 and 148 are
// missing from the page-bar numbers in the list above.
TEST(PicturesTest, MissingPicturesLeaveThePointerAlone) {
    Gdiplus::Image* sentinel = reinterpret_cast<Gdiplus::Image*>(0x1234);
    for (UINT number : {147u, 148u, 1u, 9999u}) {
        Gdiplus::Image* image = sentinel;
        EXPECT_FALSE(LoadPngResource(::GetModuleHandleW(nullptr), number, &image)) << number;
        EXPECT_EQ(sentinel, image) << number;
    }
}

// DeleteSharedPictures sets the pointers to null, which makes the second call a no-op.
TEST(PicturesTest, SharedAndPageBarPictures) {
    LoadSharedPictures();
    Gdiplus::Image* shared[] = {g_pImgBackground, g_pImgClose, g_pImgCloseHover, g_pImgMinimize,
                                g_pImgMinimizeHover, g_pImgEditBox, g_pImgUnchecked, g_pImgChecked,
                                g_pImgUncheckedHover, g_pImgCheckedHover, g_pImgSeparator};
    for (Gdiplus::Image* image : shared) EXPECT_NE(nullptr, image);
    EXPECT_EQ(567u, g_pImgBackground->GetWidth());
    EXPECT_EQ(464u, g_pImgSeparator->GetWidth());
    DeleteSharedPictures();
    EXPECT_EQ(nullptr, g_pImgBackground);
    EXPECT_EQ(nullptr, g_pImgSeparator);
    DeleteSharedPictures();   // twice is harmless

    LoadPageButtonPictures();
    for (int i = 0; i < kPageButtonPictures; ++i) {
        // Slots 4 and 5 stay null, while every other slot holds a 49-pixel-wide button picture.
        if (i == 4 || i == 5) {
            EXPECT_EQ(nullptr, g_pImgPageButtons[i]) << "page 2 has no pictures";
        } else {
            ASSERT_NE(nullptr, g_pImgPageButtons[i]) << i;
            EXPECT_EQ(49u, g_pImgPageButtons[i]->GetWidth()) << i;
        }
    }
    // The slot-to-resource mapping is checked at two slots past 15: slot 16 gives 199 and slot 19
    // gives 205.
    EXPECT_EQ(199u, PageButtonPictureNumber(16));
    EXPECT_EQ(205u, PageButtonPictureNumber(19));
    DeletePageButtonPictures();
    for (Gdiplus::Image* image : g_pImgPageButtons) EXPECT_EQ(nullptr, image);
}

// The relative luminance of a colour and the contrast ratio of two, as readability guidelines
// for text define them.
double Luminance(Gdiplus::ARGB argb) {
    // Converts an 8-bit channel to linear light. Small values are divided by 12.92, the rest go
    // through the 2.4 power curve; 255 gives 1.0 and 0 gives 0.
    auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // Red, green and blue come from bits 16–23, 8–15 and 0–7. Alpha is ignored, which is why the
    // caption test demands opaque pixels.
    return 0.2126 * linear((argb >> 16) & 0xFF) + 0.7152 * linear((argb >> 8) & 0xFF) + 0.0722 * linear(argb & 0xFF);
}

double Contrast(Gdiplus::ARGB a, Gdiplus::ARGB b) {
    const double la = Luminance(a), lb = Luminance(b);
    // The ratio runs from 1 for equal colours to 21: for white on black, (1 + 0.05) / (0 + 0.05) =
    // 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(PicturesTest, PageBarCaptionsStandOutFromTheirPictures) {
    // A bar button's caption is drawn from row 22 of its picture down: white on the normal
    // picture, teal on the selected one (also the hover one). Where its letters lie (rows 22 to
    // 34 inside the frame), every pixel keeps the contrast that small text needs.
    const Gdiplus::ARGB kWhite = 0xFFFFFFFF, kTeal = 0xFF23899F;
    const double kReadable = 4.5;
    // Each value is the normal picture of a pair, checked against white. The value after it is the
    // selected picture, checked against teal.
    for (UINT pair : {143u, 145u, 149u, 151u, 153u, 155u, 157u, 199u, 204u}) {
        for (UINT number : {pair, pair + 1}) {
            const Gdiplus::ARGB caption = number == pair ? kWhite : kTeal;
            Gdiplus::Image* image = nullptr;
            ASSERT_TRUE(LoadPngResource(::GetModuleHandleW(nullptr), number, &image)) << number;
            Gdiplus::Bitmap* bitmap = static_cast<Gdiplus::Bitmap*>(image);
            double worst = 100;
            for (INT y = 22; y <= 34; ++y) {
                // x from 2 to 46 stays inside the 49-pixel width. The worst ratio over the whole
                // band is what must reach 4.5.
                for (INT x = 2; x <= 46; ++x) {
                    Gdiplus::Color pixel;
                    ASSERT_EQ(Gdiplus::Ok, bitmap->GetPixel(x, y, &pixel)) << number;
                    // Every pixel in the band must be fully opaque, since the contrast is worked
                    // out from the colour alone.
                    EXPECT_EQ(255, pixel.GetA()) << number << " at " << x << "," << y;
                    worst = std::min(worst, Contrast(pixel.GetValue(), caption));
                }
            }
            EXPECT_GE(worst, kReadable) << "picture " << number;
            delete image;
        }
    }
}

}  // namespace
