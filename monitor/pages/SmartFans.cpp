#include "SmartFans.h"

#include <algorithm>
#include <cwchar>

#include "ClassLib.h"
#include "ConnectionLoss.h"
#include "DecimalText.h"
#include "ObjectName.h"
#include "SettingsFile.h"
#include "ValuePacking.h"

using namespace WMIACCESS::Packing;

namespace {

const wchar_t kSection[] = L"SmartFan";
const wchar_t kSetCaption[] = L"Set";
const wchar_t kSettingCaption[] = L"Setting";

const wchar_t* const kEcLabels[] = {L"Stop", L"Start", L"Duty(0~100)", L"Slope"};
const wchar_t* const kSioTempLabels[] = {L"1st Temp", L"2nd Temp", L"3rd Temp", L"4th Temp"};
const wchar_t* const kSioDutyLabels[] = {L"1st Duty", L"2nd Duty", L"3rd Duty", L"4th Duty"};
const float kLabelX = 75.0f;
const float kLabelPitch = 90.0f;
const float kRow1Y = 155.0f;
const float kRow2Y = 205.0f;

// What a saved status gives: the mode chosen and the manual duty. The layout and the modes the
// fan offers are the board's, as last read: a file may come from another board.
const uint32_t kSavedStatusBits = kSmartFanManual | 0x00FF0000u;

bool Offers(int32_t status, bool manual)
{
    return manual ? SmartFanManualAllowed(status) : SmartFanAutoAllowed(status);
}

}  // namespace

CSmartFans::CSmartFans(const Environment& env, const Records& records, CSmartFanHost& host)
    : m_env(env), m_records(records), m_host(host)
{
}

int CSmartFans::Count() const
{
    return std::min<int>(m_records.idList->count, kMaxFans);
}

std::wstring CSmartFans::Key(int fan) const
{
    return ObjectNameText(*m_records.idList, fan, true);
}

int CSmartFans::Detect(int nIndex)
{
    ObjectIdList list;
    {
        auto hold = m_host.LockRecords();
        list = *m_records.idList;
    }
    const WmiResult r = m_env.wmi->GetObjectID(static_cast<uint32_t>(nIndex), &list);
    if (r != WMI_OK)
        return r;
    auto hold = m_host.LockRecords();
    *m_records.idList = list;
    return list.count == 0 ? -1 : 0;
}

ObjectValue CSmartFans::RecordOf(int fan)
{
    auto hold = m_host.LockRecords();
    return m_records.value[fan];
}

WmiResult CSmartFans::ReadFan(int fan, uint32_t id, bool unreadOnly, bool* taken)
{
    if (taken)
        *taken = false;
    ObjectValue value = RecordOf(fan);
    bool statusGiven = false;
    const WmiResult r = m_env.wmi->GetValue(id, &value, &statusGiven);
    if (r != WMI_OK)
        return r;
    // A status read as 0 would pass for the SIO layout, automatic, both modes.
    if (!statusGiven)
        return WMI_EXEC_FAILED;
    auto hold = m_host.LockRecords();
    if (unreadOnly && m_bRead[fan])
        return r;
    m_records.value[fan] = value;
    m_bRead[fan] = true;
    if (taken)
        *taken = true;
    return r;
}

bool CSmartFans::IsRead(int fan)
{
    auto hold = m_host.LockRecords();
    return m_bRead[fan];
}

WmiResult CSmartFans::ReadIfUnread(int fan, bool* taken)
{
    if (taken)
        *taken = false;
    return IsRead(fan) ? WMI_OK : ReadFan(fan, m_records.idList->ids[fan], true, taken);
}

void CSmartFans::ReadFans()
{
    for (int i = 0; i < Count(); ++i)
        ReadFan(i, m_records.idList->ids[i]);
}

void CSmartFans::Start()
{
    ShowFan(m_nSel);
}

