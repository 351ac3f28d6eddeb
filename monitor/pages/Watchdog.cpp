#include "Watchdog.h"

#include <algorithm>

#include "ConnectionLoss.h"
#include "DecimalText.h"
#include "SettingsFile.h"

const wchar_t CWatchdog::kStartFail[] = L"Start WTD Fail.";
const wchar_t CWatchdog::kStopFail[] = L"Stop WTD Fail.";
const wchar_t CWatchdog::kReloadFail[] = L"Reload WTD Fail.";
const wchar_t CWatchdog::kStartNoAnswer[] = L"Start No Answer.";
const wchar_t CWatchdog::kStartNotConfirmed[] = L"Start Not Confirmed.";

namespace {

// The watchdog commands of the command record's Id.
const uint32_t kSetCommand = 0;
const uint32_t kReloadCommand = 1;
const uint32_t kQueryCommand = 2;

const wchar_t kTimeFormat[] = L"%H:%M:%S %a,%b %d,%Y";
const wchar_t kSection[] = L"WDT";
const wchar_t kValueKey[] = L"Value";

}  // namespace

CWatchdog::CWatchdog(const Environment& env, const Records& records, CWatchdogHost& host)
    : m_env(env), m_records(records), m_host(host)
{
}

CWatchdog::~CWatchdog()
{
    WaitForCommands();
    if (m_hThread)
        ::CloseHandle(m_hThread);
}

int CWatchdog::Detect()
{
    ObjectValue command;
    {
        auto hold = m_host.LockRecords();
        m_records.command->Id = kQueryCommand;
        command = *m_records.command;
    }
    // The result is not examined: a failed call leaves the status as it was.
    m_env.wmi->SetWDT(&command);
    auto hold = m_host.LockRecords();
    *m_records.command = command;
    if (command.status == -1)
        return -1;
    // 0, and any other answer below 1, reports no maximum.
    if (command.status > 0)
        *m_records.maxTimeout = command.status;
    return 0;
}

void CWatchdog::Init()
{
    m_bByMinute = false;
    m_host.ShowUnit(false);
    m_bReload = false;
    m_host.ShowReloadCheck(0);
}

bool CWatchdog::Running() const
{
    auto hold = m_host.LockRecords();
    return *m_records.running != FALSE;
}

// --- UI thread ------------------------------------------------------------------------------

LRESULT CWatchdog::OnCheckChanged(WPARAM nID, LPARAM)
{
    switch (nID) {
    case kReloadId: {
        // The box's own state decides, not the message's.
        const bool on = m_host.GetReloadCheck() != 0;
        m_bReload = on;
        if (on) {
            auto hold = m_host.LockRecords();
            m_bReloadHalted = false;
        }
        m_host.SyncControls();
        break;
    }
    case kBySecondId:
    case kByMinuteId:
        // Both boxes are read-only to clicks: a click on either only lands here, so exactly
        // one of them is checked at any time.
        m_bByMinute = nID == kByMinuteId;
        m_host.ShowUnit(m_bByMinute);
        break;
    default:
        break;
    }
    m_host.RequestRedraw();
    return 0;
}

BOOL CWatchdog::OnStartClicked() { return Post(kClick); }

void CWatchdog::StartPolling() { Post(kRestart); }

void CWatchdog::SaveSettings()
{
    CString value;
    value.Format(L"%d %d %d %d", DecimalToInt(m_host.GetTimeoutText()), m_bByMinute ? 0 : 1,
                 m_bReload ? 1 : 0, Running() ? 1 : 0);
    CSettingsFile(m_env.iniPath).Write(kSection, kValueKey, value.str());
}

void CWatchdog::LoadSettings()
{
    const std::wstring text = CSettingsFile(m_env.iniPath).Read(kSection, kValueKey);
    if (text.empty())
        return;
    // Timeout, by-second, reload, running; the numbers a short value lacks read as 0.
    int32_t fields[4] = {0, 0, 0, 0};
    size_t pos = 0;
    for (int32_t& field : fields) {
        if (!ReadDecimal(text, pos, field))
            break;
    }
    if (fields[0] > 0)
        m_host.SetTimeoutText(std::to_wstring(fields[0]));
    OnCheckChanged(fields[1] != 0 ? kBySecondId : kByMinuteId, 0);
    // As a click on the box: a running watchdog is reloaded exactly while the box is checked.
    m_host.ShowReloadCheck(fields[2] != 0 ? 1 : 0);
    OnCheckChanged(kReloadId, fields[2]);
    if (fields[3] != 0)
        Post(kLoad);
}

