/*
 * Each button handler clears the shared members m_idList, m_info and m_value as far as it needs
 * them, calls the board library, and shows either a formatted result or a fixed failure text
 * through Message. The connection opened by WmiInit in OnInitDialog is closed by WmiExit in
 * OnClose, which both the close box and Escape reach. The ValuePacking helpers decode the packed
 * status and digital I/O words. Timer ticks reload the watchdog or send a heartbeat, and a failing
 * tick stops its own timer.
 */
#include "TrellanDlg.h"

#include <cstring>
#include <cwchar>

#include "AboutDlg.h"
#include "ValuePacking.h"
#include "resource.h"

using namespace WMIACCESS::Packing;

namespace {

const wchar_t kAppTitle[] = L"Trellan";

// These kind numbers are the same as the simulator's ObjectKind values: 0 temperature, 1 fan, 5
// smart fan.
const uint32_t kKindTemperature = 0;
const uint32_t kKindFan = 1;
const uint32_t kKindSmartFan = 5;

// Timer IDs that OnTimer tells apart; any other ID only reaches Default.
const UINT_PTR kWdtReloadTimer = 1000;
const UINT_PTR kHeartbeatTimer = 1001;

}  // namespace

CTrellanDlg::MessageBoxFn CTrellanDlg::s_pfnMessageBox = ::MessageBoxW;

BEGIN_MESSAGE_MAP(CTrellanDlg, CDialog)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_WM_CLOSE()
    ON_WM_TIMER()
    ON_BN_CLICKED(IDC_GET_FIRST_TEMP, OnBnClickedGetFirstTemp)
    ON_BN_CLICKED(IDC_GET_FIRST_SMARTFAN, OnBnClickedGetFirstSmartFan)
    ON_BN_CLICKED(IDC_BEEP, OnBnClickedBeep)
    ON_BN_CLICKED(IDC_GET_FIRST_FAN, OnBnClickedGetFirstFan)
    ON_BN_CLICKED(IDC_GET_DIO, OnBnClickedGetDio)
    ON_BN_CLICKED(IDC_WDT_REBOOT, OnBnClickedWdtReboot)
    ON_BN_CLICKED(IDC_REMOTE_POWEROFF, OnBnClickedRemotePowerOff)
    ON_BN_CLICKED(IDC_REMOTE_REBOOT, OnBnClickedRemoteReboot)
    ON_BN_CLICKED(IDC_REMOTE_POWERON, OnBnClickedRemotePowerOn)
END_MESSAGE_MAP()

CTrellanDlg::CTrellanDlg(CWnd* parent)
    : CDialog(IDD_TRELLAN_DIALOG, parent),
      m_hIcon(::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME))),
      m_idList(),
      m_info(),
      m_value(),
      m_nWdtSeconds(5)
{
}

BOOL CTrellanDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    CString about;
    // The About entry is added only when the string resource loads and is not empty.
    if (about.LoadString(IDS_ABOUTBOX) && !about.IsEmpty()) {
        if (HMENU menu = GetSystemMenu(FALSE)) {
            ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            ::AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, about);
        }
    }

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    // On failure the dialog closes itself: WM_CLOSE runs OnClose, so WmiExit is called even after
    // a failed init, and FALSE is returned.
    if (WmiInit(nullptr, nullptr, nullptr, 0) != 0) {
        Message(L"WmiInit fail.");
        SendMessage(WM_CLOSE);
        return FALSE;
    }

    // The three remote buttons start hidden, so their handlers are reached only if something shows
    // them again.
    for (int id : {IDC_REMOTE_POWEROFF, IDC_REMOTE_REBOOT, IDC_REMOTE_POWERON})
        ::ShowWindow(::GetDlgItem(m_hWnd, id), SW_HIDE);
    return TRUE;
}

// Escape takes the same way out as the close box, so the connection is always closed.
void CTrellanDlg::OnCancel()
{
    SendMessage(WM_CLOSE);
}

void CTrellanDlg::OnClose()
{
    // WmiExit runs before CDialog::OnCancel ends the modal loop.
    WmiExit();
    CDialog::OnCancel();
}

void CTrellanDlg::OnSysCommand(UINT id, LPARAM)
{
    // Windows uses the low four bits of a system command, so they are masked off before comparing
    // with the menu ID.
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about(this);
        about.DoModal();
    } else {
        Default();
    }
}

void CTrellanDlg::OnPaint()
{
    // Only a minimized dialog draws its icon itself; in every other case default painting runs.
    if (!IsIconic()) {
        Default();
        return;
    }
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    const int cxIcon = ::GetSystemMetrics(SM_CXICON);
    const int cyIcon = ::GetSystemMetrics(SM_CYICON);
    RECT rect;
    GetClientRect(&rect);
    // Centres the icon, e.g. a client 100 wide with a 32-wide icon gives (100 - 32 + 1) / 2 = 34.
    const int x = (rect.right - rect.left - cxIcon + 1) / 2;
    const int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
    ::DrawIcon(dc, x, y, m_hIcon);
    ::EndPaint(m_hWnd, &ps);
}

