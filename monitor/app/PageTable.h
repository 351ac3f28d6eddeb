// The main window's ten pages: what each is called on the page bar, its command and pictures,
// and where its bar button goes when the pages present are known.
#pragma once

#include <winsock2.h>
#include <windows.h>

class Cpage;

const int kPageCount = 10;

// Positions in the page table (the index is also the page's bit in the page mask and the
// argument of its Detect).
enum PageIndex {
    kPageTemp = 0,
    kPageFan = 1,
    kPageVoltage = 2,
    kPageWdt = 3,
    kPageDio = 4,
    kPageSmartFan = 5,
    kPageLog = 6,
    kPageSetup = 7,
    kPagePower = 8,
    kPageCpu = 9,
};

struct PageTableEntry {
    const wchar_t* title;     // the page's m_strTitle
    const wchar_t* caption;   // its bar button's caption
    UINT command;             // its bar button's command id
};

extern const PageTableEntry g_PageTable[kPageCount];

// The page whose bar button sends `command`, or -1.
int PageIndexFromCommand(UINT command);

// Bar buttons: packed from the right, starting at x 540, 49 wide, from y 49 to 86; one free
// pixel right of a button of even index, two of an odd one. Absent pages leave no gap.
const int kPageBarStart = 540;
const int kPageBarButtonWidth = 49;
const int kPageBarTop = 49;
const int kPageBarBottom = 86;
const int kPageBarTextY = 71;

// The rectangle of every present page's button (bit i of `mask`: page i present); the
// rectangles of absent pages are emptied.
void LayoutPageBar(int mask, RECT rects[kPageCount]);

// Asks each page, index 0 to 9, whether it is present (Detect(i) == 0); null pages count as
// absent. The bits of the present pages.
int DetectPages(Cpage* const pages[kPageCount]);