// --- Start and stop -------------------------------------------------------------------------

BOOL CWatchdog::Post(Request request)
{
    std::lock_guard<std::mutex> guard(m_requestLock);
    if (m_host.IsStopping())
        return FALSE;
    if (m_bThreadActive) {
        // A second click while a start or stop is under way would send a second command.
        if (request == kClick)
            return FALSE;
        if (std::find(m_queue.begin(), m_queue.end(), request) == m_queue.end())
            m_queue.push_back(request);
        return TRUE;
    }
    if (request == kRestart && !Running())
        return FALSE;
    if (m_hThread)
        ::CloseHandle(m_hThread);
    m_queue.assign(1, request);
    m_bThreadActive = true;
    m_hThread = ::CreateThread(nullptr, 0, StartStopThreadProc, this, 0, nullptr);
    if (!m_hThread) {
        m_bThreadActive = false;
        m_queue.clear();
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI CWatchdog::StartStopThreadProc(LPVOID watchdog)
{
    static_cast<CWatchdog*>(watchdog)->RunRequests();
    return 0;
}

void CWatchdog::RunRequests()
{
    for (;;) {
        Request request;
        {
            std::lock_guard<std::mutex> guard(m_requestLock);
            if (m_queue.empty()) {
                m_bThreadActive = false;
                return;
            }
            request = m_queue.front();
            m_queue.erase(m_queue.begin());
        }
        Run(request);
    }
}

BOOL CWatchdog::WaitForCommands(DWORD timeoutMs)
{
    HANDLE thread = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_requestLock);
        // A copy of its own: a later request may replace the member's handle meanwhile.
        if (m_hThread)
            ::DuplicateHandle(::GetCurrentProcess(), m_hThread, ::GetCurrentProcess(), &thread, SYNCHRONIZE,
                              FALSE, 0);
    }
    if (!thread)
        return TRUE;
    const BOOL ended = ::WaitForSingleObject(thread, timeoutMs) == WAIT_OBJECT_0;
    ::CloseHandle(thread);
    return ended;
}

void CWatchdog::Run(Request request)
{
    std::lock_guard<std::mutex> command(m_commandLock);
    if (m_host.IsStopping())
        return;
    const bool running = Running();
    switch (request) {
    case kClick:
        if (running)
            Stop();
        else
            Start(false);
        break;
    case kLoad:
    case kRestart:
        if (running) {
            bool stopAgain;
            {
                auto hold = m_host.LockRecords();
                // The user's last word was a stop: a reconnection repeats it, never a start.
                stopAgain = request == kRestart && m_bStopPending;
                if (!stopAgain)
                    *m_records.failed = FALSE;
            }
            if (stopAgain)
                Stop();
            else
                Start(true);
        } else if (request == kLoad) {
            Start(false);
        }
        break;
    }
}