HCURSOR CTrellanDlg::OnQueryDragIcon()
{
    return static_cast<HCURSOR>(m_hIcon);
}

void CTrellanDlg::OnTimer(UINT_PTR id)
{
    // A failing tick kills its own timer before showing the message, so the box is not raised
    // again on every tick while it is open.
    if (id == kWdtReloadTimer) {
        m_value.Id = kWdtReload;
        // The reload timeout is m_nWdtSeconds, which the constructor sets to 5.
        m_value.Value1 = static_cast<uint32_t>(m_nWdtSeconds);
        m_value.Value2 = 0;
        if (SetWTDWMI(&m_value) != 0) {
            KillTimer(kWdtReloadTimer);
            Message(L"set wdt fail.");
        }
    } else if (id == kHeartbeatTimer) {
        if (Remote_heart_package_SrvCimv2WMI() != 0) {
            KillTimer(kHeartbeatTimer);
            Message(L"remote connection root/cimv2 fail.");
        }
    }
    // The timer message is passed on after handling either ID.
    Default();
}

void CTrellanDlg::Message(const wchar_t* text, const wchar_t* caption)
{
    // A null caption falls back to the application title.
    s_pfnMessageBox(m_hWnd, text, caption ? caption : kAppTitle, MB_OK);
}

// Lists the objects of one kind; FALSE when there is no first object (after the failure
// message when the list could not be read).
BOOL CTrellanDlg::ListFirstObject(uint32_t kind)
{
    if (GetObjectIDWMI(kind, &m_idList) != 0) {
        Message(L"GetObjectIDWMI fail.");
        return FALSE;
    }
    return m_idList.count != 0;
}

// The first object's limits and reading, for the temperature and fan buttons.
BOOL CTrellanDlg::ReadFirstObject(uint32_t kind)
{
    // All three members are cleared first, so a failed or empty read leaves no values from an
    // earlier button.
    std::memset(&m_value, 0, sizeof m_value);
    std::memset(&m_idList, 0, sizeof m_idList);
    std::memset(&m_info, 0, sizeof m_info);
    if (!ListFirstObject(kind))
        return FALSE;
    // Both calls use the first listed ID; when the info call fails, GetValueWMI is skipped.
    if (GetObjectIDInfoWMI(m_idList.ids[0], &m_info) != 0 || GetValueWMI(m_idList.ids[0], &m_value) != 0) {
        Message(L"Get information fail.");
        return FALSE;
    }
    return TRUE;
}

// The firmware's name of the first object, shown as data; never longer than its field.
CString CTrellanDlg::FirstName() const
{
    const wchar_t* name = reinterpret_cast<const wchar_t*>(m_idList.names[0]);
    const size_t capacity = sizeof m_idList.names[0] / sizeof m_idList.names[0][0];
    return CString(name, static_cast<int>(wcsnlen(name, capacity)));
}

CString CTrellanDlg::FirstObjectText() const
{
    CString text;
    // The info array is shown out of order: index 1 high, 2 low, 4 to 6 as R1 to R3, then index 3
    // as SW; index 0 is not shown.
    text.Format(L"%s HighValue %d LowValue %d,R1 %d,R2 %d,R3 %d,SW %d,STA %x \n\r", FirstName().GetString(),
                m_info.info[1], m_info.info[2], m_info.info[4], m_info.info[5], m_info.info[6], m_info.info[3],
                m_info.status);
    return text;
}

void CTrellanDlg::OnBnClickedGetFirstTemp()
{
    if (!ReadFirstObject(kKindTemperature))
        return;
    CString text = FirstObjectText();
    // Values up to 128 print as they are; from 129 to 255 the result equals 256 minus the value,
    // e.g. 250: 250 & 127 = 122, 128 - 122 = 6, shown as "Value -6".
    if (m_value.Value1 <= 128u)
        text.AppendFormat(L"Value %d", static_cast<int>(m_value.Value1));
    else
        text.AppendFormat(L"Value -%d", static_cast<int>(128u - (m_value.Value1 & 127u)));
    Message(text);
}

void CTrellanDlg::OnBnClickedGetFirstFan()
{
    if (!ReadFirstObject(kKindFan))
        return;
    CString text = FirstObjectText();
    text.AppendFormat(L"value %d", static_cast<int>(m_value.Value1));
    Message(text);
}

