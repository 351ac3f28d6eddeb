/*
 * Tests the skinned edit, which keeps three texts apart: the one GetText reports, the one it draws
 * (GetShownText, stars for a password) and the hidden platform edit's own window text. Keys arrive
 * as WM_CHAR messages. The tests count the WM_EDIT_CHANGED notifications sent to the parent, read
 * the platform text with GetWindowTextW, and count black pixels in composed frames for the caret
 * and the text. FittingTail is also tested on its own with a width predicate. It must find the
 * longest tail that fits while measuring only a bounded number of tails, however long the text.
 */
#include "CMyEDIT.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ControlsFixture.h"
#include "WindowMessages.h"

namespace {

class EditTest : public ControlsTest {
protected:
    void Look(CMyEDIT& edit) {
        edit.m_strFontName = L"Arial";
        edit.m_fFontSize = 18;
    }
    // Each character goes as its own WM_CHAR with a repeat count of 1; pumping afterwards delivers
    // any queued notifications before they are counted.
    void Type(CMyEDIT& edit, const std::wstring& keys) {
        for (wchar_t c : keys) edit.SendMessage(WM_CHAR, c, 1);
        PumpPending();
    }
    // Counts only what arrived since the last ClearReceived.
    size_t EditChanges() { return m_main.Received(WM_EDIT_CHANGED).size(); }
    // Black pixels in column x between the rows top and bottom (inclusive).
    int BlackInColumn(Gdiplus::Bitmap& frame, int x, int top, int bottom) {
        // CountPixels excludes its right and bottom edges, hence x + 1 and bottom + 1.
        return CountPixels(frame, x, top, x + 1, bottom + 1, 0xFF000000);
    }
};

struct ModeCase {
    const char* name;
    // Style bits passed to Create, choosing the filter mode.
    DWORD style;
    // Keystrokes sent one by one through Type.
    std::wstring typed;
    // What the edit draws.
    std::wstring shown;
    // What GetText returns after the filter.
    std::wstring text;
    size_t changes;        // the hidden platform text took every one of them
    std::wstring hidden;   // the platform edit's own text, which other processes can read
};

// Every typed key reaches the hidden platform text and notifies, even when the filter drops it.
// For example, "1a2" under ES_NUMBER gives 3 changes and a hidden "1a2", but only "12" is kept.
// The plain cases show the cut: 0x00FE is kept, while 0x00FF and 0x0100 are dropped from the text.
TEST_F(EditTest, CharacterFilterOfEachMode) {
    const ModeCase cases[] = {
        {"digits", ES_NUMBER, L"1a2", L"12", L"12", 3, L"1a2"},
        {"ip", kEditIPAddress, L"192.168.0.1x-", L"192.168.0.1", L"192.168.0.1", 13, L"192.168.0.1x-"},
        {"password", ES_PASSWORD, L"p%", L"**", L"p%", 2, L"**"},
        {"password, 255 and above", ES_PASSWORD, L"p\x0100", L"*", L"p", 2, L"**"},
        {"plain", 0, L"a%'\x00fe", L"a%'\x00fe", L"a%'\x00fe", 4, L"a%'\x00fe"},
        {"plain, 255 and above", 0, L"\x00ff\x0100", L"", L"", 2, L"\x00ff\x0100"},
    };
    // Each case gets its own id, so the wParam check below ties every notification to the edit
    // just made.
    UINT id = 1015;
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_main.ClearReceived();
        CMyEDIT edit;
        Look(edit);
        ASSERT_TRUE(edit.Create(WS_VISIBLE | c.style, RECT{100, 100, 181, 126}, &m_main, id, 0));
        Type(edit, c.typed);
        EXPECT_STREQ(c.shown.c_str(), edit.GetShownText());
        EXPECT_STREQ(c.text.c_str(), edit.GetText());
        EXPECT_EQ(c.changes, EditChanges());
        // Zero-filled, so a failed read compares as an empty string.
        wchar_t hidden[64] = {};
        ::GetWindowTextW(edit, hidden, 64);
        EXPECT_EQ(c.hidden, hidden);
        for (const CRecordedMessage& m : m_main.Received(WM_EDIT_CHANGED)) EXPECT_EQ(id, m.wParam);
        // The private IP flag never reaches the platform; ES_NUMBER is the control's own.
        EXPECT_EQ(0u, edit.GetStyle() & (kEditIPAddress | ES_NUMBER));
        // Destroyed before the next case, which is created with a new id.
        edit.DestroyWindow();
        ++id;
    }
}