void CWatchdog::Start(bool restart)
{
    const uint32_t unit = m_bByMinute ? 1 : 0;
    const int32_t typed = DecimalToInt(m_host.GetTimeoutText());
    int32_t timeout = typed;
    {
        auto hold = m_host.LockRecords();
        if (timeout > *m_records.maxTimeout || timeout < 0)
            timeout = *m_records.maxTimeout;
        // The user's last word is a start now.
        m_bStopPending = false;
    }
    if (timeout == 0) {
        // The command is a stop (with the unit), and is judged as one.
        JudgeStop(Send(kSetCommand, 0, unit));
        return;
    }
    m_host.SetCaption(L"Starting");
    const Outcome outcome = Send(kSetCommand, static_cast<uint32_t>(timeout), unit);
    if (outcome == kNotExecuted || outcome == kOffline) {
        // A failed restart leaves the watchdog running as it was: the page goes on reloading
        // it with what the last start sent, at once when the command never reached the
        // board, else after the next reconnection.
        m_host.SetCaption(restart ? L"Stop" : L"Start");
        SetFailure(kStartFail);
        if (outcome == kOffline) {
            ReportOffline();
            return;
        }
        if (restart) {
            {
                auto hold = m_host.LockRecords();
                m_bReloadHalted = false;
            }
            m_host.SyncControls();
        }
        m_host.RequestRedraw();
        return;
    }
    const bool offline = outcome == kUnknownOffline;
    // A start that may have reached the board counts as running: it is reloaded and can be
    // stopped, so a watchdog that did start never runs out unseen. Only a status of 0 confirms
    // it; the firmware's own answer is shown otherwise.
    const bool answered = outcome == kDone || outcome == kNotConfirmed;
    const bool confirmed = outcome == kDone;
    {
        auto hold = m_host.LockRecords();
        const UINT period = ReloadPeriod(typed, static_cast<uint32_t>(timeout), unit);
        // Unknown whether a restart took: often enough for the old watchdog and the new one.
        const bool either = restart && !confirmed && *m_records.running && m_nReloadPeriod != 0;
        m_nReloadPeriod = either ? std::min(m_nReloadPeriod, period) : period;
        m_nSentTimeout = static_cast<uint32_t>(timeout);
        m_nSentUnit = unit;
        // Lost in the call: the reloads wait for the reconnection, whose restart sends the
        // start again.
        m_bReloadHalted = offline;
        *m_records.running = TRUE;
        *m_records.failed = confirmed ? FALSE : TRUE;
        if (!confirmed)
            *m_records.message = answered ? kStartNotConfirmed : kStartNoAnswer;
    }
    m_host.SyncControls();
    // The event list tells only of a start the board confirmed.
    if (confirmed) {
        CString text;
        text.Format(L"WTD Start Work AT %s", m_env.now().Format(kTimeFormat).GetString());
        m_env.startText->Set(text);
    }
    m_host.SetCaption(L"Stop");
    if (offline)
        ReportOffline();
    else
        m_host.RequestRedraw();
}

void CWatchdog::Stop()
{
    m_host.SetCaption(L"Stopping");
    JudgeStop(Send(kSetCommand, 0, 0));
}

void CWatchdog::JudgeStop(Outcome outcome)
{
    if (outcome == kDone) {
        ShowStopped();
        return;
    }
    // The watchdog may still run: the page counts it as running, keeps reloading what the last
    // start sent (if any), and the next click or reconnection sends the stop again.
    {
        auto hold = m_host.LockRecords();
        m_bStopPending = true;
        *m_records.running = TRUE;
        *m_records.message = kStopFail;
        *m_records.failed = TRUE;
        if (!IsOffline(outcome))
            m_bReloadHalted = false;
    }
    m_host.SetCaption(L"Stop");
    m_host.SyncControls();
    if (IsOffline(outcome))
        ReportOffline();
    else
        m_host.RequestRedraw();
}

void CWatchdog::ShowStopped()
{
    {
        auto hold = m_host.LockRecords();
        *m_records.running = FALSE;
        *m_records.failed = FALSE;
        m_bStopPending = false;
        // Nothing runs that a reload could keep.
        m_nSentTimeout = 0;
        m_nSentUnit = 0;
        m_nReloadPeriod = 0;
    }
    m_host.SyncControls();
    m_host.SetCaption(L"Start");
    m_host.RequestRedraw();
}

void CWatchdog::ReportOffline()
{
    // A start or stop tells the main window first, the status after it.
    m_host.NotifyConnectionLost();
    m_env.status->Set(kServerOffLine);
    m_host.RequestRedraw();
}

// --- Reloads --------------------------------------------------------------------------------

