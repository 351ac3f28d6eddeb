/*
 * Keeps the sensor rows' state in records owned by the page and reaches the controls only through
 * CSensorRowsHost. Each firmware call is made on a local copy with the record lock released, and
 * the result is stored under the lock. The abnormal bits and the Alert mask combine into the
 * kind's alarm bit in the shared alarm flags. The settings value holds "high low alert" per row,
 * and each poll may add one line to the hourly log.
 */
#include "SensorRows.h"

#include <cwchar>

#include "ConnectionLoss.h"
#include "DecimalText.h"
#include "ObjectName.h"
#include "PageState.h"
#include "ProgramPaths.h"
#include "SensorLog.h"
#include "SettingsFile.h"

const wchar_t CSensorRows::kTimeFormat[] = L"%H:%M:%S %a,%b %d,%Y";

namespace {

const wchar_t kValueKey[] = L"Value";

enum Field { kHighField, kLowField, kAlertField };

}  // namespace

CSensorRows::CSensorRows(const SensorKind& kind, const SensorEnvironment& env,
                         const Records& records, CSensorRowsHost& host)
    : m_kind(kind), m_env(env), m_records(records), m_host(host)
{
}

std::wstring CSensorRows::Name(int row) const
{
    // The name becomes part of a log line: a line break in it must not start another.
    return ObjectNameText(*m_records.idList, row);
}

int CSensorRows::Detect(int nIndex)
{
    m_env.wmi->GetObjectID(static_cast<uint32_t>(nIndex), m_records.idList);
    // The result comes from the list's count after the call, not from the call's return value.
    return m_records.idList->count != 0 ? 0 : -1;
}

void CSensorRows::ReadObjectList()
{
    // The firmware call writes to a copy, so the record lock is never held across it.
    ObjectIdList list = *m_records.idList;
    m_env.wmi->GetObjectID(m_kind.objectKind, &list);
    // More than kMaxRows objects would overrun the five control slots, so the count drops to 0 and
    // no rows appear.
    if (list.count > kMaxRows)
        list.count = 0;
    auto hold = m_host.LockRecords();
    *m_records.idList = list;
}

void CSensorRows::ReadStartupLimits()
{
    for (int i = 0; i < Count(); ++i) {
        ObjectIdInfo info = m_records.info[i];
        // On a failure the later rows keep their earlier info, and their edits get no text.
        if (m_env.wmi->GetObjectIDInfo(m_records.idList->ids[i], &info) != WMI_OK)
            return;
        {
            auto hold = m_host.LockRecords();
            m_records.info[i] = info;
        }
        m_host.SetLimitText(i, true, std::to_wstring(info.info[1]));
        m_host.SetLimitText(i, false, std::to_wstring(info.info[2]));

        ObjectValue value = m_records.value[i];
        if (m_env.wmi->GetValue(m_records.idList->ids[i], &value) != WMI_OK)
            return;
        // Once at start-up the limits count whatever the limit-check flag says.
        auto hold = m_host.LockRecords();
        m_records.value[i] = value;
        // Calls OutOfLimits directly, so the info[3] flag that TestRowLocked checks is ignored
        // here.
        SetAbnormalLocked(i, OutOfLimits(value.Value1, info.info[1], info.info[2]));
    }
}

bool CSensorRows::OutOfLimits(uint32_t reading, int32_t high, int32_t low)
{
    // With high 70 and low 20, a reading of 75 or 15 is outside and 50 is inside.
    return reading > static_cast<uint32_t>(high) || reading < static_cast<uint32_t>(low);
}

bool CSensorRows::TestRowLocked(int row) const
{
    const ObjectIdInfo& info = m_records.info[row];
    return info.info[3] != 0 && OutOfLimits(m_records.value[row].Value1, info.info[1], info.info[2]);
}

void CSensorRows::SetAbnormalLocked(int row, bool out)
{
    if (out)
        *m_records.abnormal |= 1 << row;
    else
        *m_records.abnormal &= ~(1 << row);
}

void CSensorRows::UpdateAlarmBit()
{
    // Updated under the lock, so that the worker's and the UI thread's updates land in the
    // order of the states they were computed from.
    auto hold = m_host.LockRecords();
    // The alarm needs a row that is both abnormal and checked: abnormal 0b101 with mask 0b100
    // raises it, and with mask 0b010 it does not.
    const bool alarm = (*m_records.abnormal & *m_records.alertMask) != 0;
    if (alarm)
        m_env.alarmFlags->fetch_or(m_kind.alarmBit);
    else
        m_env.alarmFlags->fetch_and(~m_kind.alarmBit);
}

std::vector<CSensorRows::RowView> CSensorRows::View() const
{
    std::vector<RowView> rows;
    auto hold = m_host.LockRecords();
    const int alarms = *m_records.abnormal & *m_records.alertMask;
    for (int i = 0; i < Count(); ++i)
        rows.push_back(RowView{Name(i), m_kind.valueText(m_records.value[i]), ((alarms >> i) & 1) != 0});
    return rows;
}

