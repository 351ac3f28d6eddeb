// The digital lines of the DIO page: the line counts and the layout of the pin boxes, one read
// into the pin word, the write of the output lines, the page's settings value and what a
// drawing pass shows. Window-free: the page supplies its boxes through CDioPinsHost.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "DioPinsHost.h"
#include "StatusText.h"
#include "WmiMethod.h"
#include "WmiRecords.h"

class CDioPins {
public:
    static const int kMaxPins = 24;
    static const UINT kFirstPinId = 1500;
    static const uint32_t kWriteFlag = 0x01000000;   // the data word writes bits 0-23 first
    static const int kRowWidth = 482;

    // A pin box to create: entry of the page's box table, control id, place in page
    // coordinates, read-only (an input line).
    struct PinBox {
        int entry;
        UINT id;
        RECT rect;
        bool input;
    };

    // Where line k of a row goes (toggle pictures of the given size).
    struct PinPlace {
        RECT box;       // the pin box, page coordinates
        RECT number;    // the line number's box, main-window coordinates
        POINT lamp;     // the lamp's top-left, main-window coordinates
    };

    // What one drawing pass shows, copied under the record lock.
    struct View {
        int inputs;
        int outputs;
        uint32_t pinState;
    };

    // `value` is the page's record table: entry 0 receives every read, entry 1 every write.
    CDioPins(WMIACCESS::CWmiMethod& wmi, CStatusText& status, const wchar_t* iniPath,
             ObjectValue* value, CDioPinsHost& host);

    // A read into record 0: the result when it failed, else the board's status (0: present,
    // -1: no digital I/O).
    int Detect();
    // The line counts from the read that Detect left (at most 24 boxes, inputs first) and the
    // boxes of both rows.
    std::vector<PinBox> CreatePins(SIZE toggle);
    // One read: the status text, the offline handling and the pin word.
    void Poll();
    // The worker's repaint test: the bits in which the pin word differs from the one of the
    // last repaint it asked for (that one is then the new pin word); 0 when none.
    uint32_t TakeShownChange();
    // The part of the frame (main-window coordinates) that shows the lines of `changed`: their
    // boxes and lamps (toggle and lamp pictures of the given sizes); empty when none shows.
    RECT ChangedPart(uint32_t changed, SIZE toggle, SIZE lamp) const;
    // A click on pin box `nID`: the output lines written with the write flag.
    LRESULT OnCheckChanged(WPARAM nID, LPARAM nState);
    void SaveSettings();
    void LoadSettings();

    View GetView() const;
    // The boxes take their bits from the pin word of `view`. The page's own thread only.
    void ApplyPins(const View& view);

    int Inputs() const { return m_nInputs; }
    int Outputs() const { return m_nOutputs; }
    int SlotWidth() const { return m_nSlotWidth; }
    void SetSlotWidth(int width) { m_nSlotWidth = width; }
    uint32_t PinState() const;

    static int RowSlotWidth(int count) { return kRowWidth / count; }
    static PinPlace Place(bool output, int count, int k, SIZE toggle);
    // The hexadecimal number the text begins with (its low 32 bits); 0 without a leading digit.
    static uint32_t LeadingHex(const std::wstring& text);

private:
    // The pin word of a read: the levels of the lines that have a box, inputs first.
    uint32_t PinWord(const ObjectValue& read) const;
    // The write of the output boxes' levels `shown` (bit k: output box k), with the write
    // flag. Under the record lock.
    uint32_t DataWord(uint32_t shown) const;

    WMIACCESS::CWmiMethod& m_wmi;
    CStatusText& m_status;
    const wchar_t* m_iniPath;   // read at each use: the program fills it after the pages exist
    ObjectValue* m_value;
    CDioPinsHost& m_host;

    int m_nInputs = 0;
    int m_nOutputs = 0;
    int m_nSlotWidth = 0;
    uint32_t m_nPinState = 1;
    uint32_t m_nShownState = 0;
};
