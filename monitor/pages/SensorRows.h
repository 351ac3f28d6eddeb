// The sensor rows of the temperature and fan pages: at most five firmware objects of one kind,
// each with a reading, a high and a low limit and an Alert box; the limit test, the alarm text
// and bit, one polling step, the limit and Alert handlers, the page's settings value and the
// hourly sensor log. Window-free: the page supplies its controls through CSensorRowsHost.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CTime.h"
#include "SensorEnvironment.h"
#include "SensorKind.h"
#include "SensorRowsHost.h"
#include "WmiRecords.h"

class CSensorRows {
public:
    static const int kMaxRows = 5;
    static const UINT kHighEditId = 1015;   // + 2 * row
    static const UINT kLowEditId = 1016;    // + 2 * row
    static const UINT kAlertId = 1500;      // + row

    // The page's records, owned by the page.
    struct Records {
        ObjectIdList* idList;
        ObjectIdInfo* info;     // OBJECT_LIST_MAX entries
        ObjectValue* value;     // OBJECT_LIST_MAX entries
        int* abnormal;          // bit i: row i out of limits
        int* alertMask;         // bit i: row i's Alert box checked
    };

    // What a drawing pass shows of a row, copied under the record lock.
    struct RowView {
        std::wstring name;
        std::wstring value;   // the kind's display rule
        bool alarm;           // out of limits with its Alert box checked: drawn red

        bool operator==(const RowView& other) const
        {
            return name == other.name && value == other.value && alarm == other.alarm;
        }
        bool operator!=(const RowView& other) const { return !(*this == other); }
    };

    CSensorRows(const SensorKind& kind, const SensorEnvironment& env, const Records& records,
                CSensorRowsHost& host);

    const SensorKind& Kind() const { return m_kind; }
    int Count() const { return m_records.idList->count; }
    // The row's name from the firmware, with line breaks replaced by blanks.
    std::wstring Name(int row) const;

    // 0 when the firmware reports objects of the given kind, else -1. A failed call leaves the
    // list as it was.
    int Detect(int nIndex);
    // Start-up: the list again; more than five objects give no rows.
    void ReadObjectList();
    // Start-up: limits into the edits, one reading and the limit test without the flag, row by
    // row; the first failing call ends it.
    void ReadStartupLimits();

    std::vector<RowView> View() const;

    void Poll();
    LRESULT OnCheckChanged(WPARAM nID, LPARAM nState);
    LRESULT OnEditChanged(WPARAM nID, LPARAM);
    void SaveSettings();
    void LoadSettings();
    void WriteLog();
    void WriteLog(const CTime& now);

    // Outside when above the high or below the low limit, both compared unsigned.
    static bool OutOfLimits(uint32_t reading, int32_t high, int32_t low);
    // Leading white space, an optional sign, decimal digits; saturates at the int32 range.
    static int32_t ToInt(const std::wstring& text);
    // "%sLog_%s.log" with the program directory and "%m_%d_%Y %H"; empty when it does not fit
    // in a path buffer.
    static std::wstring LogPath(const wchar_t* exeDir, const CTime& now);
    static const wchar_t kTimeFormat[];   // "%H:%M:%S %a,%b %d,%Y"

private:
    // Row i out of limits by the test that respects the limit-check flag. Lock held.
    bool TestRowLocked(int row) const;
    void SetAbnormalLocked(int row, bool out);
    void UpdateAlarmBit();
    void ApplyField(int row, int field, const std::wstring& text);

    const SensorKind& m_kind;
    SensorEnvironment m_env;
    Records m_records;
    CSensorRowsHost& m_host;
};