void CSensorRows::Poll()
{
    for (int i = 0; i < Count(); ++i) {
        if (m_host.IsStopping())
            return;
        ObjectValue value = m_records.value[i];
        // Before the call: a reconnection may end while it runs or right after it.
        const unsigned sets = m_host.PollTimerSets();
        const WmiResult r = m_env.wmi->GetValue(m_records.idList->ids[i], &value);
        // On a loss, break rather than return still lets UpdateAlarmBit and the log run for the
        // rows done so far.
        if (ReportIfConnectionLoss(r, *m_env.status, [&] { m_host.OnConnectionLost(sets); }))
            break;
        if (r == WMI_OK && value.status == 0)
            m_env.status->Clear();

        bool out;
        {
            auto hold = m_host.LockRecords();
            // A failed read keeps the previous value, and that value is tested again.
            if (r == WMI_OK)
                m_records.value[i] = value;
            out = TestRowLocked(i);
            SetAbnormalLocked(i, out);
        }
        // The first out-of-limit reading of the run is remembered, Alert box or not.
        if (out && m_env.alarmText->IsEmpty())
            SetAlarmTextOnce(*m_env.alarmText, (m_kind.alarmPrefix + m_env.now().Format(kTimeFormat)).GetString());
    }
    UpdateAlarmBit();
    if (m_env.logEnabled->load() != 0)
        WriteLog();
}

LRESULT CSensorRows::OnCheckChanged(WPARAM nID, LPARAM nState)
{
    // Only ids 1500 to 1504 are handled.
    if (nID < kAlertId || nID >= kAlertId + kMaxRows)
        return 0;
    const int row = static_cast<int>(nID - kAlertId);
    {
        auto hold = m_host.LockRecords();
        if (nState != 0)
            *m_records.alertMask |= 1 << row;
        else
            *m_records.alertMask &= ~(1 << row);
    }
    UpdateAlarmBit();
    m_host.RequestRedraw();
    return 0;
}

LRESULT CSensorRows::OnEditChanged(WPARAM nID, LPARAM)
{
    if (nID < kHighEditId || nID >= kHighEditId + 2 * kMaxRows)
        return 0;
    // For example, id 1018 has offset 3, so it is row 1, and the odd offset makes it the low edit.
    const int row = static_cast<int>((nID - kHighEditId) / 2);
    if (row >= Count())
        return 0;
    const bool high = (nID - kHighEditId) % 2 == 0;
    const int32_t limit = ToInt(m_host.GetLimitText(row, high));
    {
        auto hold = m_host.LockRecords();
        m_records.info[row].info[high ? 1 : 2] = limit;
        // Every row is tested again, not only the edited one.
        for (int i = 0; i < Count(); ++i)
            SetAbnormalLocked(i, TestRowLocked(i));
    }
    UpdateAlarmBit();
    return 0;
}

void CSensorRows::SaveSettings()
{
    std::wstring text;
    for (int i = 0; i < Count(); ++i) {
        const int state = m_host.GetAlertState(i);
        // Unless the kind keeps the raw state, any checked state is saved as 1.
        const int alert = m_kind.saveAlertState ? state : (state != 0 ? 1 : 0);
        // Two rows, for example, give "70 20 1 3000 500 0" once the trailing blank is removed.
        text += m_host.GetLimitText(i, true) + L" " + m_host.GetLimitText(i, false) + L" "
            + std::to_wstring(alert) + L" ";
    }
    if (!text.empty())
        text.pop_back();
    CSettingsFile(m_env.iniPath).Write(m_kind.section, kValueKey, text);
}

void CSensorRows::LoadSettings()
{
    std::wstring rest = CSettingsFile(m_env.iniPath).Read(m_kind.section, kValueKey);
    if (rest.empty())
        return;
    for (int i = 0; i < Count(); ++i) {
        for (int field = kHighField; field <= kAlertField; ++field) {
            // Fields are taken in order, high, low and alert per row, each up to the next blank.
            const size_t blank = rest.find(L' ');
            if (blank == std::wstring::npos || blank == 0) {
                // No further separator: what remains is the last field.
                if (!rest.empty())
                    ApplyField(i, field, rest);
                return;
            }
            const std::wstring text = rest.substr(0, blank);
            rest.erase(0, blank + 1);
            ApplyField(i, field, text);
        }
    }
}

void CSensorRows::ApplyField(int row, int field, const std::wstring& text)
{
    const int32_t number = ToInt(text);
    if (field == kAlertField) {
        // SetAlertState notifies nobody, so OnCheckChanged is called to update the mask and the
        // alarm bit as a click would.
        m_host.SetAlertState(row, number);
        OnCheckChanged(kAlertId + row, number);
        return;
    }
    const bool high = field == kHighField;
    // Only the edit and the record change here, and the abnormal bits are not tested again.
    m_host.SetLimitText(row, high, text);
    auto hold = m_host.LockRecords();
    m_records.info[row].info[high ? 1 : 2] = number;
}

int32_t CSensorRows::ToInt(const std::wstring& text)
{
    return DecimalToInt(text);
}

std::wstring CSensorRows::LogPath(const wchar_t* exeDir, const CTime& now)
{
    // The name goes down to the hour, so all entries from the same hour go into one file.
    const std::wstring path = std::wstring(exeDir) + L"Log_" + now.Format(L"%m_%d_%Y %H").str() + L".log";
    // A path cut to fit would name another file: such an entry is not written.
    return path.size() < kPathChars ? path : std::wstring();
}

void CSensorRows::WriteLog()
{
    WriteLog(m_env.now());
}

void CSensorRows::WriteLog(const CTime& now)
{
    std::wstring key;
    {
        auto hold = m_host.LockRecords();
        for (int i = 0; i < Count(); ++i) {
            // Each row adds "name => reading ", with the reading read as signed, and "**" follows
            // a row that is out of limits.
            key += Name(i) + L" => " + std::to_wstring(static_cast<int32_t>(m_records.value[i].Value1)) + L" ";
            if (TestRowLocked(i))
                key += L"**";
        }
    }
    const std::wstring path = LogPath(m_env.exeDir, now);
    if (!path.empty())
        CSensorLog::Append(path, m_kind.section, key, now.Format(kTimeFormat).str());
}
