#include "WemQorvDlg.h"

#include "AboutDlg.h"
#include "Reconnect.h"
#include "RenderState.h"
#include "SharedPictures.h"
#include "StatusText.h"
#include "WindowMessages.h"
#include "WmiMethod.h"
#include "resource.h"

UpdateLayeredWindowFn g_pfnUpdateLayeredWindow = nullptr;
BOOL g_bUpdateLayeredWindowFound = FALSE;

namespace {
const UINT kAboutCommand = 0x10;
const int kWindowWidth = 567;
const int kWindowHeight = 500;
}  // namespace

BEGIN_MESSAGE_MAP(CWemQorvDlg, CDialog)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_WM_LBUTTONDOWN()
    ON_MESSAGE(WM_LAYER_PAINT, OnLayerPaint)
    ON_WM_NCPAINT()
    ON_WM_CLOSE()
    ON_MESSAGE(WM_LOGIN_DONE, OnLoginDone)
    ON_COMMAND_RANGE(1007, 1014, OnPageButton)
    ON_COMMAND_RANGE(1026, 1026, OnPageButton)
    ON_COMMAND_RANGE(2000, 2000, OnPageButton)
    ON_BN_CLICKED(1003, OnCloseButton)
    ON_BN_CLICKED(1002, OnMinimizeButton)
    ON_MESSAGE(WM_SAVE_SETTINGS, OnSaveSettings)
    ON_MESSAGE(WM_LOAD_SETTINGS, OnLoadSettings)
    ON_MESSAGE(WM_CONNECTION_LOST, OnConnectionLost)
    ON_WM_TIMER()
    ON_MESSAGE(kReconnectSucceeded, OnReconnectSucceeded)
    ON_MESSAGE(kReconnectEnded, OnReconnectEnded)
    ON_MESSAGE(WM_RECONNECTED, OnReconnected)
    ON_MESSAGE(WM_ENDSESSION, OnEndSession)
END_MESSAGE_MAP()

CWemQorvDlg::CWemQorvDlg() : CDialog(IDD_QORVPLUS_DIALOG) {
    m_hIcon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME));
    ConstructPages();
}

CWemQorvDlg::~CWemQorvDlg() {
    if (m_hReconnectThread) ::CloseHandle(m_hReconnectThread);
    ClosePages(FALSE);
    DeletePageButtonPictures();
    if (m_hUser32) {
        ::FreeLibrary(m_hUser32);
        m_hUser32 = nullptr;
        g_pfnUpdateLayeredWindow = nullptr;
        g_bUpdateLayeredWindowFound = FALSE;
    }
}

BOOL CWemQorvDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    if (HMENU menu = GetSystemMenu(FALSE)) {
        CString about;
        about.LoadString(IDS_ABOUTBOX);
        if (!about.IsEmpty()) {
            ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            ::AppendMenuW(menu, MF_STRING, kAboutCommand, about);
        }
    }

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    CString title;
    title.Format(L"Qorv %s", kVersionText);
    SetWindowText(title);

    m_hUser32 = ::LoadLibraryW(L"user32.dll");
    if (m_hUser32) {
        g_pfnUpdateLayeredWindow = reinterpret_cast<UpdateLayeredWindowFn>(
            reinterpret_cast<void*>(::GetProcAddress(m_hUser32, "UpdateLayeredWindow")));
        g_bUpdateLayeredWindowFound = g_pfnUpdateLayeredWindow != nullptr;
    }

    LoadPageButtonPictures();

    m_blend.BlendOp = AC_SRC_OVER;
    m_blend.BlendFlags = 0;
    m_blend.SourceConstantAlpha = 255;
    m_blend.AlphaFormat = AC_SRC_ALPHA;

    int screenWidth = ::GetSystemMetrics(SM_CXSCREEN);
    int screenHeight = ::GetSystemMetrics(SM_CYSCREEN);
    if (screenWidth > 800 && screenHeight > 600) {
        MoveWindow((screenWidth - kWindowWidth) / 2, (screenHeight - kWindowHeight) / 2,
                   kWindowWidth, kWindowHeight);
    }
    CreateLoginView();
    return TRUE;
}

