// A page window as the main window makes it, for the tests of the pages: the in-process board
// simulator with a local connection, a scratch program directory and the shared stand-in main
// window. A page test derives its fixture from PageWindowTest.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "../controls/SkinTestBed.h"
#include "Cpage.h"
#include "ScratchDir.h"
#include "resource.h"

class PageWindowTest : public testing::Test {
protected:
    static void SetUpTestSuite();   // COM and the simulator
    void SetUp() override;          // demo board, local connection, paths in the scratch folder
    void TearDown() override;       // the page's worker stopped, its window gone, the page deleted

    // Asks the new page whether it is present (Detect with `index`) and, when it is, creates
    // its window at (14,86) and shows it, as the main window does. Null when absent.
    template <class Page>
    Page* Open(int index, const wchar_t* title)
    {
        Page* page = new Page;
        page->m_strTitle = title;
        if (page->Detect(index) != 0) {
            delete page;
            return nullptr;
        }
        m_page = page;
        Created();
        return page;
    }

    CWnd* Item(UINT id) { return m_page->GetDlgItem(id); }
    // Whether timer 100 runs (asked on the page's own thread, then put back).
    bool PollTimerRuns();
    // A simulator command that must succeed; its answer.
    static std::string Sim(const std::string& command);

    CScratchDir m_dir;
    CTestMainWnd& m_main = SharedMainWindow();
    Cpage* m_page = nullptr;

private:
    void Created();
};