void CSmartFans::ShowFan(int fan)
{
    if (!IsRead(fan)) {
        // Its record is no reading: no mode to offer, no curve or duty to show.
        m_host.ShowRadio(kAutoId, false);
        m_host.ShowRadio(kManualId, false);
        for (int k = 0; k < kEditCount; ++k)
            m_host.ShowEdit(k, false);
        m_bUserMode = false;
        m_host.RequestRedraw();
        return;
    }
    // The capability rule first: a single-mode fan's record carries that mode, so the radio
    // checked, the controls shown and what "Set" sends all follow it. Edit 0 serves both modes
    // (an unread fan hid it).
    ApplyCapability(fan);
    m_host.ShowEdit(0, true);
    OnCheckChanged(SmartFanIsManual(RecordOf(fan).status) ? kManualId : kAutoId, 1);
}

void CSmartFans::ApplyCapability(int fan)
{
    const SmartFanModes modes = SmartFanAllowedModes(RecordOf(fan).status);
    if (modes == kModesManualOnly) {
        m_host.ShowRadio(kAutoId, false);
        m_host.ShowRadio(kManualId, true);
    } else if (modes == kModesAutoOnly) {
        m_host.ShowRadio(kAutoId, true);
        m_host.ShowRadio(kManualId, false);
    } else {
        m_host.ShowRadio(kAutoId, true);
        m_host.ShowRadio(kManualId, true);
        return;
    }
    auto hold = m_host.LockRecords();
    int32_t& status = m_records.value[fan].status;
    if (modes == kModesManualOnly)
        status = static_cast<int32_t>(static_cast<uint32_t>(status) | kSmartFanManual);
    else
        status = static_cast<int32_t>(static_cast<uint32_t>(status) & ~kSmartFanManual);
}

LRESULT CSmartFans::OnCheckChanged(WPARAM nID, LPARAM nState)
{
    if (nID != kAutoId && nID != kManualId) {
        m_host.RequestRedraw();
        return 0;
    }
    const bool automatic = nID == kAutoId;
    m_host.SetRadioCheck(kManualId, !automatic);
    m_host.SetRadioCheck(kAutoId, automatic);
    for (int k = 1; k < kEditCount; ++k)
        m_host.ShowEdit(k, automatic);
    m_bUserMode = nState == 0;
    UpdateFields(m_bUserMode);
    m_host.RequestRedraw();
    return 0;
}

void CSmartFans::UpdateFields(bool bUserMode)
{
    const ObjectValue record = RecordOf(m_nSel);
    const bool manual = bUserMode ? m_host.IsRadioChecked(kManualId) : SmartFanIsManual(record.status);
    if (manual) {
        m_host.SetEditText(0, std::to_wstring(DutyShown(record.status)));
        return;
    }
    const bool ec = SmartFanIsEc(record.status);
    for (unsigned k = 0; k < 4; ++k) {
        m_host.SetEditText(static_cast<int>(k), std::to_wstring(CurveByte(record.Value1, k)));
        m_host.ShowEdit(static_cast<int>(k), true);
        m_host.ShowEdit(static_cast<int>(k) + 4, !ec);
        if (!ec)
            m_host.SetEditText(static_cast<int>(k) + 4, std::to_wstring(CurveByte(record.Value2, k)));
    }
}

void CSmartFans::ToggleFanList()
{
    m_host.ShowFanButtons(!m_bListOpen);
    m_bListOpen = !m_bListOpen;
    m_host.RequestRedraw();
}

void CSmartFans::SelectFan(int fan)
{
    if (fan < 0 || fan >= Count())
        return;
    m_nSel = fan;
    m_host.ShowFanButtons(false);
    ShowFan(fan);
    if (!IsRead(fan))
        Queue(SetRequest{fan, m_records.idList->ids[fan], false, ObjectValue{}}, false);
    m_bListOpen = !m_bListOpen;
}

void CSmartFans::OnFanRead(int fan)
{
    if (fan == m_nSel)
        ShowFan(fan);
}

