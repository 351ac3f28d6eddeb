// A main window with one page on it, for the skinned controls.
#pragma once

#include <gtest/gtest.h>

#include "Cpage.h"
#include "SkinTestBed.h"
#include "resource.h"

class ControlsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_main.m_hWnd);
        ::SetCursorPos(1200, 1000);   // off the window: no control starts under the mouse
        ASSERT_TRUE(m_page.Create(IDD_PAGE, &m_main));
        m_page.MoveWindow(14, 86, 543, 359, FALSE);
        m_page.ShowWindow(SW_SHOW);
        ::SetForegroundWindow(m_main);
        PumpPending();
        m_main.ClearReceived();
    }
    void TearDown() override {
        m_page.DestroyWindow();
        PumpPending();
    }

    // The screen point at the centre of a control, for real mouse positions.
    static POINT CentreOf(const CWnd& wnd) {
        RECT r;
        wnd.GetWindowRect(&r);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    // The mouse messages of a double click on a control, as the system delivers them to a
    // window whose class takes double clicks: the second press comes as WM_LBUTTONDBLCLK.
    static void DoubleClick(CWnd& control) {
        RECT r;
        control.GetClientRect(&r);
        const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        for (UINT press : {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}) {
            control.SendMessage(press, MK_LBUTTON, at);
            control.SendMessage(WM_LBUTTONUP, 0, at);
        }
        PumpPending();
    }

    CTestMainWnd& m_main = SharedMainWindow();
    Cpage m_page;
};
