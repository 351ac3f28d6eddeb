#include "WemQorvDlg.h"

#include "AboutDlg.h"
#include "CSkinCache.h"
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
    ON_MESSAGE(WM_SIZE, OnSizeOrShow)
    ON_MESSAGE(WM_SHOWWINDOW, OnSizeOrShow)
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
    if (DeferClose()) return;
    CloseInOrder();
    CDialog::OnCancel();
}

LRESULT CWemQorvDlg::OnEndSession(WPARAM ending, LPARAM) {
    if (!ending) return 0;
    // The process may end as soon as this returns: close in order and let go of the
    // connection now; the rest of the shutdown follows if it lives on. A page whose handler
    // this came through is left to the main window's end.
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
    m_frame.Forget();   // the platform asks for the whole window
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
    if (DeferClose()) return;
    CloseInOrder();
    CDialog::OnClose();   // IDCANCEL, which ends the modal loop
}

LRESULT CWemQorvDlg::OnLayerPaint(WPARAM wParam, LPARAM lParam) {
    if (g_bClosing) return 1;
    // A caret blink changes nothing but the carets.
    if (wParam == kCaretRepaint && BlinkCarets()) return 0;
    return ComposeFrame(reinterpret_cast<const RECT*>(lParam));
}

LRESULT CWemQorvDlg::OnSizeOrShow(WPARAM, LPARAM) {
    // The platform may have made the window's own copy of its frame anew.
    m_frame.Forget();
    return Default();
}

LRESULT CWemQorvDlg::RenderLayeredWindow() { return ComposeFrame(nullptr); }

LRESULT CWemQorvDlg::ComposeFrame(const RECT* part) {
    if (!g_pImgBackground || !m_hWnd) return 0;
    const int width = static_cast<int>(g_pImgBackground->GetWidth());
    const int height = static_cast<int>(g_pImgBackground->GetHeight());
    const BOOL kept = m_frame.ContentKept() && m_frame.Width() == width && m_frame.Height() == height;
    if (!m_frame.Prepare(width, height)) return 0;
    if (part && kept) {
        // Only the part that changed, with the title band when a title text changed too.
        const RECT whole = {0, 0, width, height};
        RECT dirty;
        if (!::IntersectRect(&dirty, part, &whole)) ::SetRectEmpty(&dirty);
        if (TitleTexts() != m_drawnTitles) {
            const RECT band = {0, 0, width, kTitleBandHeight};
            ::UnionRect(&dirty, &dirty, &band);
        }
        if (::IsRectEmpty(&dirty)) return 0;
        const std::vector<CaretNote> before = m_caretNotes;
        ComposeContent(width, height, &dirty);
        if (m_frame.Remembers() && !Moved()) {
            PushPart(dirty, before);
            return 0;
        }
    } else {
        ComposeContent(width, height, nullptr);
    }

    // The carets over the content, then the frame out.
    m_frame.CopyContentToFrame();
    DrawCarets(m_frame.Dc(CLayeredFrame::kFrame));
    ModifyStyleEx(0, WS_EX_LAYERED);
    RECT changed = m_frame.ChangedRect();
    if (!::IsRectEmpty(&changed) || Moved()) {
        if (PushFrame(m_frame.Dc(CLayeredFrame::kFrame), changed))
            m_frame.Pushed();
        else
            m_frame.Forget();
    }
    return 0;
}

void CWemQorvDlg::PushPart(const RECT& dirty, const std::vector<CaretNote>& before) {
    // Only the part and the places of the carets, old and new, are made, compared and
    // pushed: elsewhere the frame on screen is the content with its carets already.
    RECT area = dirty;
    for (const CaretNote& note : before) ::UnionRect(&area, &area, &note.place);
    for (const CaretNote& note : m_caretNotes) ::UnionRect(&area, &area, &note.place);
    m_frame.CopyContentToFrame(area);
    DrawCarets(m_frame.Dc(CLayeredFrame::kFrame));
    ModifyStyleEx(0, WS_EX_LAYERED);
    const RECT changed = m_frame.ChangedRect(area);
    if (::IsRectEmpty(&changed)) return;
    m_frame.TakeIntoShown(changed);
    if (!PushFrame(m_frame.ShownDc(), changed)) m_frame.Forget();
}

