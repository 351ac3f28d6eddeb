#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "ClassLib.h"

namespace {

const UINT WM_FROM_WORKER = WM_APP + 5;
const int kEditId = 1000;

// Built before the entry point, like the program's static dialogs: needs no window.
class CStaticDlg : public CDialog {
public:
    CStaticDlg() : CDialog(301) {}
};
CStaticDlg g_staticDlg;

class CModalDlg : public CDialog {
public:
    enum class Mode { WorkerSends, KeyToEdit, PostClose, DataExchange };

    explicit CModalDlg(Mode mode) : CDialog(300), m_mode(mode) {}
    ~CModalDlg() override {
        if (m_worker.joinable()) m_worker.join();
    }

    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->message == WM_KEYDOWN && msg->wParam == VK_F9) {
            m_order.push_back(L"dialog");
            EndDialog(9);
            return TRUE;
        }
        return CDialog::PreTranslateMessage(msg);
    }

    Mode m_mode;
    DWORD m_uiThread = 0;
    DWORD m_handlerThread = 0;
    std::atomic<LRESULT> m_workerResult{0};
    std::vector<std::wstring> m_order;
    CString m_text = L"1234567";

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        m_uiThread = ::GetCurrentThreadId();
        m_edit.SubclassDlgItem(kEditId, this);
        m_edit.m_order = &m_order;
        HWND self = m_hWnd;
        switch (m_mode) {
        case Mode::WorkerSends:
            // sent, not posted: the worker waits until the modal loop has served it
            m_worker = std::thread([this, self] { m_workerResult = ::SendMessageW(self, WM_FROM_WORKER, 0, 0); });
            break;
        case Mode::KeyToEdit:
            ::PostMessageW(m_edit.m_hWnd, WM_KEYDOWN, VK_F9, 0);
            break;
        case Mode::PostClose:
            PostMessage(WM_CLOSE);
            break;
        case Mode::DataExchange:
            break;
        }
        return TRUE;
    }

    void DoDataExchange(CDataExchange* dx) override {
        DDX_Text(dx, kEditId, m_text);
        DDV_MaxChars(dx, kEditId, m_text, 4);
    }

    LRESULT OnFromWorker(WPARAM, LPARAM) {
        m_handlerThread = ::GetCurrentThreadId();
        EndDialog(42);
        return 77;
    }

    DECLARE_MESSAGE_MAP()

private:
    class CRecordingEdit : public CEdit {
    public:
        BOOL PreTranslateMessage(MSG* msg) override {
            if (msg->message == WM_KEYDOWN && m_order) m_order->push_back(L"edit");
            return FALSE;
        }
        std::vector<std::wstring>* m_order = nullptr;
    };

    CRecordingEdit m_edit;
    std::thread m_worker;
};

BEGIN_MESSAGE_MAP(CModalDlg, CDialog)
    ON_MESSAGE(WM_FROM_WORKER, OnFromWorker)
END_MESSAGE_MAP()

TEST(DialogTest, ModalLoopServesMessagesSentFromOtherThreads) {
    CModalDlg dlg(CModalDlg::Mode::WorkerSends);
    EXPECT_EQ(42, dlg.DoModal());
    EXPECT_EQ(dlg.m_uiThread, dlg.m_handlerThread);
    EXPECT_EQ(::GetCurrentThreadId(), dlg.m_handlerThread);
    EXPECT_EQ(77, dlg.m_workerResult.load());
    EXPECT_EQ(nullptr, dlg.m_hWnd);   // the window is gone, the object stays usable
}

TEST(DialogTest, PreTranslateRunsOnTheTargetThenItsParents) {
    CModalDlg dlg(CModalDlg::Mode::KeyToEdit);
    EXPECT_EQ(9, dlg.DoModal());
    std::vector<std::wstring> expected = {L"edit", L"dialog"};
    EXPECT_EQ(expected, dlg.m_order);
}

TEST(DialogTest, DefaultCloseCancels) {
    CModalDlg dlg(CModalDlg::Mode::PostClose);
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
}

TEST(DialogTest, DataExchangeLimitsTheField) {
    // Filled on start (limit set, text shown); OK reads it back cut to the limit.
    class COkDlg : public CModalDlg {
    public:
        COkDlg() : CModalDlg(Mode::DataExchange) {}
        BOOL OnInitDialog() override {
            CModalDlg::OnInitDialog();
            m_limit = static_cast<int>(::SendDlgItemMessageW(m_hWnd, kEditId, EM_GETLIMITTEXT, 0, 0));
            PostMessage(WM_COMMAND, IDOK);
            return TRUE;
        }
        int m_limit = 0;
    } dlg;
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(4, dlg.m_limit);
    EXPECT_STREQ(L"1234", dlg.m_text);
}

