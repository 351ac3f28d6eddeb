#include "SetupSwitches.h"

#include "ConnectionLoss.h"
#include "SettingsFile.h"

CSetupSwitches::CSetupSwitches(const SetupEnvironment& env, CSetupSwitchesHost& host)
    : m_env(env), m_host(host)
{
}

LRESULT CSetupSwitches::OnCheckChanged(WPARAM nID, LPARAM)
{
    // The boxes' own state counts, not the message's.
    if (nID == kBeepSwitchId) {
        if (m_host.GetCheck(kBeepSwitchId))
            StartPolling();
        else
            m_host.SyncBeepTimer();
    } else if (nID == kRecordInfoId) {
        m_env.logEnabled->store(m_host.GetCheck(kRecordInfoId));
    }
    m_host.RequestRedraw();
    return 0;
}

void CSetupSwitches::StartPolling()
{
    if (!m_host.GetCheck(kBeepSwitchId))
        return;
    ++m_nStarts;
    m_host.SyncBeepTimer();
}

UINT CSetupSwitches::BeepTimerPeriod()
{
    if (!m_host.GetCheck(kBeepSwitchId) || m_host.IsStopping() || m_nStoppedAt.load() == m_nStarts.load())
        return 0;
    return kBeepPeriod;
}

bool CSetupSwitches::TickWanted(UINT_PTR timerId) const
{
    return timerId == kBeepTimer && m_env.alarmFlags->load() != 0;
}

WmiResult CSetupSwitches::Tick()
{
    if (m_host.IsStopping())
        return WMI_OK;
    // A start from here on (a reconnection that ends meanwhile, a click) outlives this tick.
    const unsigned starts = m_nStarts.load();
    const WmiResult result = m_env.wmi->BiosBeep();
    // The offline handling, in this order.
    if (!ReportIfConnectionLoss(result, *m_env.status, [this, starts] {
            m_host.InvalidatePage();
            m_host.RequestRedraw();
            m_nStoppedAt = starts;
            m_host.SyncBeepTimer();
            m_host.ReportConnectionLost();
        }))
        return result;
    // The main window reconnects only once the connected flag is clear: while it is set (one
    // call lost while the board still answers, or already reconnected) no start would follow.
    if (m_env.wmi->IsConnected()) {
        m_nStoppedAt = 0;
        m_host.SyncBeepTimer();
    }
    return result;
}

void CSetupSwitches::SaveSettings()
{
    const bool remote = m_env.wmi->IsRemote();
    int bits = 0;
    if (m_host.GetCheck(kAutoSettingId))
        bits |= CSettingsFile::kAutoLogin;
    if (remote)
        bits |= CSettingsFile::kRemote;
    if (m_host.GetCheck(kRecordInfoId))
        bits |= CSettingsFile::kLogging;
    if (m_host.GetCheck(kBeepSwitchId))
        bits |= CSettingsFile::kBeep;
    const CSettingsFile settings(m_env.iniPath);
    settings.WriteInt(CSettingsFile::kSetup, CSettingsFile::kValue, bits);
    if (!remote)
        return;

    // The connection's own server, user and password, written as data whatever they hold;
    // without a usable key no password is stored.
    settings.Write(CSettingsFile::kSetup, CSettingsFile::kConnectInfo1,
                   CSettingsFile::JoinConnectInfo(m_env.wmi->Server(), m_env.wmi->User()));
    std::wstring password = m_env.wmi->Password();
    settings.StorePassword(m_env.keyDir, password);
    if (!password.empty())
        SecureZeroMemory(&password[0], password.size() * sizeof(wchar_t));
}

void CSetupSwitches::LoadSettings()
{
    const std::wstring text = CSettingsFile(m_env.iniPath).Read(CSettingsFile::kSetup, CSettingsFile::kValue);
    if (text.empty())
        return;
    const int bits = CSettingsFile::LeadingNumber(text);
    m_host.SetCheck(kAutoSettingId, bits & CSettingsFile::kAutoLogin);
    m_host.SetCheck(kRecordInfoId, bits & CSettingsFile::kLogging);
    m_env.logEnabled->store(bits & CSettingsFile::kLogging);
    // A clear beep bit leaves a running beeper alone.
    if (bits & CSettingsFile::kBeep) {
        m_host.SetCheck(kBeepSwitchId, 1);
        OnCheckChanged(kBeepSwitchId, 0);
    }
}
