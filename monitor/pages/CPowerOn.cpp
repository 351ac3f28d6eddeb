/*
 * Runs the Wake-on-LAN dialog. On start it loads the IP Helper library, reads the ARP table, finds
 * the server address's row and splits its MAC text over the six edit fields, then frees the
 * library again. Typing two characters into a field moves the focus to the next tab stop. "Power
 * On" joins the fields, has WAKEONLAN build the packet, broadcasts it over UDP and (re)starts a
 * timer whose tick closes the dialog. The window is cut to a rounded rectangle, painted light
 * blue, and its client area drags it like a caption.
 */
#include "CPowerOn.h"

#include <ws2tcpip.h>

#include <cstdlib>
#include <vector>

#include "CLogin.h"
#include "resource.h"

// Holds a value only during LookupMacAddress, which sets it from the loaded library and resets it
// to null before freeing that library, so it never points into an unloaded module.
PFN_GETIPNETTABLE g_pfnGetIpNetTable = nullptr;

namespace {

const wchar_t kCaption[] = L"Qorv";
const wchar_t kBroadcast[] = L"255.255.255.255";
const COLORREF kBackground = RGB(173, 216, 230);
const int kCornerSize = 40;

const wchar_t kLocalAddressText[] =
    L"Can't return local MAC address!\n"
    L"Please look it up with a MAC address tool of this computer and type it in.";
const wchar_t kNoModuleText[] = L"Unable to link to module";
const wchar_t kIpHelper[] = L"iphlpapi.dll";
const wchar_t kNotSupportedText[] =
    L"This function is not supported on the operating system in use on the local system.";
const wchar_t kNoMemoryText[] = L"unable to write to memory.";
const wchar_t kFillInText[] = L"You should fill in all fields";

// A table of one row: the first call only learns the size needed.
const ULONG kProbeBytes = sizeof(DWORD) + sizeof(MIB_IPNETROW);

// The first row for `address` (network order) in a table read into `bytes` bytes: its MAC
// text, or empty. Rows beyond the bytes read are never looked at.
CString FindRow(const MIB_IPNETTABLE* table, ULONG bytes, const IN_ADDR& address) {
    // The row count is capped by the bytes actually read: a buffer of the header plus three rows
    // gives fit 3, so a table claiming five entries is searched over three; fewer bytes than the
    // header give zero rows.
    const ULONG fit = bytes < sizeof(DWORD) ? 0 : (bytes - sizeof(DWORD)) / sizeof(MIB_IPNETROW);
    const ULONG rows = table->dwNumEntries < fit ? table->dwNumEntries : fit;
    for (ULONG i = 0; i < rows; ++i) {
        const MIB_IPNETROW& row = table->table[i];
        if (row.dwAddr != address.s_addr) continue;
        CString mac;
        // Six bytes as lower-case pairs, so 0x0A becomes "0a" and the text is always 12
        // characters.
        for (int k = 0; k < 6; ++k) mac.AppendFormat(L"%02x", static_cast<unsigned>(row.bPhysAddr[k]));
        return mac;
    }
    return CString();
}

}  // namespace

// The six field edits have ids 1000 to 1005, each sending its change notification to a wrapper
// that passes its index to OnEnChangeMacField.
BEGIN_MESSAGE_MAP(CPowerOn, CDialog)
    ON_BN_CLICKED(kPowerOnId, OnBnClickedPowerOn)
    ON_EN_CHANGE(kFirstFieldId + 0, OnEnChangeMacField0)
    ON_EN_CHANGE(kFirstFieldId + 1, OnEnChangeMacField1)
    ON_EN_CHANGE(kFirstFieldId + 2, OnEnChangeMacField2)
    ON_EN_CHANGE(kFirstFieldId + 3, OnEnChangeMacField3)
    ON_EN_CHANGE(kFirstFieldId + 4, OnEnChangeMacField4)
    ON_EN_CHANGE(kFirstFieldId + 5, OnEnChangeMacField5)
    ON_WM_TIMER()
    ON_WM_NCHITTEST()
    ON_WM_CTLCOLOR()
    ON_WM_SIZE()
END_MESSAGE_MAP()

CPowerOn::CPowerOn() : CDialog(IDD_POWERON) {}

CPowerOn::~CPowerOn() {
    if (m_brBackground) ::DeleteObject(m_brBackground);
}

void CPowerOn::DoDataExchange(CDataExchange* dx) {
    for (int k = 0; k < kFields; ++k) {
        DDX_Text(dx, static_cast<int>(kFirstFieldId) + k, m_strMacField[k]);
        // On saving, a field longer than two characters is refused by the exchange.
        DDV_MaxChars(dx, static_cast<int>(kFirstFieldId) + k, m_strMacField[k], 2);
    }
}