void CTrellanDlg::OnBnClickedGetFirstSmartFan()
{
    // m_info is left as it is, because this path reads only the value and not the limits.
    std::memset(&m_value, 0, sizeof m_value);
    std::memset(&m_idList, 0, sizeof m_idList);
    if (!ListFirstObject(kKindSmartFan))
        return;
    if (GetValueWMI(m_idList.ids[0], &m_value) != 0) {
        Message(L"GetValueWMI fail.");
        return;
    }
    // The smart fan status word carries the control side, the mode and, in manual mode, the duty.
    const int32_t status = m_value.status;
    const bool ec = SmartFanIsEc(status);
    const bool manual = SmartFanIsManual(status);
    CString text;
    text.Format(L"%s Control-By %s \r\nMode %s \r\n", FirstName().GetString(), ec ? L"EC" : L"SIO",
                manual ? L"Manual" : L"Auto");
    const uint32_t v1 = m_value.Value1;
    const uint32_t v2 = m_value.Value2;
    if (manual) {
        const uint32_t raw = SmartFanDuty(status);
        // The raw duty of 0 to 255 is turned into a percent, e.g. 102 * 100 / 256 = 39, plus 1
        // gives 40; raw 0 stays 0.
        text.AppendFormat(L"Fan PWM %d", raw == 0 ? 0 : static_cast<int>(raw * 100 / 256 + 1));
    } else if (ec) {
        text.AppendFormat(L"SmartFan Off %d\r\nSmartFan On %d\r\nSmartFan StartPWM %d\r\nSmartFan Slop %d",
                          CurveByte(v1, 0), CurveByte(v1, 1), CurveByte(v1, 2), CurveByte(v1, 3));
    } else {
        text.AppendFormat(L"boundary 1ST %d\r\nboundary 2ND %d\r\nboundary 3TH %d\r\nboundary 4TH %d\r\n",
                          CurveByte(v1, 0), CurveByte(v1, 1), CurveByte(v1, 2), CurveByte(v1, 3));
        text.AppendFormat(L"speed 1ST %d\r\nspeed 2ND %d\r\nspeed 3TH %d\r\nspeed 4TH %d",
                          CurveByte(v2, 0), CurveByte(v2, 1), CurveByte(v2, 2), CurveByte(v2, 3));
    }
    Message(text);
}

void CTrellanDlg::OnBnClickedBeep()
{
    if (BeepWMI() != 0)
        Message(L"BeepWMI fail.");
}

CString CTrellanDlg::DioText(const ObjectValue& value)
{
    CString text;
    // Value1 describes the inputs and Value2 the outputs; each word is shown as its levels in hex
    // and its line count.
    text.Format(L"InputStatus %x\r\ncountofDIO %d\r\nOutputStatus %x \r\ncountofDIO %d", DioLevels(value.Value1),
                DioCount(value.Value1), DioLevels(value.Value2), DioCount(value.Value2));
    return text;
}

// Writes the output levels, reads the lines back and shows them under `caption`.
BOOL CTrellanDlg::WriteDioAndShow(uint32_t data, const wchar_t* caption)
{
    // The reading that is shown comes from a separate read after the write, not from the write
    // call's answer.
    if (SetDIOWMI(data, &m_value) != 0) {
        Message(L"write value fail.");
        return FALSE;
    }
    if (SetDIOWMI(DioReadWord(), &m_value) != 0) {
        Message(L"read value fail.");
        return FALSE;
    }
    Message(DioText(m_value), caption);
    return TRUE;
}

// Reads the lines, then drives every output high and then low, showing each reading.
void CTrellanDlg::OnBnClickedGetDio()
{
    std::memset(&m_value, 0, sizeof m_value);
    // Reads the lines before writing anything, so a board without digital I/O is reported without
    // any output being driven.
    if (SetDIOWMI(DioReadWord(), &m_value) != 0) {
        Message(L"read value fail.");
        return;
    }
    if (m_value.status == kStatusAbsent) {
        Message(L"not support.");
        return;
    }
    Message(DioText(m_value));
    // The low write is tried only after the high write and its read-back succeeded.
    if (!WriteDioAndShow(DioWriteWord(kDioLevelMask), L"output to high"))
        return;
    WriteDioAndShow(DioWriteWord(0), L"output to Low");
}

// Starts the watchdog with five seconds and never reloads it: the board restarts.
void CTrellanDlg::OnBnClickedWdtReboot()
{
    // Every field is set, because m_value still holds whatever an earlier button left in it.
    m_value.Id = kWdtQuery;
    m_value.Value1 = 0;
    m_value.Value2 = 0;
    m_value.status = 0;
    if (SetWTDWMI(&m_value) != 0) {
        Message(L"set wdt fail.");
        return;
    }
    // A board without a watchdog ends here without any message.
    if (m_value.status == kStatusAbsent)
        return;
    m_value.Id = kWdtSet;
    m_value.Value1 = 5;
    m_value.Value2 = kWdtSeconds;
    if (SetWTDWMI(&m_value) != 0)
        Message(L"set wdt fail.");
}

// These three handlers call the library directly and show no message.
void CTrellanDlg::OnBnClickedRemotePowerOff()
{
    Remote_PowerOff_RestartWMI(0);
}

void CTrellanDlg::OnBnClickedRemoteReboot()
{
    Remote_PowerOff_RestartWMI(1);
}

void CTrellanDlg::OnBnClickedRemotePowerOn()
{
    Remote_PowerOn(L"aabbccddeeff");
}
