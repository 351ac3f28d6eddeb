/*
 * These tests cover a frame of three equal-sized surfaces: layer, content and the frame being
 * built. Content is copied from the layer and the frame from the content. ChangedRect compares the
 * frame being built with the last one recorded by Pushed and gives the bounding rectangle of the
 * pixels that differ. Prepare keeps the surfaces while the size stays the same and replaces them
 * when it changes. Forget drops the recorded frame. The part forms restrict copying and comparing
 * to one rectangle, and TakeIntoShown merges a part into the recorded frame.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "LayeredFrame.h"

// Found for RECT by argument lookup, so they stand outside the unnamed namespace.
static bool operator==(const RECT& a, const RECT& b) { return ::EqualRect(&a, &b) != FALSE; }
// Lets gtest print a RECT when an equality check fails.
static std::ostream& operator<<(std::ostream& out, const RECT& r) {
    return out << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}

namespace {

struct Dot {
    int x, y;
};

// Each case lists dots painted on a fresh copy of the content, and the rectangle expected to
// enclose them.
struct ChangeCase {
    const char* name;
    std::vector<Dot> dots;
    RECT changed;
};


// Same-size Prepare keeps the device contexts and the kept flags. A new size resets both flags and
// the recorded frame. A zero width fails and leaves no frame surface.
TEST(LayeredFrame, TheSurfacesStayUntilTheSizeChanges) {
    CLayeredFrame frame;
    ASSERT_TRUE(frame.Prepare(40, 30));
    const HDC content = frame.Dc(CLayeredFrame::kContent);
    frame.LayerComposed();
    frame.ContentComposed();
    ASSERT_TRUE(frame.Prepare(40, 30));
    EXPECT_EQ(content, frame.Dc(CLayeredFrame::kContent));
    EXPECT_TRUE(frame.LayerKept());
    EXPECT_TRUE(frame.ContentKept());

    ASSERT_TRUE(frame.Prepare(41, 30));
    EXPECT_EQ(41, frame.Width());
    EXPECT_FALSE(frame.LayerKept()) << "new surfaces hold nothing yet";
    EXPECT_FALSE(frame.ContentKept());
    EXPECT_FALSE(frame.Remembers());
    EXPECT_FALSE(frame.Prepare(0, 30));
    EXPECT_EQ(nullptr, frame.Dc(CLayeredFrame::kFrame));
}

TEST(LayeredFrame, OnlyWhatDiffersFromThePushedFrameIsChanged) {
    CLayeredFrame frame;
    ASSERT_TRUE(frame.Prepare(40, 30));
    frame.ClearLayer();
    frame.CopyLayerToContent();
    frame.CopyContentToFrame();
    // Before any Pushed, the whole frame counts as changed.
    EXPECT_EQ((RECT{0, 0, 40, 30}), frame.ChangedRect()) << "nothing pushed yet: the whole frame";
    frame.Pushed();

    const ChangeCase cases[] = {
        {"the same frame", {}, RECT{0, 0, 0, 0}},
        {"one pixel", {{5, 7}}, RECT{5, 7, 6, 8}},
        {"two apart", {{3, 10}, {20, 2}}, RECT{3, 2, 21, 11}},
        {"the corners", {{0, 0}, {39, 29}}, RECT{0, 0, 40, 30}},
        {"one row", {{12, 29}, {30, 29}}, RECT{12, 29, 31, 30}},
    };
    // Each case first recopies the content, so dots from earlier cases are gone. The right and
    // bottom edges are exclusive: dots (3,10) and (20,2) give left 3, top 2, right 21 and bottom
    // 11.
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        frame.CopyContentToFrame();
        for (const Dot& d : c.dots) ::SetPixelV(frame.Dc(CLayeredFrame::kFrame), d.x, d.y, RGB(200, 10, 10));
        EXPECT_EQ(c.changed, frame.ChangedRect());
    }

    // A caret pushed and then gone: its place is what changes next.
    frame.CopyContentToFrame();
    ::SetPixelV(frame.Dc(CLayeredFrame::kFrame), 14, 3, RGB(0, 0, 1));
    // The recorded frame now holds the dot. A fresh copy lacks it, so that single pixel differs.
    frame.Pushed();
    frame.CopyContentToFrame();
    EXPECT_EQ((RECT{14, 3, 15, 4}), frame.ChangedRect());

    // With nothing recorded, the whole frame counts as changed again.
    frame.Forget();
    EXPECT_EQ((RECT{0, 0, 40, 30}), frame.ChangedRect());
}

TEST(LayeredFrame, APartIsComparedAndTakenIntoTheShownFrameAlone) {
    CLayeredFrame frame;
    ASSERT_TRUE(frame.Prepare(40, 30));
    frame.ClearLayer();
    frame.CopyLayerToContent();
    const RECT part = {10, 5, 20, 15};
    EXPECT_EQ(part, frame.ChangedRect(part)) << "nothing pushed yet: all of the part";
    frame.CopyContentToFrame();
    frame.Pushed();

    // The content changes inside and outside the part; only the part is made and compared.
    ::SetPixelV(frame.Dc(CLayeredFrame::kContent), 12, 6, RGB(9, 9, 9));
    ::SetPixelV(frame.Dc(CLayeredFrame::kContent), 30, 20, RGB(9, 9, 9));
    // Only the part is copied, so the change at (30,20) stays out of the frame being built.
    frame.CopyContentToFrame(part);
    EXPECT_EQ((RECT{12, 6, 13, 7}), frame.ChangedRect(part));
    EXPECT_EQ((RECT{0, 0, 0, 0}), frame.ChangedRect(RECT{25, 0, 40, 30})) << "outside, the frame being made was not touched";
    EXPECT_EQ((RECT{0, 0, 0, 0}), frame.ChangedRect(RECT{50, 50, 60, 60})) << "beyond the frame";

    // After the part is merged into the recorded frame, only the pixel left outside the part still
    // differs.
    frame.TakeIntoShown(frame.ChangedRect(part));
    EXPECT_EQ((RECT{0, 0, 0, 0}), frame.ChangedRect(part)) << "the shown frame has the part now";
    // The next whole frame differs from the shown one only by what the part left out.
    frame.CopyContentToFrame();
    EXPECT_EQ((RECT{30, 20, 31, 21}), frame.ChangedRect());
}

TEST(LayeredFrame, TheContentStartsFromTheLayerAndTheFrameFromTheContent) {
    CLayeredFrame frame;
    ASSERT_TRUE(frame.Prepare(8, 4));
    frame.ClearLayer();
    ::SetPixelV(frame.Dc(CLayeredFrame::kLayer), 1, 1, RGB(1, 2, 3));
    frame.CopyLayerToContent();
    ::SetPixelV(frame.Dc(CLayeredFrame::kContent), 2, 2, RGB(4, 5, 6));
    frame.CopyContentToFrame();
    // Pixels are stored row by row at index y × 8 + x. Only the low 24 bits are compared, because
    // the top byte is not set by SetPixelV.
    const DWORD* bits = frame.Bits(CLayeredFrame::kFrame);
    EXPECT_EQ(0x010203u, bits[1 * 8 + 1] & 0xFFFFFF);
    EXPECT_EQ(0x040506u, bits[2 * 8 + 2] & 0xFFFFFF);
    // The content's pixel did not go back into the layer, which still holds 0 from ClearLayer.
    EXPECT_EQ(0u, frame.Bits(CLayeredFrame::kLayer)[2 * 8 + 2]);
}

}  // namespace