// SetText replaces the two typed characters, giving three stars. A backspace then takes one
// character off both the star text and the real text.
TEST_F(EditTest, PasswordTextSetAndBackspaceKeepOneStarPerCharacter) {
    CMyEDIT edit;
    Look(edit);
    ASSERT_TRUE(edit.Create(WS_VISIBLE | ES_PASSWORD, RECT{100, 100, 181, 126}, &m_main, 1020, 0));
    Type(edit, L"ab");
    edit.SetText(L"xyz");
    EXPECT_STREQ(L"***", edit.GetShownText());
    EXPECT_STREQ(L"xyz", edit.GetText());
    Type(edit, L"\b");
    EXPECT_STREQ(L"**", edit.GetShownText());
    EXPECT_STREQ(L"xy", edit.GetText());
}

namespace {

// Copies the terminator too: "pw%1" takes (4 + 1) * 2 = 10 bytes. After SetClipboardData the
// system owns the memory, so it is not freed here.
void PutOnClipboard(const wchar_t* text) {
    ASSERT_TRUE(::OpenClipboard(nullptr));
    ::EmptyClipboard();
    const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
    memcpy(::GlobalLock(memory), text, bytes);
    ::GlobalUnlock(memory);
    ::SetClipboardData(CF_UNICODETEXT, memory);
    ::CloseClipboard();
}

// Shift+Insert, with the thread's key state saying Shift is down.
void ShiftInsert(HWND edit) {
    // Only the Shift byte is changed, with its high bit set to mean down; the saved byte is put
    // back afterwards, so later tests see the earlier key state.
    BYTE keys[256];
    ::GetKeyboardState(keys);
    const BYTE shift = keys[VK_SHIFT];
    keys[VK_SHIFT] = 0x80;
    ::SetKeyboardState(keys);
    ::SendMessageW(edit, WM_KEYDOWN, VK_INSERT, 0x00520001);
    keys[VK_SHIFT] = shift;
    ::SetKeyboardState(keys);
}

}  // namespace

// Another process can read the platform edit's text: no paste may put a password there.
TEST_F(EditTest, APasswordEditTakesNoPaste) {
    // WM_PASTE and Shift+Insert are both tried, so an ordinary edit ends up with the clipboard
    // text twice.
    PutOnClipboard(L"pw%1");
    const struct {
        const char* name;
        DWORD style;
        const wchar_t* platformText;   // after WM_PASTE and Shift+Insert
    } cases[] = {
        {"password", ES_PASSWORD, L""},
        {"plain", 0, L"pw%1pw%1"},   // the same paste reaches an ordinary edit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMyEDIT edit;
        Look(edit);
        ASSERT_TRUE(edit.Create(WS_VISIBLE | c.style, RECT{100, 100, 181, 126}, &m_main, 1023, 0));
        edit.SendMessage(WM_PASTE);
        ShiftInsert(edit);
        wchar_t platform[64] = {};
        ::GetWindowTextW(edit, platform, 64);
        EXPECT_STREQ(c.platformText, platform);
        edit.DestroyWindow();
    }
}

// SetText puts "80" in the edit but sends nothing. The backspace shortens it to "8". Yet nothing
// is reported, since the hidden text it acts on is empty.
TEST_F(EditTest, SetTextDoesNotNotifyAndABackspaceOnTheEmptyHiddenTextIsNotReported) {
    CMyEDIT edit;
    Look(edit);
    ASSERT_TRUE(edit.Create(WS_VISIBLE | ES_NUMBER, RECT{100, 100, 181, 126}, &m_main, 1021, 0));
    edit.SetText(L"80");
    Type(edit, L"\b");
    EXPECT_STREQ(L"8", edit.GetText());
    EXPECT_EQ(0u, EditChanges());
}

// The IP filter keeps "1.2" as it is drawn; the hidden platform text gets none of it and the
// parent hears nothing.
TEST_F(EditTest, PasswordIpEditKeepsTheHiddenTextEmpty) {
    CMyEDIT edit;
    Look(edit);
    ASSERT_TRUE(edit.Create(WS_VISIBLE | ES_PASSWORD | kEditIPAddress, RECT{100, 100, 181, 126},
                            &m_main, 1022, 0));
    Type(edit, L"1.2");
    EXPECT_STREQ(L"1.2", edit.GetShownText());
    EXPECT_EQ(0, ::GetWindowTextLengthW(edit));
    EXPECT_EQ(0u, EditChanges());
}