// Counts the change notifications of its edit that reach its map.
class CChangeCountDlg : public CDialog {
public:
    CChangeCountDlg() : CDialog(300) {}
    CString m_text = L"filled";
    std::vector<std::wstring> m_seen;   // the edit's text at each notification

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();                  // fills the edit: no notification
        ::SetDlgItemTextW(m_hWnd, kEditId, L"typed");   // an ordinary change: one
        UpdateData(TRUE);                         // reading notifies nothing either
        PostMessage(WM_COMMAND, IDCANCEL);
        return TRUE;
    }
    void DoDataExchange(CDataExchange* dx) override { DDX_Text(dx, kEditId, m_text); }
    void OnEditChange() { m_seen.push_back(GetDlgItem(kEditId)->GetWindowText().str()); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CChangeCountDlg, CDialog)
    ON_EN_CHANGE(kEditId, OnEditChange)
END_MESSAGE_MAP()

TEST(DialogTest, DataExchangeKeepsControlNotificationsFromTheDialog) {
    CChangeCountDlg dlg;
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_EQ(std::vector<std::wstring>{L"typed"}, dlg.m_seen);
    EXPECT_STREQ(L"typed", dlg.m_text);
}

TEST(DialogTest, ModelessChildDialog) {
    CWnd parent;
    RECT r = {0, 0, 300, 200};
    ASSERT_TRUE(parent.CreateEx(0, L"STATIC", L"", WS_POPUP, r, nullptr, 0));
    ASSERT_EQ(nullptr, g_staticDlg.m_hWnd);
    ASSERT_TRUE(g_staticDlg.Create(301, &parent));
    EXPECT_EQ(parent.m_hWnd, ::GetParent(g_staticDlg.m_hWnd));
    EXPECT_TRUE(g_staticDlg.GetStyle() & WS_CHILD);
    EXPECT_EQ(&g_staticDlg, CWnd::FromHandlePermanent(g_staticDlg.m_hWnd));
    parent.DestroyWindow();   // takes the child with it
    EXPECT_EQ(nullptr, g_staticDlg.m_hWnd);
}

// Runs what it is given when WM_PROBE reaches it.
const UINT WM_PROBE = WM_APP + 6;
class CProbeWnd : public CWnd {
public:
    std::function<void()> m_onProbe;

protected:
    LRESULT OnProbe(WPARAM, LPARAM) {
        if (m_onProbe) m_onProbe();
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CProbeWnd, CWnd)
    ON_MESSAGE(WM_PROBE, OnProbe)
END_MESSAGE_MAP()

TEST(DialogTest, AWindowKnowsWhenItsHandlerIsOnTheStackUnderANestedLoop) {
    CProbeWnd page, control, other;
    ASSERT_TRUE(page.CreateEx(0, L"STATIC", L"", WS_POPUP, RECT{0, 0, 100, 100}, nullptr, 0));
    ASSERT_TRUE(control.CreateEx(0, L"STATIC", L"", WS_CHILD, RECT{0, 0, 10, 10}, &page, 7));
    ASSERT_TRUE(other.CreateEx(0, L"STATIC", L"", WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0));
    // What `other`'s handler sees: the page's handler, a handler on the page or inside it,
    // the control's handler, its own.
    std::vector<std::vector<BOOL>> seen;
    other.m_onProbe = [&] {
        seen.push_back({page.IsHandlingMessage(), page.IsHandlingMessage(TRUE), control.IsHandlingMessage(),
                        other.IsHandlingMessage()});
    };
    // A modal dialog run from a handler: its loop serves what reaches other windows meanwhile.
    auto nestedLoop = [&] {
        other.PostMessage(WM_PROBE);
        CModalDlg dlg(CModalDlg::Mode::PostClose);
        EXPECT_EQ(IDCANCEL, dlg.DoModal());
    };
    page.m_onProbe = nestedLoop;
    control.m_onProbe = nestedLoop;

    page.SendMessage(WM_PROBE);
    control.SendMessage(WM_PROBE);
    other.SendMessage(WM_PROBE);
    const std::vector<std::vector<BOOL>> expected = {
        {TRUE, TRUE, FALSE, TRUE},    // inside the page's handler
        {FALSE, TRUE, TRUE, TRUE},    // inside the handler of a window on the page
        {FALSE, FALSE, FALSE, TRUE},  // on its own
    };
    EXPECT_EQ(expected, seen);
    EXPECT_FALSE(page.IsHandlingMessage(TRUE));
    EXPECT_FALSE(other.IsHandlingMessage());
}

TEST(DialogTest, MissingTemplate) {
    CDialog dlg(4444);
    EXPECT_EQ(-1, dlg.DoModal());
}

}  // namespace
