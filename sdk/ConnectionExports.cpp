// WmiInit and WmiExit.
#include "SdkState.h"
#include "ServerAddress.h"

#include "QorvPlusSDK.h"

#include <string>

using namespace WMIACCESS;
using namespace QORVSDK;

namespace {

// Overwrites the characters in place through SecureZeroMemory, which is not dropped as a dead
// store; the length stays, and an empty text is skipped because it has no characters to reach.
void Wipe(std::wstring& text)
{
    if (!text.empty())
        SecureZeroMemory(&text[0], text.size() * sizeof(wchar_t));
}

}  // namespace

extern "C" WmiResult __stdcall WmiInit(const wchar_t* server, const wchar_t* user, const wchar_t* password, int remote)
{
    const std::wstring serverText = server ? server : L"";
    // A null server counts as empty. An empty server drops the old connection before COM is
    // touched, while a remote server that is not plain dotted-decimal returns 16 with the old
    // connection still in place.
    if (serverText.empty()) {
        ReleaseConnection();   // no address to check; the last connection goes at once
    } else if (remote && !IsDottedServerText(serverText.c_str())) {
        return WMI_BAD_ADDRESS;
    }

    const HRESULT comInit = CoInitializeEx(nullptr, COINIT_MULTITHREADED | COINIT_SPEED_OVER_MEMORY);
    // RPC_E_CHANGED_MODE means COM is already running on this thread in another mode, which the
    // connection can still use.
    if (FAILED(comInit) && comInit != RPC_E_CHANGED_MODE)
        return WMI_COM_INIT_FAILED;

    ReleaseConnection();

    // The request holds the library's own copies: the caller may free its texts at once.
    ConnectRequest request;
    request.remote = remote != 0;
    if (request.remote) {
        request.machine = serverText;
        request.user = user ? user : L"";
        request.password = password ? password : L"";
    }
    std::unique_ptr<CWmiConnection> opened;
    bool pastNamespaces = false;
    const WmiResult result = OpenConnection(request, opened, &pastNamespaces);
    // The password copy is wiped whether the open succeeded or failed.
    Wipe(request.password);

    // Only a locator failure undoes this call's own COM start; S_OK and S_FALSE both count as
    // started.
    if (result == WMI_LOCATOR_FAILED && SUCCEEDED(comInit))
        CoUninitialize();
    if (result != WMI_OK)
        return result;
    g_pConnection = opened.release();
    // The flag is set only after the global owns the opened connection.
    g_bConnected = true;
    return WMI_OK;
}

extern "C" void __stdcall WmiExit(void)
{
    ReleaseConnection();
}