TEST_F(EditTest, FocusedEmptyEditBlinksItsCaretFourteenPixelsIn) {
    CMyEDIT edit;
    Look(edit);
    ASSERT_TRUE(edit.Create(WS_VISIBLE, RECT{100, 100, 181, 126}, &m_main, 1023, 0));
    edit.SetFocus();
    ASSERT_TRUE(edit.m_bFocused);
    // Focus started the caret timer (taken over here, so its ticks come when we say).
    ASSERT_TRUE(::KillTimer(edit, CMyEDIT::kCaretTimer));
    ::SetTimer(edit, CMyEDIT::kCaretTimer, 60000, nullptr);
    // One tick asks the main window for exactly one frame.
    const int paints = m_main.LayerPaints();
    edit.SendMessage(WM_TIMER, CMyEDIT::kCaretTimer);
    EXPECT_EQ(paints + 1, m_main.LayerPaints());

    // Box top 100, height 26: the caret runs from 103 to 118 at x 100 + 10 + 4.
    auto frame = m_main.Compose();
    // A caret 16 pixels tall fills rows 103 to 118 of column 114 and nothing above or below. The
    // whole box holds just those 16 black pixels, because the text is empty.
    EXPECT_EQ(16, BlackInColumn(*frame, 114, 103, 118));
    EXPECT_EQ(0, BlackInColumn(*frame, 114, 100, 102));
    EXPECT_EQ(0, BlackInColumn(*frame, 114, 119, 126));
    EXPECT_EQ(16, CountPixels(*frame, 100, 100, 181, 126, 0xFF000000));
    // The next frame without a tick shows no caret, nor does the one after the next tick.
    frame = m_main.Compose();
    EXPECT_EQ(0, CountPixels(*frame, 100, 100, 181, 126, 0xFF000000));
    edit.SendMessage(WM_TIMER, CMyEDIT::kCaretTimer);
    frame = m_main.Compose();
    // The second tick turns the caret off and the third turns it on again.
    EXPECT_EQ(0, CountPixels(*frame, 100, 100, 181, 126, 0xFF000000));
    edit.SendMessage(WM_TIMER, CMyEDIT::kCaretTimer);
    frame = m_main.Compose();
    EXPECT_EQ(16, CountPixels(*frame, 100, 100, 181, 126, 0xFF000000));

    // Losing the focus stops the blinking.
    edit.SendMessage(WM_KILLFOCUS);
    EXPECT_FALSE(edit.m_bFocused);
    // KillTimer failing shows that the timer is already gone.
    EXPECT_FALSE(::KillTimer(edit, CMyEDIT::kCaretTimer));
}

TEST_F(EditTest, PasswordCaretSitsFiveRowsLower) {
    CMyEDIT edit;
    Look(edit);
    ASSERT_TRUE(edit.Create(WS_VISIBLE | ES_PASSWORD, RECT{10, 10, 91, 36}, &m_page, 1024, 1));
    // Both flags are set by hand, so the caret draws in the next frame without focus or a timer.
    edit.m_bFocused = TRUE;
    edit.m_bBlinkTick = TRUE;
    // Page-hosted: box top 96 and left 24.
    auto frame = m_main.Compose();
    // The page offsets the box to (24, 96), putting the caret at column 24 + 10 + 4 = 38. Its rows
    // are 104 to 119: eight below the top, where the plain edit has three.
    EXPECT_EQ(16, BlackInColumn(*frame, 38, 104, 119));
    EXPECT_EQ(0, BlackInColumn(*frame, 38, 96, 103));
    EXPECT_EQ(0, BlackInColumn(*frame, 38, 120, 122));
}

TEST_F(EditTest, TextWiderThanTheBoxLosesItsLeadingCharacters) {
    CMyEDIT edit;
    Look(edit);
    ASSERT_TRUE(edit.Create(WS_VISIBLE, RECT{100, 100, 181, 126}, &m_main, 1025, 0));
    // 25 characters do not fit in 81 pixels.
    edit.SetText(L"1234567890123456789012345");
    auto frame = m_main.Compose();
    // Drawn from x 110 on, no wider than the 81-pixel box.
    EXPECT_GT(CountPixels(*frame, 110, 100, 191, 126, 0xFF000000), 0);
    EXPECT_EQ(0, CountPixels(*frame, 191, 90, CTestMainWnd::kWidth, 136, 0xFF000000));
    // Ink appears only from x 110 (box left 100 + 10) up to 110 + 81 = 191.
    EXPECT_EQ(0, CountPixels(*frame, 0, 90, 110, 136, 0xFF000000));
    // Only drawing drops characters; the shown text keeps all 25.
    EXPECT_STREQ(L"1234567890123456789012345", edit.GetShownText());
}