BOOL CWemQorvDlg::BlinkCarets() {
    // Over the frame on screen, while it is the kept content with its carets.
    if (!m_frame.ContentKept() || !m_frame.Remembers() || Moved() || TitleTexts() != m_drawnTitles)
        return FALSE;
    RECT blink = {0, 0, 0, 0};
    for (const CaretNote& note : m_caretNotes) {
        m_frame.RestoreShown(note.place);   // the caret drawn last goes
        ::UnionRect(&blink, &blink, &note.place);
    }
    if (::IsRectEmpty(&blink)) return TRUE;
    DrawCarets(m_frame.ShownDc());
    if (!PushFrame(m_frame.ShownDc(), blink)) m_frame.Forget();
    return TRUE;
}

void CWemQorvDlg::DrawCarets(HDC dc) {
    Gdiplus::Graphics graphics(dc);
    g_pGraphics = &graphics;
    for (const CaretNote& note : m_caretNotes) {
        if (::IsChild(m_hWnd, note.window) && ::IsWindowVisible(note.window))
            ::SendMessageW(note.window, WM_LAYER_CARET, 0, 0);
    }
    graphics.Flush(Gdiplus::FlushIntentionSync);
    g_pGraphics = nullptr;
}

void CWemQorvDlg::ComposeContent(int width, int height, const RECT* dirty) {
    // The background picture, drawn once into the layer.
    if (!m_frame.LayerKept()) {
        m_frame.ClearLayer();
        Gdiplus::Graphics graphics(m_frame.Dc(CLayeredFrame::kLayer));
        graphics.DrawImage(g_pImgBackground, 0, 0, width, height);
        graphics.Flush(Gdiplus::FlushIntentionSync);
        m_frame.LayerComposed();
    }

    // The content: the background, every visible child in the platform's order, then the
    // title texts; in a part of the frame, only what reaches into it. The edits note their
    // carets.
    const RECT whole = {0, 0, width, height};
    const RECT& area = dirty ? *dirty : whole;
    if (dirty)
        m_frame.CopyLayerToContent(area);
    else
        m_frame.CopyLayerToContent();
    Gdiplus::Graphics graphics(m_frame.Dc(CLayeredFrame::kContent));
    // The mark of a pass in a GDI+ trace, a call no drawing makes: the page scale it has already.
    graphics.SetPageScale(1.0f);
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
    // The part of the frame the pass composes (the clip set first after the mark, in a trace).
    graphics.SetClip(Gdiplus::RectF(static_cast<Gdiplus::REAL>(area.left), static_cast<Gdiplus::REAL>(area.top),
                                    static_cast<Gdiplus::REAL>(area.right - area.left),
                                    static_cast<Gdiplus::REAL>(area.bottom - area.top)));
    g_pGraphics = &graphics;
    g_pDirtyRect = dirty;
    g_ptFrameOrigin = POINT{0, 0};
    ::ClientToScreen(m_hWnd, &g_ptFrameOrigin);
    std::vector<CaretNote> notes;
    g_pCaretNotes = &notes;
    PaintChildren(m_hWnd);
    g_pCaretNotes = nullptr;
    // The carets of the edits not drawn again stay owed.
    if (dirty) {
        for (const CaretNote& kept : m_caretNotes) {
            bool redrawn = false;
            for (const CaretNote& note : notes) redrawn = redrawn || note.window == kept.window;
            if (!redrawn && !WindowInDirtyRect(kept.window)) notes.push_back(kept);
        }
    }
    m_caretNotes.swap(notes);
    // The title texts, drawn after the children and so on top of them.
    if (InDirtyRect(0, 0, width, kTitleBandHeight) || InDirtyRect(0, height - 60, width, height)) {
        m_drawnTitles = TitleTexts();
        DrawTitleTexts(graphics, height);
    }
    graphics.Flush(Gdiplus::FlushIntentionSync);
    g_pDirtyRect = nullptr;
    g_pGraphics = nullptr;
    m_frame.ContentComposed();
}

