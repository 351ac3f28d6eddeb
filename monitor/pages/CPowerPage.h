// The power page: present only under remote management. Wakes the remote machine (the
// Wake-on-LAN dialog), shuts it down or restarts it, and checks every three minutes that it
// still answers.
#pragma once

#include "CMyButton.h"
#include "Cpage.h"

class CPowerPage : public Cpage {
public:
    static constexpr UINT kPowerOnId = 1027;
    static constexpr UINT kPowerOffId = 1028;
    static constexpr UINT kRebootId = 1029;
    static constexpr UINT_PTR kHeartbeatTimer = 100;
    static constexpr UINT kHeartbeatPeriod = 180000;

    BOOL OnInitDialog() override;
    void DrawPage() override;
    int Detect(int nIndex) override;

    // Destroyed in the reverse order: Reboot, Power Off, Power On.
    CMyButton m_btnPowerOn;
    CMyButton m_btnPowerOff;
    CMyButton m_btnReboot;

protected:
    void OnBnClickedPowerOn();
    void OnBnClickedPowerOff();
    void OnBnClickedReboot();
    void OnTimer(UINT_PTR id);

    DECLARE_MESSAGE_MAP()

private:
    void CreateRoundButton(CMyButton& button, const RECT& rect, UINT id, int restSlot, int hoverSlot);
};
