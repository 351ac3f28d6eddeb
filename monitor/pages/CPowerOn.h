// The Wake-on-LAN dialog: the remote machine's MAC address in six two-character fields, filled
// in advance from the local ARP table for the server address, and "Power On" sending the
// wake-up packet as one UDP broadcast; the dialog closes itself 5 s after the last send.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <cstdint>

#include "ClassLib.h"
#include "WakePacket.h"

typedef DWORD(WINAPI* PFN_GETIPNETTABLE)(PMIB_IPNETTABLE table, PULONG size, BOOL sorted);
typedef HMODULE(WINAPI* PFN_LOADLIBRARYEXW)(LPCWSTR name, HANDLE reserved, DWORD flags);
typedef BOOL(WINAPI* PFN_FREELIBRARY)(HMODULE module);

// The IP Helper's GetIpNetTable, set anew by each lookup.
extern PFN_GETIPNETTABLE g_pfnGetIpNetTable;

class CPowerOn : public CDialog {
public:
    static constexpr int kFields = 6;
    static constexpr UINT kFirstFieldId = 1000;
    static constexpr UINT kPowerOnId = 1007;
    static constexpr UINT_PTR kCloseTimer = 1;
    static constexpr UINT kCloseDelay = 5000;

    CPowerOn();
    ~CPowerOn() override;

    // The MAC text (12 lower-case hexadecimal digits) of the first ARP table row for the
    // IPv4 address text `ip`, or empty; any problem is told in a message box.
    CString LookupMacAddress(const wchar_t* ip);

    CString m_strMacField[kFields];   // field 1000 + k, at most two characters
    CString m_strPort;
    HMODULE m_hIpHelper = nullptr;    // while a lookup runs
    CString m_strMacAddress;
    HBRUSH m_brBackground = nullptr;

    // The loader calls of a lookup (a test puts its own in).
    PFN_LOADLIBRARYEXW m_pfnLoadLibraryEx = ::LoadLibraryExW;
    PFN_FREELIBRARY m_pfnFreeLibrary = ::FreeLibrary;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;

    void OnBnClickedPowerOn();
    void OnEnChangeMacField(int field);
    void OnEnChangeMacField0() { OnEnChangeMacField(0); }
    void OnEnChangeMacField1() { OnEnChangeMacField(1); }
    void OnEnChangeMacField2() { OnEnChangeMacField(2); }
    void OnEnChangeMacField3() { OnEnChangeMacField(3); }
    void OnEnChangeMacField4() { OnEnChangeMacField(4); }
    void OnEnChangeMacField5() { OnEnChangeMacField(5); }
    void OnTimer(UINT_PTR id);
    LRESULT OnNcHitTest(CPoint point);
    HBRUSH OnCtlColor(HDC dc, HWND control, UINT kind);
    void OnSize(UINT type, int cx, int cy);

    DECLARE_MESSAGE_MAP()

private:
    // iphlpapi.dll from the system folder, or null (the loader's error is kept).
    HMODULE LoadIpHelper();
    // A message box owned by the dialog, captioned with the program's name.
    void ShowMessage(const wchar_t* text);
    void ShowSystemMessage(DWORD code);
    // One datagram from local port m_strPort to 255.255.255.255 on the same port.
    void SendWakePacket(const uint8_t (&packet)[WAKEONLAN::kWakePacketBytes]);
};
