// The main window with one control of each kind on it, for end-to-end tests of the controls
// under real input. What the controls tell their parent is shown as the server text of the
// title area, so the test reads it from the drawing trace.
#include <winsock2.h>
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "CLogin.h"
#include "CMyButton.h"
#include "CMyCheckBox.h"
#include "CMyEDIT.h"
#include "CSkinCache.h"
#include "SharedPictures.h"
#include "WemQorvDlg.h"
#include "WindowMessages.h"

namespace {

// The handlers below report these ids, so a test finds each control's report by the id of that
// control.
const UINT kIdButton = 1007;
const UINT kIdCheck = 1500;
const UINT kIdDigits = 1015;
const UINT kIdAddress = 1016;
const UINT kIdPassword = 1017;

// Builds on the application's own dialog, so the controls sit on the real main window. Every
// report goes through m_strServer and a redraw.
class CControlsDemoDlg : public CWemQorvDlg {
protected:
    BOOL OnInitDialog() override {
        // The base set-up runs first, and the controls are then created as children of the
        // initialised dialog.
        CWemQorvDlg::OnInitDialog();
        g_Login.ShowWindow(SW_HIDE);   // the controls sit where the login view would cover them

        m_button.m_strFontName = L"Arial";
        m_button.m_fFontSize = 12;
        // The current colour and image start as the normal ones, and the hover values are kept
        // separately.
        m_button.m_crNormal = m_button.m_crCurrent = 0xFFFFFFFF;
        m_button.m_crHover = 0xFF9F8923;
        // These pictures come from LoadSharedPictures, which InitInstance runs before the dialog
        // is built.
        m_button.m_pImgNormal = m_button.m_pImgCurrent = g_pImgPageButtons[0];
        m_button.m_pImgHover = g_pImgPageButtons[1];
        m_button.Create(L"TEMP", WS_VISIBLE, RECT{135, 49, 184, 86}, this, kIdButton, 0, 71, 0);

        m_check.m_pImgUnchecked = m_check.m_pImgCurrent = g_pImgUnchecked;
        m_check.m_pImgChecked = g_pImgChecked;
        m_check.m_pImgUncheckedHover = g_pImgUncheckedHover;
        m_check.m_pImgCheckedHover = g_pImgCheckedHover;
        m_check.Create(L"Alert", WS_VISIBLE, RECT{40, 150, 164, 174}, this, kIdCheck, 1);

        // The three edits share one background and font and differ in style: ES_NUMBER,
        // kEditIPAddress and ES_PASSWORD. Their font sizes are 18, 20 and 30.
        Look(m_digits, 18);
        m_digits.Create(WS_VISIBLE | ES_NUMBER, RECT{40, 200, 121, 226}, this, kIdDigits, 0);
        Look(m_address, 20);
        m_address.Create(WS_VISIBLE | kEditIPAddress, RECT{40, 240, 322, 277}, this, kIdAddress, 0);
        Look(m_password, 30);
        m_password.Create(WS_VISIBLE | ES_PASSWORD, RECT{40, 290, 322, 327}, this, kIdPassword, 0);

        // Reported only after every control exists, so a test that reads "ready" can start sending
        // input.
        Report(L"ready");
        return TRUE;
    }

    // ON_BN_CLICKED routes the button's click here.
    void OnButton() { Report(L"clicked 1007"); }
    LRESULT OnCheckChanged(WPARAM id, LPARAM state) {
        CString text;
        // For example, id 1500 with state 1 gives "check 1500 1".
        text.Format(L"check %u %d", static_cast<unsigned>(id), static_cast<int>(state));
        Report(text);
        return 0;
    }
    LRESULT OnEditChanged(WPARAM id, LPARAM) {
        CString text;
        // One counter serves all three edits and is pre-incremented. The first change anywhere
        // reads, for example, "edit 1015 1", and the next change in any edit reads 2.
        text.Format(L"edit %u %d", static_cast<unsigned>(id), ++m_nEditChanges);
        Report(text);
        return 0;
    }

    DECLARE_MESSAGE_MAP()

private:
    static void Look(CMyEDIT& edit, float size) {
        edit.m_pImgBackground = g_pImgEditBox;
        edit.m_strFontName = L"Arial";
        edit.m_fFontSize = size;
    }
    // Sets the text as the title area's server text and redraws straight away, so the drawing
    // trace holds each report in turn.
    void Report(const CString& text) {
        m_strServer = text;
        RenderLayeredWindow();
    }

    CMyButton m_button;
    CMyCheckBox m_check;
    CMyEDIT m_digits;
    CMyEDIT m_address;
    CMyEDIT m_password;
    int m_nEditChanges = 0;
};

BEGIN_MESSAGE_MAP(CControlsDemoDlg, CWemQorvDlg)
    ON_BN_CLICKED(kIdButton, OnButton)
    ON_MESSAGE(WM_CHECK_CHANGED, OnCheckChanged)
    ON_MESSAGE(WM_EDIT_CHANGED, OnEditChanged)
END_MESSAGE_MAP()

class CControlsDemoApp : public CWinApp {
public:
    BOOL InitInstance() override {
        Gdiplus::GdiplusStartupInput input;
        ULONG_PTR token = 0;
        // If GDI+ cannot start, InitInstance returns FALSE before anything else is set up.
        if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return FALSE;
        LoadSharedPictures();
        {
            CControlsDemoDlg dlg;
            // m_pMainWnd points at the stack dialog only while DoModal runs. It is cleared before
            // the dialog is destroyed at the end of the block.
            m_pMainWnd = &dlg;
            dlg.DoModal();
            m_pMainWnd = nullptr;
        }
        // Teardown runs in reverse order of set-up: the pictures first, then the skin cache, then
        // GDI+ itself.
        DeleteSharedPictures();
        CSkinCache::Release();
        Gdiplus::GdiplusShutdown(token);
        // The modal dialog is the whole program, and InitInstance returns FALSE on every path.
        return FALSE;
    }
};

CControlsDemoApp theDemoApp;

}  // namespace
