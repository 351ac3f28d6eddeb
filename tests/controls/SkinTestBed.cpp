/*
 * Test bed for windows that paint into a composed frame. A GDI+ environment starts before the
 * first test and shuts down after the last. One lazily created main window serves every test.
 * Compose points the global g_pGraphics at a fresh bitmap while it sends WM_LAYER_PAINT to each
 * visible child, so children draw into that bitmap only during the pass. WindowProc records what
 * the children send, and tests read it back with Received and check pixels with the helpers at the
 * end.
 */
#include "SkinTestBed.h"

#include <gtest/gtest.h>

#include "CSkinCache.h"
#include "RenderState.h"
#include "StatusText.h"
#include "WindowMessages.h"

namespace {

class CTestApp : public CWinApp {};

class GdiplusEnvironment : public testing::Environment {
public:
    void SetUp() override {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::Ok, Gdiplus::GdiplusStartup(&m_token, &input, nullptr));
    }
    void TearDown() override {
        // The skin cache is released before GdiplusShutdown, so whatever it holds is freed while
        // GDI+ is still running.
        CSkinCache::Release();
        Gdiplus::GdiplusShutdown(m_token);
    }

private:
    ULONG_PTR m_token = 0;
};

// Registered at namespace scope, so gtest calls SetUp before any test and TearDown after all of
// them. gtest takes ownership of the object.
testing::Environment* const g_gdiplus = testing::AddGlobalTestEnvironment(new GdiplusEnvironment);

const wchar_t kMainClass[] = L"QorvTestMain";

}  // namespace

CWinApp& TestApp() {
    // Built on first use, so the application object exists before the first window asks for it.
    static CTestApp app;
    return app;
}

CTestMainWnd& SharedMainWindow() {
    // Created once and never destroyed. Every call clears the record and the callback, so a test
    // never sees messages or a hook left by an earlier test.
    static CTestMainWnd* main = nullptr;
    if (!main) {
        main = new CTestMainWnd;   // lives as long as the program
        if (!main->Create()) ADD_FAILURE() << "no test main window";
    }
    main->ClearReceived();
    main->m_onConnectionLost = nullptr;
    return *main;
}

BOOL CTestMainWnd::Create() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kMainClass;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    ::RegisterClassW(&wc);   // fails harmlessly when already registered
    // The main window is published before CreateEx, so it is already the application's main window
    // while it is being created.
    TestApp().m_pMainWnd = this;
    // On screen this spans (40,40) to (607,540) for the 567 x 500 window.
    RECT r = {40, 40, 40 + kWidth, 40 + kHeight};
    if (!CreateEx(0, kMainClass, L"test main", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, r, nullptr, 0))
        return FALSE;
    // The first message routed through the class library publishes the main window handle.
    SendMessage(WM_NULL);
    // Succeeds only if the handle the class library published is this window's own.
    return CWinApp::GetMainHwnd() == m_hWnd;
}

std::unique_ptr<Gdiplus::Bitmap> CTestMainWnd::Compose() {
    // A new 567 x 500 ARGB bitmap on each call, owned by the caller.
    auto frame = std::make_unique<Gdiplus::Bitmap>(kWidth, kHeight, PixelFormat32bppARGB);
    {
        Gdiplus::Graphics graphics(frame.get());
        // An opaque white background, so a pixel no child draws reads 0xFFFFFFFF.
        graphics.Clear(Gdiplus::Color(0xFFFFFFFF));
        // Whole pixels of the exact colour, so tests can find what was drawn.
        graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintSingleBitPerPixel);
        // Children draw through g_pGraphics only while it points at this local Graphics. It is
        // reset before the Graphics goes out of scope.
        g_pGraphics = &graphics;
        // Children are visited in the order GetWindow returns them, from the first child down the
        // z-order. Hidden ones are skipped.
        for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            // SendMessageW returns only after the child has handled the paint, so the frame is
            // complete when the loop ends.
            if (::IsWindowVisible(child)) ::SendMessageW(child, WM_LAYER_PAINT, 0, 0);
        }
        g_pGraphics = nullptr;
    }
    return frame;
}

std::vector<CRecordedMessage> CTestMainWnd::Received(UINT message) const {
    std::vector<CRecordedMessage> out;
    // Copies the records for one message id, in the order they arrived.
    for (const CRecordedMessage& m : m_received)
        if (m.message == message) out.push_back(m);
    return out;
}

LRESULT CTestMainWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LAYER_PAINT:
        // Counted on every layer paint. The counter is atomic so LayerPaints can be read from
        // another thread.
        ++m_nLayerPaints;
        // A non-null lParam is read as the RECT of the part being repainted. A null lParam is
        // recorded as an empty rectangle, standing for the whole frame. The status text is
        // captured as it stands when the message arrives.
        m_received.push_back({message, wParam, lParam, g_szStatus.Get(),
                              lParam ? *reinterpret_cast<const RECT*>(lParam) : RECT{0, 0, 0, 0}});
        // The sender receives 1 while g_bClosing is set and 0 otherwise.
        return g_bClosing ? 1 : 0;
    case WM_CONNECTION_LOST:
        m_received.push_back({message, wParam, lParam, g_szStatus.Get(), RECT{0, 0, 0, 0}});
        // The callback runs after the message is recorded, so it already sees this message in
        // Received.
        if (m_onConnectionLost) m_onConnectionLost();
        return 0;
    case WM_NCLBUTTONDOWN:   // recorded only: no move loop in a test
    case WM_CHECK_CHANGED:
    case WM_EDIT_CHANGED:
    case WM_SAVE_SETTINGS:
    case WM_LOAD_SETTINGS:
        // Recorded with an empty status and answered 0, with no default handling.
        m_received.push_back({message, wParam, lParam, L"", RECT{0, 0, 0, 0}});
        return 0;
    case WM_COMMAND: {
        // What a control consumes (reflected back to it) never reaches the parent.
        LRESULT result = 0;
        // OnWndMsg gives the class library's routing the first chance. Only commands it leaves
        // unhandled are recorded and passed to DefWindowProc.
        if (OnWndMsg(message, wParam, lParam, &result)) return result;
        m_received.push_back({message, wParam, lParam, L"", RECT{0, 0, 0, 0}});
        return DefWindowProc(message, wParam, lParam);
    }
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

std::unique_ptr<Gdiplus::Bitmap> MakeSolidPicture(int width, int height, Gdiplus::ARGB colour) {
    auto picture = std::make_unique<Gdiplus::Bitmap>(width, height, PixelFormat32bppARGB);
    Gdiplus::Graphics g(picture.get());
    g.Clear(Gdiplus::Color(colour));
    return picture;
}

Gdiplus::ARGB PixelAt(Gdiplus::Bitmap& frame, int x, int y) {
    Gdiplus::Color c;
    frame.GetPixel(x, y, &c);
    // Returns the packed 32-bit ARGB value; for example, an untouched pixel of a composed frame
    // reads 0xFFFFFFFF.
    return c.GetValue();
}

// The ranges are half-open. For example, left 0, right 3, top 0, bottom 2 scans 6 pixels, and an
// empty range gives 0.
int CountPixels(Gdiplus::Bitmap& frame, int left, int top, int right, int bottom, Gdiplus::ARGB colour) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (PixelAt(frame, x, y) == colour) ++n;
    return n;
}