BOOL CWemQorvDlg::PreTranslateMessage(MSG* msg) {
    // No key may end the program's only window (the dialog manager turns Esc and Break into
    // IDCANCEL, Enter into IDOK).
    if (msg->message == WM_KEYDOWN &&
        (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN || msg->wParam == VK_CANCEL))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

// IDOK and IDCANCEL end the modal loop, whoever sends them: never without the ordered close.
void CWemQorvDlg::OnOK() { OnCancel(); }

void CWemQorvDlg::OnCancel() {
    CloseInOrder();
    CDialog::OnCancel();
}

LRESULT CWemQorvDlg::OnEndSession(WPARAM ending, LPARAM) {
    if (!ending) return 0;
    // The process may end as soon as this returns: close in order and let go of the
    // connection now; the rest of the shutdown follows if it lives on.
    CloseInOrder();
    WMIACCESS::g_WmiMethod.Close();
    EndDialog(IDCANCEL);
    return 0;
}

void CWemQorvDlg::OnSysCommand(UINT id, LPARAM lParam) {
    if ((id & 0xFFF0) == kAboutCommand) {
        CAboutDlg about;
        about.DoModal();
    } else {
        CDialog::OnSysCommand(id, lParam);
    }
}

void CWemQorvDlg::OnPaint() {
    if (IsIconic()) {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(m_hWnd, &ps);
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        RECT client;
        GetClientRect(&client);
        int x = (client.right - client.left - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
        int y = (client.bottom - client.top - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
        ::DrawIcon(dc, x, y, m_hIcon);
        ::EndPaint(m_hWnd, &ps);
        return;
    }
    RenderLayeredWindow();
    CDialog::OnPaint();
}

HCURSOR CWemQorvDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void CWemQorvDlg::OnLButtonDown(UINT flags, CPoint point) {
    // A press on any free point moves the window as if its caption had been grabbed.
    ::SystemParametersInfoW(SPI_SETDRAGFULLWINDOWS, TRUE, nullptr, 0);
    POINT screen = point;
    ::ClientToScreen(m_hWnd, &screen);
    PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(screen.x, screen.y));
    CDialog::OnLButtonDown(flags, point);
}

void CWemQorvDlg::OnNcPaint() {}   // no non-client area

void CWemQorvDlg::OnClose() {
    CloseInOrder();
    CDialog::OnClose();   // IDCANCEL, which ends the modal loop
}

LRESULT CWemQorvDlg::OnLayerPaint(WPARAM, LPARAM) {
    if (g_bClosing) return 1;
    return RenderLayeredWindow();
}

LRESULT CWemQorvDlg::RenderLayeredWindow() {
    if (!g_pImgBackground || !m_hWnd) return 0;
    const int width = static_cast<int>(g_pImgBackground->GetWidth());
    const int height = static_cast<int>(g_pImgBackground->GetHeight());

    HDC windowDc = ::GetDC(m_hWnd);
    HDC frameDc = ::CreateCompatibleDC(windowDc);
    // A 32-bit top-down DIB section keeps the alpha channel on every display; a bitmap
    // compatible with a 24-bit screen would drop it and the window would not show.
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP frame = ::CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = ::SelectObject(frameDc, frame);

    RECT windowRect;
    GetWindowRect(&windowRect);
    {
        Gdiplus::Graphics graphics(frameDc);
        graphics.DrawImage(g_pImgBackground, 0, 0, width, height);
        graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
        g_pGraphics = &graphics;

        for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            if (::IsWindowVisible(child)) ::SendMessageW(child, WM_LAYER_PAINT, 0, 0);
        }
        DrawTitleTexts(graphics, height);
        graphics.Flush(Gdiplus::FlushIntentionSync);

        ModifyStyleEx(0, WS_EX_LAYERED);
        POINT topLeft = {windowRect.left, windowRect.top};
        SIZE size = {width, height};
        PushFrame(windowDc, frameDc, topLeft, size);
        g_pGraphics = nullptr;
    }
    ::SelectObject(frameDc, previous);
    ::DeleteObject(frame);
    ::DeleteDC(frameDc);
    ::ReleaseDC(m_hWnd, windowDc);
    return 0;
}

void CWemQorvDlg::DrawTitleTexts(Gdiplus::Graphics& graphics, int height) {
    Gdiplus::FontFamily family(L"Arial");
    {
        Gdiplus::Font font(&family, 17, Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
        Gdiplus::SolidBrush brush(Gdiplus::Color(0xFFFFFFFF));
        graphics.DrawString(m_strServer, -1, &font, Gdiplus::RectF(24, 4, 0, 0), nullptr, &brush);
        std::wstring status = g_szStatus.Get();
        graphics.DrawString(status.c_str(), -1, &font, Gdiplus::RectF(140, 4, 0, 0), nullptr, &brush);
    }
    Gdiplus::SolidBrush versionBrush(Gdiplus::Color(0xFF1288A1));
    if (m_nPageMask != 0) {
        Gdiplus::Font font(&family, 16, Gdiplus::FontStyleBoldItalic, Gdiplus::UnitPixel);
        graphics.DrawString(m_strVersion, -1, &font,
                            Gdiplus::RectF(190, static_cast<Gdiplus::REAL>(height - 41), 0, 0),
                            nullptr, &versionBrush);
    } else {
        Gdiplus::Font font(&family, 19, Gdiplus::FontStyleBoldItalic, Gdiplus::UnitPixel);
        graphics.DrawString(kVersionText, -1, &font,
                            Gdiplus::RectF(320, static_cast<Gdiplus::REAL>(height - 58), 0, 0),
                            nullptr, &versionBrush);
    }
}

BOOL CWemQorvDlg::PushFrame(HDC windowDc, HDC frameDc, POINT topLeft, SIZE size) {
    POINT source = {0, 0};
    if (g_bUpdateLayeredWindowFound && g_pfnUpdateLayeredWindow)
        return g_pfnUpdateLayeredWindow(m_hWnd, windowDc, &topLeft, &size, frameDc, &source, 0,
                                        &m_blend, ULW_ALPHA);
    return ::UpdateLayeredWindow(m_hWnd, windowDc, &topLeft, &size, frameDc, &source, 0, &m_blend,
                                 ULW_ALPHA);
}
