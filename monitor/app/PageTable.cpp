/*
 * Maps bar commands to page indices, lays out the present pages' bar buttons from the right, and
 * builds the page mask from each page's Detect.
 */
#include "PageTable.h"

#include "Cpage.h"

const PageTableEntry g_PageTable[kPageCount] = {
    {L"Temperature Sensors", L"TEMP", 1007},
    {L"FAN", L"FAN", 1008},
    {L"Voltage", L"Voltage", 1009},
    {L"Watch Dog Timer(WDT)", L"WDT", 1010},
    {L"DIO", L"DIO", 1011},
    {L"Smart Fan(C)", L"Smart Fan", 1012},
    {L"Event List", L"Event", 1013},
    {L"SETUP", L"SETUP", 1014},
    {L"POWER", L"POWER", 1026},
    {L"", L"CPU", 2000},
};

int PageIndexFromCommand(UINT command) {
    for (int i = 0; i < kPageCount; ++i) {
        // The first entry with that command wins.
        if (g_PageTable[i].command == command) return i;
    }
    return -1;
}

void LayoutPageBar(int mask, RECT rects[kPageCount]) {
    int x = kPageBarStart;
    for (int i = kPageCount - 1; i >= 0; --i) {
        if (!(mask & (1 << i))) {
            SetRectEmpty(&rects[i]);
            continue;
        }
        RECT& r = rects[i];
        // Packing runs from page 9 down; e.g. with pages 9 and 8 present, 9 gets 489 to 538 and 8
        // gets 439 to 488.
        r.right = x - 1 - (i % 2);
        r.left = r.right - kPageBarButtonWidth;
        r.top = kPageBarTop;
        r.bottom = kPageBarBottom;
        x = r.left;
    }
}

int DetectPages(Cpage* const pages[kPageCount]) {
    int mask = 0;
    for (int i = 0; i < kPageCount; ++i) {
        if (pages[i] && pages[i]->Detect(i) == 0) mask |= 1 << i;
    }
    return mask;
}