std::wstring CWemQorvDlg::TitleTexts() const {
    std::wstring texts = m_strServer.str();
    texts += L'\n';
    texts += g_szStatus.Get();
    texts += L'\n';
    texts += m_nPageMask != 0 ? m_strVersion.str() : std::wstring(kVersionText);
    return texts;
}

void CWemQorvDlg::DrawTitleTexts(Gdiplus::Graphics& graphics, int height) {
    const Gdiplus::Font* title = CSkinCache::Font(L"Arial", 17, Gdiplus::FontStyleBold);
    const Gdiplus::SolidBrush* white = CSkinCache::Brush(0xFFFFFFFF);
    graphics.DrawString(m_strServer, -1, title, Gdiplus::RectF(24, 4, 0, 0), nullptr, white);
    std::wstring status = g_szStatus.Get();
    graphics.DrawString(status.c_str(), -1, title, Gdiplus::RectF(140, 4, 0, 0), nullptr, white);
    const Gdiplus::SolidBrush* versionBrush = CSkinCache::Brush(0xFF1288A1);
    if (m_nPageMask != 0) {
        graphics.DrawString(m_strVersion, -1, CSkinCache::Font(L"Arial", 16, Gdiplus::FontStyleBoldItalic),
                            Gdiplus::RectF(190, static_cast<Gdiplus::REAL>(height - 41), 0, 0), nullptr,
                            versionBrush);
    } else {
        graphics.DrawString(kVersionText, -1, CSkinCache::Font(L"Arial", 19, Gdiplus::FontStyleBoldItalic),
                            Gdiplus::RectF(320, static_cast<Gdiplus::REAL>(height - 58), 0, 0), nullptr,
                            versionBrush);
    }
}

BOOL CWemQorvDlg::Moved() const {
    RECT windowRect;
    ::GetWindowRect(m_hWnd, &windowRect);
    return windowRect.left != m_pushedAt.x || windowRect.top != m_pushedAt.y;
}

BOOL CWemQorvDlg::PushFrame(HDC frameDc, const RECT& part) {
    RECT windowRect;
    GetWindowRect(&windowRect);
    POINT topLeft = {windowRect.left, windowRect.top};
    SIZE size = {m_frame.Width(), m_frame.Height()};
    POINT source = {0, 0};
    HDC windowDc = ::GetDC(m_hWnd);
    // Only the part, where the platform takes one and keeps the rest; else the whole frame.
    typedef BOOL(WINAPI * IndirectFn)(HWND, const UPDATELAYEREDWINDOWINFO*);
    static const IndirectFn indirect = reinterpret_cast<IndirectFn>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "UpdateLayeredWindowIndirect")));
    const RECT whole = {0, 0, size.cx, size.cy};
    BOOL pushed;
    if (indirect && m_frame.Remembers() && !Moved() && !::EqualRect(&part, &whole)) {
        UPDATELAYEREDWINDOWINFO info = {};
        info.cbSize = sizeof(info);
        info.hdcDst = windowDc;
        info.pptDst = &topLeft;
        info.psize = &size;
        info.hdcSrc = frameDc;
        info.pptSrc = &source;
        info.pblend = &m_blend;
        info.dwFlags = ULW_ALPHA;
        info.prcDirty = &part;
        pushed = indirect(m_hWnd, &info);
    } else if (g_bUpdateLayeredWindowFound && g_pfnUpdateLayeredWindow) {
        pushed = g_pfnUpdateLayeredWindow(m_hWnd, windowDc, &topLeft, &size, frameDc, &source, 0, &m_blend,
                                          ULW_ALPHA);
    } else {
        pushed = ::UpdateLayeredWindow(m_hWnd, windowDc, &topLeft, &size, frameDc, &source, 0, &m_blend,
                                       ULW_ALPHA);
    }
    ::ReleaseDC(m_hWnd, windowDc);
    if (pushed) m_pushedAt = topLeft;
    return pushed;
}
