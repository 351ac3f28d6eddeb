// The test bed of a page as a real window: the stand-in main window, the in-process board
// simulator (demo board, local connection) and a scratch program directory, with the shared
// page state cleared for every test. (A display is needed.)
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../controls/SkinTestBed.h"
#include "Cpage.h"
#include "ScratchDir.h"
#include "resource.h"

class PageWindowTest : public testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    // Stops the page's worker, then destroys its window and deletes it.
    void TearDown() override;

    // Constructs the page and asks it whether it is present (Detect with `index`); when it is,
    // creates its window as the main window does, titled, at (14,86), 543 x 359, and shows it.
    // Null when absent. With `testTicks`, the timer 100 that the page's start-up set is put at
    // a minute before the page's first message is served, so that none of its ticks comes
    // (a tick while the page shows starts a read the test knows nothing of): only the ticks
    // the test gives reach the worker, and the timer still runs.
    template <class Page>
    Page* OpenPage(int index, const wchar_t* title, bool testTicks = false)
    {
        Page* page = new Page;
        m_page = page;
        m_page->m_strTitle = title;
        if (m_page->Detect(index) != 0) {
            delete page;
            m_page = nullptr;
            return nullptr;
        }
        EXPECT_TRUE(m_page->Create(IDD_PAGE, &m_main));
        if (testTicks) {
            EXPECT_TRUE(PollTimerRuns()) << "the start-up starts the polling";
        }
        ShowPage();
        return page;
    }

    CWnd* Item(UINT id) { return m_page->GetDlgItem(id); }
    // A control's rectangle in the page's coordinates.
    RECT PageRect(UINT id);
    // The tools of the page's tooltip control: the window each covers (its whole window) and
    // the text it shows, in the order they were added.
    std::vector<std::pair<HWND, std::wstring>> ToolTexts();
    // Whether the page's timer 100 runs (asked on the page's thread; a running timer is put
    // back at a minute).
    bool PollTimerRuns();
    // One tick of the page's worker whose firmware call `method` is held; meanwhile polling is
    // restarted, as a reconnection that ends then does (with a period that gives no tick while
    // the test looks), and then the call fails with a lost connection. Returns once that poll
    // has ended; false when it did not.
    bool PollLosingTheConnectionAfterARestart(const std::string& method);
    // A simulator command that must succeed.
    static std::string Sim(const std::string& command);

    CScratchDir m_dir;
    CTestMainWnd& m_main = SharedMainWindow();
    Cpage* m_page = nullptr;

private:
    void ShowPage();
};
