// A window-free page for the sensor rows: fake row controls, its own records and process
// state, the in-process board simulator and a scratch program directory.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "SensorRows.h"
#include "WmiMethod.h"

class CFakeRowsHost : public CSensorRowsHost {
public:
    explicit CFakeRowsHost(CStatusText& status) : m_status(status) {}

    std::wstring GetLimitText(int row, bool high) override { return high ? highText[row] : lowText[row]; }
    void SetLimitText(int row, bool high, const std::wstring& text) override
    {
        (high ? highText : lowText)[row] = text;
    }
    int GetAlertState(int row) override { return alert[row]; }
    void SetAlertState(int row, int state) override { alert[row] = state; }
    unsigned PollTimerSets() override { return 0; }
    void OnConnectionLost(unsigned) override
    {
        events.push_back(L"lost with status \"" + m_status.Get() + L"\"");
        ++lost;
    }
    void RequestRedraw() override { ++redraws; }
    std::unique_lock<std::mutex> LockRecords() override
    {
        if (onLockRequest)
            onLockRequest();
        return std::unique_lock<std::mutex>(recordLock);
    }

    // Fresh controls and counters, as a new page has them.
    void Reset()
    {
        for (int i = 0; i < CSensorRows::kMaxRows; ++i) {
            highText[i].clear();
            lowText[i].clear();
            alert[i] = 0;
        }
        events.clear();
        lost = 0;
        redraws = 0;
    }

    std::wstring highText[CSensorRows::kMaxRows];
    std::wstring lowText[CSensorRows::kMaxRows];
    int alert[CSensorRows::kMaxRows] = {};
    std::vector<std::wstring> events;
    int lost = 0;
    int redraws = 0;
    std::mutex recordLock;
    std::function<void()> onLockRequest;   // runs before the lock is taken

private:
    CStatusText& m_status;
};

class SensorRowsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The rows of one kind over the board's objects, as a page's start-up reads them.
    CSensorRows& Rows(const SensorKind& kind = SensorKind::kTemperature);
    CSensorRows& StartRows(const SensorKind& kind = SensorKind::kTemperature);

    // Simulator command that must succeed.
    static std::string Sim(const std::string& command);
    // Replaces the board's temperature sensors by ones with these readings, all with the
    // limits 80 and 0 and the limit check on, named "T0", "T1", ...
    static void TemperatureBoard(const std::vector<unsigned>& readings);
    static void SetClock(int year, int month, int day, int hour, int minute, int second);

    std::string Ini() const { return m_dir.ReadFile(L"Set.ini"); }

    CScratchDir m_dir;
    WMIACCESS::CWmiMethod m_wmi;
    CStatusText m_status;
    CStatusText m_alarmText;
    std::atomic<uint32_t> m_alarmFlags{0};
    std::atomic<int> m_logEnabled{0};
    std::wstring m_iniPath;
    SensorEnvironment m_env{};

    ObjectIdList m_idList{};
    ObjectIdInfo m_info[OBJECT_LIST_MAX]{};
    ObjectValue m_value[OBJECT_LIST_MAX]{};
    int m_nAbnormal = 0;
    int m_nAlertMask = 0;
    CFakeRowsHost m_host{m_status};
    std::unique_ptr<CSensorRows> m_rows;
};