void CWatchdog::Reload()
{
    std::lock_guard<std::mutex> command(m_commandLock);
    uint32_t timeout, unit;
    {
        // A tick left over from before a stop or a lost connection sends nothing, nor one with
        // no start to keep.
        auto hold = m_host.LockRecords();
        if (!*m_records.running || m_bReloadHalted || m_nSentTimeout == 0)
            return;
        timeout = m_nSentTimeout;
        unit = m_nSentUnit;
    }
    if (m_host.IsStopping())
        return;
    const Outcome outcome = Send(kReloadCommand, timeout, unit);
    if (outcome == kDone) {
        bool cleared = false;
        {
            auto hold = m_host.LockRecords();
            if (*m_records.failed && *m_records.message == kReloadFail) {
                // What the failed reloads covered stands again: a reload confirms no start or
                // stop.
                *m_records.failed = m_bCoveredFailed ? TRUE : FALSE;
                *m_records.message = m_strCoveredMessage;
                cleared = true;
            }
        }
        if (cleared)
            m_host.RequestRedraw();
        return;
    }
    {
        auto hold = m_host.LockRecords();
        if (!*m_records.failed || *m_records.message != kReloadFail) {
            m_bCoveredFailed = *m_records.failed != FALSE;
            m_strCoveredMessage = *m_records.message;
        }
        *m_records.message = kReloadFail;
        *m_records.failed = TRUE;
    }
    if (!IsOffline(outcome)) {
        m_host.RequestRedraw();
        return;
    }
    ReportConnectionLoss(*m_env.status, [this] {
        m_host.RequestRedraw();
        {
            auto hold = m_host.LockRecords();
            m_bReloadHalted = true;
        }
        m_host.SyncControls();
        m_host.NotifyConnectionLost();
    });
}

UINT CWatchdog::ReloadPeriod(int32_t typed, uint32_t sent, uint32_t unit)
{
    const uint64_t typedMs = static_cast<uint64_t>(typed > 0 ? typed : 0) * 100;
    const uint64_t halfTimeoutMs = static_cast<uint64_t>(sent) * (unit == 1 ? 60000 : 1000) / 2;
    return static_cast<UINT>(std::min<uint64_t>({typedMs, halfTimeoutMs, USER_TIMER_MAXIMUM}));
}

// --- Commands -------------------------------------------------------------------------------

CWatchdog::Outcome CWatchdog::Send(uint32_t id, uint32_t value1, uint32_t value2)
{
    ObjectValue command;
    {
        auto hold = m_host.LockRecords();
        m_records.command->Id = id;
        m_records.command->Value1 = value1;
        m_records.command->Value2 = value2;
        command = *m_records.command;
    }
    bool executed = false;
    bool statusGiven = false;
    const WmiResult result = m_env.wmi->SetWDT(&command, &executed, &statusGiven);
    {
        auto hold = m_host.LockRecords();
        *m_records.command = command;
    }
    switch (result) {
    case WMI_OK:
        // Only a status of 0 says that the board did it; an answer without one reads as 0.
        return statusGiven && command.status == 0 ? kDone : kNotConfirmed;
    case WMI_NOT_CONNECTED:
        return kOffline;
    case WMI_CONNECTION_LOST:
        // Lost inside the firmware call, the command may have taken effect.
        return executed ? kUnknownOffline : kOffline;
    case WMI_GET_METHOD_FAILED:
    case WMI_SPAWN_FAILED:
    case WMI_PACKAGE_CLASS_FAILED:
        // Failed before the method was executed.
        return kNotExecuted;
    default:
        // Executed, or perhaps executed, without an answer.
        return kUnknown;
    }
}

void CWatchdog::SetFailure(const wchar_t* text)
{
    auto hold = m_host.LockRecords();
    *m_records.message = text;
    *m_records.failed = TRUE;
}

// --- Drawing --------------------------------------------------------------------------------

bool CWatchdog::InputsEnabled() const { return !Running(); }

UINT CWatchdog::ReloadTimerPeriod() const
{
    auto hold = m_host.LockRecords();
    return *m_records.running && m_bReload && !m_bReloadHalted ? m_nReloadPeriod : 0;
}

CWatchdog::View CWatchdog::GetView() const
{
    View view;
    CString range;
    auto hold = m_host.LockRecords();
    range.Format(L"%s(0~%d)", L"WDT", *m_records.maxTimeout);
    view.range = range.str();
    if (*m_records.failed)
        view.state = m_records.message->str();
    else
        view.state = *m_records.running ? L"WDT is Running" : L"WDT is Stopped";
    return view;
}
