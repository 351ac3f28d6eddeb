// One open connection to the firmware (and, for a remote machine, its operating system):
// the WMI pointers, the instance paths and the identity the proxies were secured with.
// The pointers are released together when the connection object goes away.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <wbemidl.h>

#include <memory>
#include <string>

#include "FirmwareCalls.h"
#include "WmiResult.h"

namespace WMIACCESS {

class CWmiConnection {
public:
    CWmiConnection();
    ~CWmiConnection();
    CWmiConnection(const CWmiConnection&) = delete;
    CWmiConnection& operator=(const CWmiConnection&) = delete;

    FirmwareTarget Target() const;
    bool IsRemote() const { return m_pCimv2Services != nullptr; }
    BSTR AcpiPath() const { return m_varAcpiPath.vt == VT_BSTR ? m_varAcpiPath.bstrVal : nullptr; }
    BSTR OsPath() const { return m_varOsPath.vt == VT_BSTR ? m_varOsPath.bstrVal : nullptr; }

    IWbemLocator* m_pLocator = nullptr;
    IWbemServices* m_pWmiServices = nullptr;
    IWbemServices* m_pCimv2Services = nullptr;
    IWbemClassObject* m_pAcpiClass = nullptr;
    VARIANT m_varAcpiPath;
    VARIANT m_varOsPath;
    // The identity of every remote call points at these copies (the password is wiped when
    // the connection goes).
    std::wstring m_strUser;
    std::wstring m_strPassword;
    COAUTHIDENTITY m_authIdent;
};

struct ConnectRequest {
    bool remote = false;
    std::wstring machine;    // remote: the machine part of "\\%s\root\wmi"
    std::wstring user;
    std::wstring password;
};

// Opens root\wmi (and root\cimv2 remotely), secures the proxies and finds both instances.
// On failure everything the attempt created is released. *pastNamespaces tells whether the
// attempt got past connecting the namespaces (the proxy-security step was reached).
// The connection keeps its own copies of the user name and password, whatever their length.
WmiResult OpenConnection(const ConnectRequest& request, std::unique_ptr<CWmiConnection>& result,
                         bool* pastNamespaces);

// Runs ExecQuery("SELECT * FROM Win32_OperatingSystem") on root\cimv2 without reading it.
// 0, 17 for the RPC errors, 1 otherwise; 8 without a root\cimv2 connection.
WmiResult QueryOperatingSystem(IWbemServices* cimv2);

// True for the canonical dotted-decimal form only (four numbers 0-255, no leading zeros,
// no blanks), never 255.255.255.255.
bool IsCanonicalIPv4(const std::wstring& text);

}  // namespace WMIACCESS
