// The remote machine as a whole: liveness, power off and restart, Wake-on-LAN.
#include "SdkState.h"
#include "WakePacket.h"

#include "ComString.h"
#include "QorvPlusSDK.h"

using namespace WMIACCESS;
using namespace QORVSDK;
using namespace WAKEONLAN;

extern "C" WmiResult __stdcall Remote_heart_package_SrvCimv2WMI(void)
{
    CWmiConnection* connection = g_pConnection;
    // Unlike the firmware exports, only the flag and the connection are tested before the cimv2
    // query.
    if (!g_bConnected || !connection)
        return WMI_NOT_CONNECTED;
    return QueryOperatingSystem(connection->m_pCimv2Services);
}

extern "C" WmiResult __stdcall Remote_PowerOff_RestartWMI(int mode)
{
    CWmiConnection* connection = g_pConnection;
    // g_bConnected is not tested, so a shutdown or reboot is still tried after a firmware export
    // cleared the flag.
    if (!connection || !connection->m_pCimv2Services || !connection->OsPath())
        return WMI_NOT_CONNECTED;
    // Any mode other than 0 or 1 returns the execution failure without a call.
    const wchar_t* method = mode == 0 ? L"shutdown" : mode == 1 ? L"Reboot" : nullptr;
    if (!method)
        return WMI_POWER_EXEC_FAILED;   // no such operation: nothing is executed

    CBstr name(method);
    CComRef<IWbemClassObject> out;   // the method's own verdict is not read
    const HRESULT hr = connection->m_pCimv2Services->ExecMethod(connection->OsPath(), name, 0, nullptr, nullptr, &out, nullptr);
    if (SUCCEEDED(hr))
        return WMI_OK;
    const uint32_t code = static_cast<uint32_t>(hr);
    // Two RPC failures mean the machine stopped answering and map to the cimv2 code; every other
    // failure HRESULT maps to the execution failure.
    return code == WMI_HR_RPC_SERVER_UNAVAILABLE || code == WMI_HR_RPC_CALL_FAILED ? WMI_CIMV2_UNAVAILABLE : WMI_POWER_EXEC_FAILED;
}

extern "C" void __stdcall Remote_PowerOn(const wchar_t* mac)
{
    uint8_t packet[kWakePacketBytes];
    if (!BuildWakePacket(mac, packet))
        return;

    WSADATA data;
    // Winsock 1.1 is asked for and used only when granted exactly; WSACleanup still runs after
    // every successful start.
    if (WSAStartup(MAKEWORD(1, 1), &data) != 0)
        return;
    if (data.wVersion == MAKEWORD(1, 1)) {
        // Not bound: the system chooses the source port.
        SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
        if (s != INVALID_SOCKET) {
            const BOOL broadcast = TRUE;
            // Without SO_BROADCAST a send to INADDR_BROADCAST is refused; neither this call's
            // result nor the send's is checked.
            setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&broadcast), sizeof broadcast);
            sockaddr_in to = {};
            to.sin_family = AF_INET;
            to.sin_port = htons(kWakePort);
            to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
            sendto(s, reinterpret_cast<const char*>(packet), sizeof packet, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            closesocket(s);
        }
    }
    WSACleanup();
}