void CSmartFans::Set()
{
    if (Count() == 0)
        return;
    const uint32_t id = m_records.idList->ids[m_nSel];
    if (!IsRead(m_nSel)) {
        // Nothing to pack for a fan whose modes are unknown: the thread reads it, and the page
        // shows it if it answers; the next press sends.
        Queue(SetRequest{m_nSel, id, false, ObjectValue{}}, true);
        return;
    }
    SetRequest request{m_nSel, id, true, RecordOf(m_nSel)};
    ObjectValue& r = request.record;
    if (m_host.IsRadioChecked(kAutoId)) {
        uint32_t row[kEditCount];
        for (int k = 0; k < kEditCount; ++k)
            row[k] = EditNumber(m_host.GetEditText(k));
        r.Id = SmartFanSetId(request.id, false);
        r.Value1 = CurvePack(row[0], row[1], row[2], row[3]);
        r.Value2 = SmartFanIsEc(r.status) ? 0 : CurvePack(row[4], row[5], row[6], row[7]);
    } else {
        r.Id = SmartFanSetId(request.id, true);
        r.Value1 = EditNumber(m_host.GetEditText(0)) & 0xFFu;
    }
    Queue(request, true);
}

void CSmartFans::Queue(const SetRequest& request, bool pressed)
{
    {
        // The caption changes under the lock, so that it never reads "Set" while a request is
        // still to be sent.
        std::lock_guard<std::mutex> hold(m_setLock);
        if (pressed)
            m_host.SetSetCaption(kSettingCaption);
        if (request.send) {
            m_setRequest = request;
            m_bSetPending = true;
        } else {
            m_nReadsPending |= 1u << request.fan;
        }
        if (m_bSetRunning)
            return;
        m_bSetRunning = true;
    }
    if (m_host.StartSetThread())
        return;
    {
        std::lock_guard<std::mutex> hold(m_setLock);
        m_bSetRunning = false;
        m_bSetPending = false;
        m_nReadsPending = 0;
        m_host.SetSetCaption(kSetCaption);
    }
    m_host.RequestRedraw();
}

bool CSmartFans::TakePendingLocked(SetRequest& request)
{
    if (m_bSetPending) {
        request = m_setRequest;
        m_bSetPending = false;
        return true;
    }
    for (int fan = 0; fan < kMaxFans; ++fan) {
        if ((m_nReadsPending >> fan) & 1) {
            m_nReadsPending &= ~(1u << fan);
            request = SetRequest{fan, m_records.idList->ids[fan], false, ObjectValue{}};
            return true;
        }
    }
    return false;
}

DWORD CSmartFans::RunSetThread()
{
    SetRequest request;
    for (;;) {
        {
            // Once the flag is clear the thread touches nothing of the page any more.
            std::lock_guard<std::mutex> hold(m_setLock);
            if (!TakePendingLocked(request)) {
                m_bSetRunning = false;
                return 0;
            }
        }
        if (request.send)
            Send(request);
        else
            ReadForPage(request.fan);
        {
            // Under the lock, as a press sets "Setting": a press queued from here on sets it
            // after this, so the caption reads "Set" only while nothing waits.
            std::lock_guard<std::mutex> hold(m_setLock);
            if (m_bSetPending || m_nReadsPending)
                continue;
            m_host.SetSetCaption(kSetCaption);
        }
        // A press during the redraw is still taken by this thread.
        m_host.RequestRedraw();
    }
}

void CSmartFans::Send(const SetRequest& request)
{
    if (m_host.IsStopping())
        return;
    ObjectValue command = request.record;
    const WmiResult res = m_env.wmi->SetValue(&command);
    if (ReportIfLost(res) || res != WMI_OK || m_host.IsStopping())
        return;
    // The fan's own record changes only through a reading: the command's status, or a failed
    // reading back, never takes the place of the layout and mode bits.
    ReadFan(request.fan, request.id);
}