TEST_F(EditTest, LongTextIsDrawnAsItsTailAlone) {
    CMyEDIT edit;
    Look(edit);
    ASSERT_TRUE(edit.Create(WS_VISIBLE, RECT{100, 100, 181, 126}, &m_main, 1027, 0));
    std::wstring text;
    // The digits 0 to 9 repeat, so the last 40 characters end the same way as the whole text.
    for (int i = 0; i < 1000; ++i) text += static_cast<wchar_t>(L'0' + i % 10);
    edit.SetText(text.c_str());
    auto whole = m_main.Compose();
    edit.SetText(text.substr(text.size() - 40).c_str());
    auto tail = m_main.Compose();
    int drawn = 0;
    for (int y = 90; y < 136; ++y) {
        for (int x = 90; x < 200; ++x) {
            // Every pixel of both frames matches, so only the tail of the 1000 characters was
            // drawn.
            ASSERT_EQ(PixelAt(*tail, x, y), PixelAt(*whole, x, y)) << x << "," << y;
            drawn += PixelAt(*whole, x, y) == 0xFF000000;
        }
    }
    // Ink must be present, so the comparison is not between two empty frames.
    EXPECT_GT(drawn, 0);
}

// The fitting tail of a text of characters of these widths in a box of `box` pixels, as the
// edit measures it, and the same found by leaving out leading characters one at a time.
struct TailCase {
    std::vector<int> widths;
    int box;
};

// Sums the widths of the last `tail` characters; a tail of 0 sums to 0.
int TailWidth(const std::vector<int>& widths, int tail) {
    int sum = 0;
    for (size_t i = widths.size() - tail; i < widths.size(); ++i) sum += widths[i];
    return sum;
}

// The widths in mixed total 98. All 14 fit in 98, while 97 drops the 3 and keeps 13. A box of 14
// holds the last two, 1 + 13; a box of 13 holds only the last; boxes of 0 and 1 hold none.
TEST(EditTailTest, FittingTailIsWhatLeavingOutLeadingCharactersLeaves) {
    const std::vector<int> mixed = {3, 11, 7, 7, 2, 12, 5, 9, 4, 10, 6, 8, 1, 13};
    const TailCase cases[] = {
        {{}, 50}, {{10}, 50}, {{60}, 50}, {{10, 10, 10, 10, 10}, 50}, {{10, 10, 10, 10, 10, 1}, 50},
        {mixed, 0}, {mixed, 1}, {mixed, 13}, {mixed, 14}, {mixed, 40}, {mixed, 97}, {mixed, 98}, {mixed, 1000},
    };
    for (const TailCase& c : cases) {
        const int length = static_cast<int>(c.widths.size());
        int left = 0;
        while (TailWidth(c.widths, length - left) > c.box) ++left;
        const int expected = length - left;
        // No width is negative, so if a tail fits, every shorter tail fits as well.
        const int fits = CMyEDIT::FittingTail(length, [&](int tail) { return TailWidth(c.widths, tail) <= c.box; });
        EXPECT_EQ(expected, fits) << "length " << length << ", box " << c.box;
    }
}

TEST(EditTailTest, MeasuringCountsTheBoxNotTheText) {
    // Ten-pixel characters in a 282-pixel box: 28 fit, whatever the length of the text.
    for (int length : {40, 1000, 100000}) {
        int measured = 0, longest = 0;
        const int fits = CMyEDIT::FittingTail(length, [&](int tail) {
            ++measured;
            longest = std::max(longest, tail);
            return tail * 10 <= 282;
        });
        EXPECT_EQ(28, fits) << length;
        // At most 12 measurements and no tail longer than 56, even for 100000 characters: the cost
        // depends on the box, not on the text.
        EXPECT_LE(measured, 12) << length;
        EXPECT_LE(longest, 2 * 28) << length << ": no tail much longer than what fits is measured";
    }
}

TEST_F(EditTest, BackgroundIsStretchedOverTheBox) {
    // The picture has the same size as the 81 x 26 box, so an exact stretch leaves every one of
    // its pixels green.
    auto background = MakeSolidPicture(81, 26, 0xFF00FF00);
    CMyEDIT edit;
    Look(edit);
    edit.m_pImgBackground = background.get();
    ASSERT_TRUE(edit.Create(WS_VISIBLE, RECT{10, 10, 91, 36}, &m_page, 1026, 1));
    auto frame = m_main.Compose();
    EXPECT_EQ(81 * 26, CountPixels(*frame, 0, 0, CTestMainWnd::kWidth, CTestMainWnd::kHeight, 0xFF00FF00));
    // The box's top-left corner lands at the page offset, (24, 96).
    EXPECT_EQ(0xFF00FF00u, PixelAt(*frame, 24, 96));
}

}  // namespace