BOOL CPowerOn::OnInitDialog() {
    CDialog::OnInitDialog();
    m_brBackground = ::CreateSolidBrush(kBackground);
    m_strMacAddress = LookupMacAddress(g_strServerIP.Get().c_str());
    // Only a complete 12-character address is split; an empty result leaves all six fields empty
    // for the user to fill in.
    if (m_strMacAddress.GetLength() >= 2 * kFields) {
        // For example "001a2b3c4d5e" gives "00", "1a", "2b", "3c", "4d", "5e".
        for (int k = 0; k < kFields; ++k) m_strMacField[k] = m_strMacAddress.Mid(2 * k, 2);
    }
    // The port text is used both as the local bind port and as the destination port of the
    // broadcast.
    m_strPort = L"40000";
    UpdateData(FALSE);
    return TRUE;   // the first tab stop, "Power On", takes the focus
}

void CPowerOn::ShowMessage(const wchar_t* text) { ::MessageBoxW(m_hWnd, text, kCaption, MB_OK); }

void CPowerOn::ShowSystemMessage(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // FormatMessageW allocates the text itself; it is freed with LocalFree even when nothing could
    // be shown.
    if (length && text) ShowMessage(text);
    if (text) ::LocalFree(text);
}

HMODULE CPowerOn::LoadIpHelper() {
    // From the system folder only: never a copy planted beside the program, in the current
    // directory or on the search path.
    HMODULE module = m_pfnLoadLibraryEx(kIpHelper, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Only ERROR_INVALID_PARAMETER, the answer of a loader that rejects the flag, leads to the
    // second attempt; any other failure returns null at once.
    if (module || ::GetLastError() != ERROR_INVALID_PARAMETER) return module;
    // A loader that does not know the flag (Windows 7 without its loader update): the full
    // path in the system folder, whose dependencies are looked for there first.
    wchar_t path[MAX_PATH];
    const UINT folder = ::GetSystemDirectoryW(path, MAX_PATH);
    const size_t name = wcslen(kIpHelper);
    // There must be room for the backslash, the name and the terminator. A system folder text too
    // long for the buffer also makes GetSystemDirectoryW return more than MAX_PATH, which fails
    // this test.
    if (folder == 0 || folder + 1 + name >= MAX_PATH) return nullptr;
    path[folder] = L'\\';
    wcscpy(path + folder + 1, kIpHelper);
    return m_pfnLoadLibraryEx(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

CString CPowerOn::LookupMacAddress(const wchar_t* ip) {
    if (!ip) ip = L"";
    // The loopback address has no ARP row of its own, so the user is asked to type the address.
    if (wcscmp(ip, L"127.0.0.1") == 0) {
        ShowMessage(kLocalAddressText);
        return CString();
    }
    m_hIpHelper = LoadIpHelper();
    if (!m_hIpHelper) {
        ShowMessage(kNoModuleText);
        return CString();
    }
    g_pfnGetIpNetTable = reinterpret_cast<PFN_GETIPNETTABLE>(
        reinterpret_cast<void*>(::GetProcAddress(m_hIpHelper, "GetIpNetTable")));

    CString result;
    if (!g_pfnGetIpNetTable) {
        ShowMessage(kNoModuleText);
    } else {
        // Passing a size of 0 makes the call report the size it needs instead of filling the
        // buffer.
        std::vector<BYTE> buffer(kProbeBytes);
        ULONG size = 0;
        DWORD answer = g_pfnGetIpNetTable(reinterpret_cast<PMIB_IPNETTABLE>(buffer.data()), &size, FALSE);
        // The probe normally answers "too small" with the size needed.
        const bool probed = answer == ERROR_INSUFFICIENT_BUFFER;
        if (probed) {
            // The buffer never shrinks below the probe size, and size is then set to what was
            // really allocated.
            buffer.assign(size > kProbeBytes ? size : kProbeBytes, 0);
            size = static_cast<ULONG>(buffer.size());
            answer = g_pfnGetIpNetTable(reinterpret_cast<PMIB_IPNETTABLE>(buffer.data()), &size, FALSE);
            IN_ADDR address;
            // InetPtonW returns 1 only for valid IPv4 text; its network-order address matches the
            // rows' dwAddr directly.
            if (answer == NO_ERROR && ::InetPtonW(AF_INET, ip, &address) == 1)
                result = FindRow(reinterpret_cast<const MIB_IPNETTABLE*>(buffer.data()),
                                 static_cast<ULONG>(buffer.size()), address);
        }
        // After a probe, only not-supported and invalid-parameter answers are shown; any other
        // failure of the second call leaves the result empty without a message.
        if (answer == ERROR_NOT_SUPPORTED)
            ShowMessage(kNotSupportedText);
        else if (answer == ERROR_INVALID_PARAMETER)
            ShowMessage(kNoMemoryText);
        else if (!probed)
            ShowSystemMessage(answer);
    }
    // Every path that loaded the library ends here, so the module is freed exactly once per
    // lookup.
    g_pfnGetIpNetTable = nullptr;
    m_pfnFreeLibrary(m_hIpHelper);
    m_hIpHelper = nullptr;
    return result;
}

void CPowerOn::OnEnChangeMacField(int field) {
    // Reads all six fields, not only the changed one, so m_strMacField stays current for
    // OnBnClickedPowerOn.
    UpdateData(TRUE);
    if (m_strMacField[field].GetLength() != 2) return;
    HWND next = ::GetNextDlgTabItem(m_hWnd, ::GetFocus(), FALSE);
    if (!next) return;
    ::SetFocus(next);
    ::SendMessageW(next, EM_SETSEL, 0, 1024);
}

void CPowerOn::OnBnClickedPowerOn() {
    UpdateData(TRUE);
    // A field of one character is refused like an empty one: joined, it would shift every
    // following digit into the wrong byte.
    CString mac;
    for (const CString& field : m_strMacField) {
        if (field.GetLength() != 2) {
            ShowMessage(kFillInText);
            return;
        }
        // For example "00", "1a", "2b", "3c", "4d", "5e" join to "001a2b3c4d5e".
        mac += field;
    }
    uint8_t packet[WAKEONLAN::kWakePacketBytes];
    // When the packet cannot be built, nothing is sent and no close timer starts.
    if (!WAKEONLAN::BuildWakePacket(mac, packet)) return;
    SendWakePacket(packet);
    // Setting the timer again under the same id replaces the earlier one, so each send restarts
    // the countdown.
    SetTimer(kCloseTimer, kCloseDelay);
}

void CPowerOn::SendWakePacket(const uint8_t (&packet)[WAKEONLAN::kWakePacketBytes]) {
    const UINT port = static_cast<UINT>(wcstoul(m_strPort, nullptr, 10));
    CAsyncSocket socket;
    if (!socket.Create(port, SOCK_DGRAM)) return;   // port taken: nothing is sent
    const BOOL broadcast = TRUE;
    // A UDP socket may send to the broadcast address only with SO_BROADCAST set.
    socket.SetSockOpt(SO_BROADCAST, &broadcast, sizeof broadcast);
    socket.SendTo(packet, sizeof packet, port, kBroadcast);
    socket.Close();
}

void CPowerOn::OnTimer(UINT_PTR id) {
    // OnOK ends the modal loop, so DoModal returns in the page that opened the dialog.
    if (id == kCloseTimer) OnOK();
    CDialog::OnTimer(id);
}

LRESULT CPowerOn::OnNcHitTest(CPoint point) {
    RECT client;
    GetClientRect(&client);
    POINT corners[2] = {{client.left, client.top}, {client.right, client.bottom}};
    ::MapWindowPoints(m_hWnd, nullptr, corners, 2);
    // The bounds are exclusive, so a point on the client edge falls to the default hit test.
    if (point.x > corners[0].x && point.x < corners[1].x && point.y > corners[0].y && point.y < corners[1].y)
        return HTCAPTION;   // a drag on any free point moves the dialog
    return CDialog::OnNcHitTest(point);
}

HBRUSH CPowerOn::OnCtlColor(HDC dc, HWND control, UINT kind) {
    HBRUSH standard = CDialog::OnCtlColor(dc, control, kind);
    // If the brush could not be created, the standard colours stay; otherwise the dialog and all
    // its controls paint on the light blue brush with transparent text.
    if (!m_brBackground) return standard;
    ::SetBkMode(dc, TRANSPARENT);
    return m_brBackground;
}

void CPowerOn::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    RECT client;
    GetClientRect(&client);
    HDC dc = GetDC();
    if (!dc) return;
    ::BeginPath(dc);
    ::RoundRect(dc, 0, 0, client.right - client.left, client.bottom - client.top, kCornerSize, kCornerSize);
    ::CloseFigure(dc);
    ::EndPath(dc);
    HRGN region = ::PathToRegion(dc);
    ReleaseDC(dc);
    // On success SetWindowRgn takes over the region, so it is deleted here only when the call
    // fails.
    if (region && !::SetWindowRgn(m_hWnd, region, TRUE)) ::DeleteObject(region);
}