void CSmartFans::ReadForPage(int fan)
{
    if (m_host.IsStopping())
        return;
    bool taken = false;
    const WmiResult r = ReadIfUnread(fan, &taken);
    if (!taken)
        ReportIfLost(r);
    else if (!m_host.IsStopping())
        m_host.ShowFanRead(fan);
}

bool CSmartFans::ReportIfLost(WmiResult r)
{
    return ReportIfConnectionLoss(r, *m_env.status, [this] { m_host.OnConnectionLost(); });
}

void CSmartFans::SaveSettings()
{
    const CSettingsFile file(m_env.iniPath);
    for (int i = 0; i < Count(); ++i) {
        // A fan never read has no values of its own: its key keeps what the file holds.
        if (!IsRead(i))
            continue;
        const ObjectValue record = RecordOf(i);
        CString text;
        text.Format(L"%x %x %x", record.Value1, record.Value2, static_cast<unsigned>(record.status));
        file.Write(kSection, Key(i).c_str(), text.GetString());
    }
}

void CSmartFans::LoadSettings()
{
    if (Count() == 0)
        return;
    const CSettingsFile file(m_env.iniPath);
    // The selected fan is sent unless its entry is left out or it is still unread.
    bool sendSelected = true;
    bool lost = false;
    for (int i = 0; i < Count(); ++i) {
        const std::wstring text = file.Read(kSection, Key(i).c_str());
        if (text.empty() && i != m_nSel)
            continue;
        // A fan whose reading failed is read first: only a reading tells the modes it offers.
        const WmiResult r = ReadIfUnread(i);
        if (r != WMI_OK) {
            if (!lost)
                lost = ReportIfLost(r);
            if (i == m_nSel)
                sendSelected = false;
            continue;
        }
        if (text.empty())
            continue;
        const ObjectValue record = RecordOf(i);
        unsigned fields[3] = {record.Value1, record.Value2, static_cast<unsigned>(record.status)};
        // Fields that do not parse keep their values.
        swscanf(text.c_str(), L"%x %x %x", &fields[0], &fields[1], &fields[2]);
        // An entry in a mode the fan lacks is left out: the fan keeps what the board has.
        if (!Offers(record.status, (fields[2] & kSmartFanManual) != 0)) {
            if (i == m_nSel)
                sendSelected = false;
            continue;
        }
        const uint32_t status =
            (static_cast<uint32_t>(record.status) & ~kSavedStatusBits) | (fields[2] & kSavedStatusBits);
        auto hold = m_host.LockRecords();
        m_records.value[i].Value1 = fields[0];
        m_records.value[i].Value2 = fields[1];
        m_records.value[i].status = static_cast<int32_t>(status);
    }
    ShowFan(m_nSel);
    if (sendSelected)
        Set();
}

bool CSmartFans::ManualShown()
{
    if (m_bUserMode)
        return m_host.IsRadioChecked(kManualId);
    return SmartFanIsManual(RecordOf(m_nSel).status);
}

std::vector<CSmartFans::Label> CSmartFans::Labels()
{
    std::vector<Label> labels;
    if (!IsRead(m_nSel))
        return labels;
    if (ManualShown()) {
        labels.push_back(Label{L"Duty(0~100)", kLabelX, kRow1Y});
        return labels;
    }
    const bool ec = SmartFanIsEc(RecordOf(m_nSel).status);
    for (int k = 0; k < 4; ++k) {
        const float x = kLabelX + kLabelPitch * k;
        labels.push_back(Label{ec ? kEcLabels[k] : kSioTempLabels[k], x, kRow1Y});
        if (!ec)
            labels.push_back(Label{kSioDutyLabels[k], x, kRow2Y});
    }
    return labels;
}

int CSmartFans::DutyShown(int32_t status)
{
    return static_cast<int>((SmartFanDuty(status) * 100) >> 8) + 1;
}

uint32_t CSmartFans::EditNumber(const std::wstring& text)
{
    return static_cast<uint32_t>(DecimalToInt(text));
}
