// A window-free watchdog page: fake controls, its own records and process state, the
// in-process board simulator and a scratch program directory.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "ScratchDir.h"
#include "Watchdog.h"
#include "WmiMethod.h"

class CFakeWatchdogHost : public CWatchdogHost {
public:
    explicit CFakeWatchdogHost(CStatusText& status) : m_status(status) {}

    std::wstring GetTimeoutText() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_timeout;
    }
    void SetTimeoutText(const std::wstring& text) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_timeout = text;
    }
    int GetReloadCheck() override { return reloadBox; }
    void ShowReloadCheck(int state) override { reloadBox = state; }
    void ShowUnit(bool byMinute) override
    {
        byMinuteBox = byMinute ? 1 : 0;
        bySecondBox = byMinute ? 0 : 1;
    }
    void SetCaption(const wchar_t* caption) override { Note(std::wstring(L"caption ") + caption); }
    // As the page's thread would: the inputs and the timer as the watchdog says now.
    void SyncControls() override
    {
        inputsEnabled = watchdog->InputsEnabled();
        timerPeriod = watchdog->ReloadTimerPeriod();
        Note(L"sync timer " + std::to_wstring(timerPeriod));
    }
    void NotifyConnectionLost() override { Note(L"lost with status \"" + m_status.Get() + L"\""); }
    void RequestRedraw() override { Note(L"redraw"); }
    bool IsStopping() override { return stopping; }
    std::unique_lock<std::mutex> LockRecords() override { return std::unique_lock<std::mutex>(recordLock); }

    std::vector<std::wstring> Events()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_events;
    }
    void ClearEvents()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_events.clear();
    }
    // The captions shown, in order.
    std::vector<std::wstring> Captions();
    int Count(const std::wstring& event);

    CWatchdog* watchdog = nullptr;
    int reloadBox = 0;
    int bySecondBox = 0;
    int byMinuteBox = 0;
    bool inputsEnabled = true;
    UINT timerPeriod = 0;
    std::atomic<bool> stopping{false};
    std::mutex recordLock;

private:
    void Note(const std::wstring& event)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_events.push_back(event);
    }

    CStatusText& m_status;
    std::mutex m_lock;
    std::wstring m_timeout;
    std::vector<std::wstring> m_events;
};

// One command as the firmware received it: Id, Value1, Value2.
typedef std::tuple<int, int, int> Command;

// Simulator command that must succeed.
std::string Sim(const std::string& command);
// One field of the simulator's "get wdt".
std::string Wdt(const std::string& field);

class WatchdogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A new watchdog over fresh records, its query made and its controls set up.
    CWatchdog& Open();
    CWatchdog& Dog() { return *m_dog; }
    // A new board, connection, page state and watchdog, for one case of a table.
    void Fresh();

    // Types the field, picks the unit and the reload box as a user would.
    void Prepare(const std::wstring& timeout, bool byMinute = false, bool reload = false);
    // A click of Start/Stop and the end of its thread.
    void Click();
    // Started with these values; asserts that it runs.
    void StartRunning(const std::wstring& timeout, bool byMinute = false, bool reload = false);

    std::wstring State() { return Dog().GetView().state; }

    // One command of a table case: a fresh watchdog stopped with 20 s and reload on before a
    // start, running so before a stop or a reload; then the command.
    enum Which { kStart, kStop, kReload };
    void Arrange(Which command);
    void Issue(Which command);

    // Every watchdog command the firmware executed, in order.
    static std::vector<Command> Sent();
    static std::vector<Command> SentSince(size_t count) { return Slice(Sent(), count); }
    static std::vector<Command> Slice(const std::vector<Command>& all, size_t from);

    void WriteIni(const std::string& value);
    std::string IniValue() const;

    CScratchDir m_dir;
    WMIACCESS::CWmiMethod m_wmi;
    CStatusText m_status;
    CStatusText m_startText;
    std::wstring m_iniPath;

    ObjectValue m_command{};
    BOOL m_running = FALSE;
    BOOL m_failed = FALSE;
    CString m_message;
    int m_maxTimeout = CWatchdog::kDefaultMaxTimeout;

    CFakeWatchdogHost m_host{m_status};
    std::unique_ptr<CWatchdog> m_dog;
};
