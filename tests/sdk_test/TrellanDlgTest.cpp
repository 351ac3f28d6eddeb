// The SDK test dialog in-process: the real dialog from its template, run modally, against
// the library and the board simulator. Clicks and close requests are posted once the
// dialog is up; its message boxes are recorded through the dialog's message box function.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "AboutDlg.h"
#include "QorvPlusSDK.h"
#include "SimApi.h"
#include "TrellanDlg.h"
#include "resource.h"

namespace {

// A message box call as RecordBox received it; the owner and type are kept so Shown can check that
// every box belongs to the dialog and offers only OK.
struct Box {
    HWND owner;
    std::wstring text;
    std::wstring caption;
    UINT type;
};
// Boxes recorded in call order for the current test; SetUp and Take clear it, so boxes never carry
// over from one case into the next.
std::vector<Box> g_boxes;

// Installed as the dialog's message box function in SetUp. It records the box instead of showing
// it and returns IDOK at once, so no nested modal loop holds up the script. Null texts are stored
// as "(null)" so std::wstring is never built from a null pointer.
int WINAPI RecordBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    g_boxes.push_back(Box{owner, text ? text : L"(null)", caption ? caption : L"(null)", type});
    return IDOK;
}

// Sends one command line to the in-process simulator and returns its answer. An answer that starts
// with "error:" fails the current test without stopping it.
std::string Sim(const std::string& line)
{
    const std::string answer = QorvSim::Command(line);
    EXPECT_NE(answer.rfind("error:", 0), 0u) << line << " -> " << answer;
    return answer;
}

// Asks the simulator's journal how many entries match the filters; std::stoi throws if the answer
// is not a number, which ends the test with an exception.
int Count(const std::string& filters) { return std::stoi(Sim("journal count " + filters)); }

// The texts and captions of the message boxes shown, in order.
using Boxes = std::vector<std::pair<std::wstring, std::wstring>>;

// Declared ahead because Step takes the dialog by reference before its class is complete.
class CScriptedDlg;
// One step of a script, run once the dialog is up: a posted message or a test action.
using Step = std::function<void(CScriptedDlg&)>;

// Private message the scripted dialog posts to itself to run its next step; WM_APP + 77 lies in
// the range reserved for applications.
const UINT WM_NEXT_STEP = WM_APP + 77;

// The dialog with a script: after its own start-up it runs the steps one by one from its
// message loop, then (unless told otherwise) posts WM_CLOSE; it notes what the start-up
// left behind.
class CScriptedDlg : public CTrellanDlg {
public:
    // Steps run in order, one per WM_NEXT_STEP; Run fills the list before DoModal.
    std::vector<Step> m_steps;
    // When false, closing is left to the script's last step or to the dialog itself. Tests that
    // post their own way out, or that expect start-up to fail, need this.
    bool m_bCloseAfter = true;

    // The dialog's window handle kept from start-up, so Shown and the About test can compare
    // owners after DoModal has returned.
    HWND m_hDialog = nullptr;
    // -1 until OnInitDialog runs, then the base class result; a test that reads -1 knows start-up
    // never happened.
    BOOL m_bInitResult = -1;
    // Ids in 999..1010 whose buttons are visible after start-up, in ascending id order.
    std::vector<int> m_visibleButtons;
    HICON m_hBigIcon = nullptr;
    HICON m_hSmallIcon = nullptr;
    // m_hIcon as start-up left it; the tests compare it with the big and small icons the window
    // reports.
    HICON m_hLoadedIcon = nullptr;

protected:
    // The real start-up runs first, so everything noted here is what CTrellanDlg itself set up. A
    // failed start-up returns before the first WM_NEXT_STEP is posted, so no step runs and the
    // dialog ends on its own.
    BOOL OnInitDialog() override
    {
        m_hDialog = m_hWnd;
        // Reset so a dialog object can be run again from its first step.
        m_next = 0;
        m_bInitResult = CTrellanDlg::OnInitDialog();
        if (!m_bInitResult)
            return m_bInitResult;
        // Scans ids 999 to 1010 and keeps those whose window style has WS_VISIBLE; an id with no
        // control is skipped.
        for (int id = 999; id <= 1010; ++id) {
            HWND button = ::GetDlgItem(m_hWnd, id);
            if (button && (::GetWindowLongPtrW(button, GWL_STYLE) & WS_VISIBLE))
                m_visibleButtons.push_back(id);
        }
        // WM_GETICON answers with the icons actually set on the window, not the ones the dialog
        // meant to set.
        m_hBigIcon = reinterpret_cast<HICON>(SendMessage(WM_GETICON, ICON_BIG));
        m_hSmallIcon = reinterpret_cast<HICON>(SendMessage(WM_GETICON, ICON_SMALL));
        m_hLoadedIcon = m_hIcon;
        // Posted rather than run here, so the first step starts only after the dialog is shown and
        // its modal loop is pumping messages.
        PostMessage(WM_NEXT_STEP);
        return m_bInitResult;
    }

    // A posted step's message is queued before the next step's turn, so order is kept.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Every other message goes to the real dialog unchanged.
        if (message != WM_NEXT_STEP)
            return CTrellanDlg::WindowProc(message, wParam, lParam);
        if (m_next < m_steps.size()) {
            // The step runs before the next WM_NEXT_STEP is posted. Messages the step posts are
            // therefore queued ahead of it, so a click is fully handled, message boxes included,
            // before the following step looks at the results.
            m_steps[m_next++](*this);
            PostMessage(WM_NEXT_STEP);
        } else if (m_bCloseAfter) {
            // With no steps left, WM_CLOSE ends the dialog, and the tests then expect IDCANCEL
            // from DoModal.
            PostMessage(WM_CLOSE);
        }
        return 0;
    }

private:
    // Index of the next step to run; only WindowProc advances it.
    size_t m_next = 0;
};

// A step that posts one message to the dialog; the lambda copies its arguments, so the step
// outlives this call.
Step Post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
{
    return [=](CScriptedDlg& dlg) { dlg.PostMessage(message, wParam, lParam); };
}
// A step that posts a button click the way the control itself reports one: the id and BN_CLICKED
// in wParam and the button's handle in lParam. The handle is looked up when the step runs, after
// the dialog exists.
Step Click(int id)
{
    return [=](CScriptedDlg& dlg) {
        dlg.PostMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dlg, id)));
    };
}
// The timer id is posted directly as WM_TIMER, without waiting for any real timer the dialog set.
Step Timer(UINT_PTR id) { return Post(WM_TIMER, id); }
// A step that ignores the dialog and runs a test action between clicks, such as reading boxes or
// changing the board.
Step Do(std::function<void()> action)
{
    return [=](CScriptedDlg&) { action(); };
}
// A step that sends a simulator command when it is reached, so the board can change while the
// dialog stays open.
Step SimStep(const std::string& line)
{
    return Do([=] { Sim(line); });
}

// A dialog that does not close within this time has failed; ends it so the test reports.
const UINT kStallMs = 20000;
// The dialog OnStall ends; it is set only while Run is inside DoModal.
CScriptedDlg* g_running = nullptr;
bool g_stalled = false;

// Callback of the thread timer that Run sets. It marks the stall and ends the running dialog with
// -2, so DoModal returns and the test fails instead of hanging.
void CALLBACK OnStall(HWND, UINT, UINT_PTR, DWORD)
{
    g_stalled = true;
    if (g_running)
        g_running->EndDialog(-2);
}

// Fixture that keeps one simulator registration for the whole suite. Each test starts from a reset
// board, an empty box list and the recording message box function.
class TrellanDlgTest : public ::testing::Test {
protected:
    // COM is initialised multithreaded once for the suite; then the simulator registers itself
    // in-process, which must return S_OK.
    static void SetUpTestSuite()
    {
        ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ASSERT_EQ(S_OK, QorvSim::RegisterInProcess());
    }
    static void TearDownTestSuite() { QorvSim::RevokeInProcess(); }

    // Each test starts from the simulator's reset state, so journal counts and board values do not
    // depend on earlier tests.
    void SetUp() override
    {
        Sim("reset");
        g_boxes.clear();
        g_stalled = false;
        CTrellanDlg::s_pfnMessageBox = RecordBox;
    }
    // WmiExit ends whatever connection the dialog left open, and the real MessageBoxW is put back
    // for code outside this fixture.
    void TearDown() override
    {
        WmiExit();
        CTrellanDlg::s_pfnMessageBox = ::MessageBoxW;
    }

    // Runs a dialog modally with these steps; returns what DoModal returned.
    static INT_PTR Run(CScriptedDlg& dlg, const std::vector<Step>& steps, bool closeAfter = true)
    {
        // Copied so the same step list can be passed to several dialogs.
        dlg.m_steps = steps;
        dlg.m_bCloseAfter = closeAfter;
        g_running = &dlg;
        g_stalled = false;
        // A thread timer with no window that fires OnStall after kStallMs; the dialog's modal loop
        // dispatches it like any other message of this thread.
        const UINT_PTR stall = ::SetTimer(nullptr, 0, kStallMs, OnStall);
        const INT_PTR result = dlg.DoModal();
        ::KillTimer(nullptr, stall);
        g_running = nullptr;
        // g_stalled set means OnStall ended the dialog, and the result is then -2.
        EXPECT_FALSE(g_stalled) << "the dialog did not close";
        return result;
    }
    INT_PTR Run(const std::vector<Step>& steps, bool closeAfter = true) { return Run(m_dlg, steps, closeAfter); }

    // The texts and captions of the boxes shown, each owned by the dialog, OK only.
    Boxes Shown() const
    {
        // Returns every recorded box. Each one's owner is checked against the saved dialog handle
        // and its type against MB_OK; mismatches are reported, but the list is still returned.
        Boxes shown;
        for (const Box& b : g_boxes) {
            EXPECT_EQ(m_dlg.m_hDialog, b.owner) << "owner of " << ::testing::PrintToString(b.text);
            EXPECT_EQ(static_cast<UINT>(MB_OK), b.type);
            shown.emplace_back(b.text, b.caption);
        }
        return shown;
    }

    // Runs a script of one click followed by the automatic close, and returns every box shown.
    Boxes Click1(int id)
    {
        Run({Click(id)});
        return Shown();
    }

    // The boxes shown since the last call (a step of a script with several cases).
    Boxes Take()
    {
        // Clearing after reading makes the next Take return only the boxes of the next case.
        Boxes shown = Shown();
        g_boxes.clear();
        return shown;
    }

    // Expected boxes that all carry the caption "Trellan".
    static Boxes Titled(std::initializer_list<std::wstring> texts)
    {
        Boxes out;
        for (const std::wstring& t : texts)
            out.emplace_back(t, L"Trellan");
        return out;
    }

    // The dialog most tests run; tests with their own subclass, or with several dialogs, pass
    // theirs to the static Run.
    CScriptedDlg m_dlg;
};

// An empty script: start-up, then the automatic WM_CLOSE.
TEST_F(TrellanDlgTest, StartsLocallyWithSixButtonsShownAndTheAboutItem)
{
    EXPECT_EQ(IDCANCEL, Run({}));
    EXPECT_TRUE(m_dlg.m_bInitResult);
    EXPECT_TRUE(g_boxes.empty());
    // Every other id from 999 to 1010 is absent or hidden at start-up.
    EXPECT_EQ((std::vector<int>{1000, 1001, 1002, 1003, 1004, 1006}), m_dlg.m_visibleButtons);
    ASSERT_NE(nullptr, m_dlg.m_hLoadedIcon);
    // The loaded icon is installed as both the big and the small window icon.
    EXPECT_EQ(m_dlg.m_hLoadedIcon, m_dlg.m_hBigIcon);
    EXPECT_EQ(m_dlg.m_hLoadedIcon, m_dlg.m_hSmallIcon);
    // a local connection: root\wmi without user, password or authority, and no root\cimv2
    EXPECT_EQ(1, Count("step=connect target=root\\wmi"));
    EXPECT_EQ(0, Count("step=connect target=root\\cimv2"));
}

// Reads the system menu during start-up, while the window exists, through a subclass of the
// scripted dialog.
TEST_F(TrellanDlgTest, SystemMenuHoldsTheAboutItem)
{
    // Checked on the dialog's own system menu while it runs.
    struct CMenuDlg : CScriptedDlg {
        std::wstring lastText;
        UINT lastId = 0;
        int separators = 0;
        BOOL OnInitDialog() override
        {
            BOOL r = CScriptedDlg::OnInitDialog();
            // FALSE returns the menu the window is using instead of resetting it to the default.
            HMENU menu = ::GetSystemMenu(m_hWnd, FALSE);
            const int n = ::GetMenuItemCount(menu);
            wchar_t text[64] = L"";
            ::GetMenuStringW(menu, n - 1, text, 64, MF_BYPOSITION);
            lastText = text;
            // The last item by position must be the About item; the item at n - 2 is checked for
            // the separator before it.
            lastId = ::GetMenuItemID(menu, n - 1);
            MENUITEMINFOW info = {};
            info.cbSize = sizeof info;
            // Only the item type is requested; MFT_SEPARATOR marks a separator.
            info.fMask = MIIM_FTYPE;
            ::GetMenuItemInfoW(menu, n - 2, TRUE, &info);
            separators = (info.fType & MFT_SEPARATOR) ? 1 : 0;
            return r;
        }
    } dlg;
    Run(dlg, {});
    EXPECT_EQ(L"&About Trellan...", dlg.lastText);
    EXPECT_EQ(16u, dlg.lastId);
    EXPECT_EQ(1, dlg.separators);
}

// ---- each button on the demo board -------------------------------------------------------

TEST_F(TrellanDlgTest, EachButtonOnTheDemoBoard)
{
    // Each button with the boxes it must show; an empty list means the click shows nothing.
    const struct {
        int button;
        Boxes boxes;
    } cases[] = {
        {IDC_GET_FIRST_TEMP,
         Titled({L"CPU Temperature HighValue 90 LowValue 0,R1 1,R2 2,R3 3,SW 1,STA 0 \n\rValue 45"})},
        {IDC_GET_FIRST_FAN, Titled({L"CPU Fan HighValue 6000 LowValue 500,R1 1,R2 2,R3 3,SW 1,STA 0 \n\rvalue 2400"})},
        {IDC_GET_FIRST_SMARTFAN,
         Titled({L"CPU Smart Fan Control-By EC \r\nMode Auto \r\n"
                 L"SmartFan Off 30\r\nSmartFan On 45\r\nSmartFan StartPWM 50\r\nSmartFan Slop 2"})},
        {IDC_BEEP, {}},
        {IDC_GET_DIO,
         {{L"InputStatus a5\r\ncountofDIO 8\r\nOutputStatus f \r\ncountofDIO 8", L"Trellan"},
          {L"InputStatus a5\r\ncountofDIO 8\r\nOutputStatus ff \r\ncountofDIO 8", L"output to high"},
          {L"InputStatus a5\r\ncountofDIO 8\r\nOutputStatus 0 \r\ncountofDIO 8", L"output to Low"}}},
        {IDC_WDT_REBOOT, {}},
    };
    // One dialog runs all cases. Each click is followed by a Take, so each case's boxes are stored
    // at its own index.
    std::vector<Step> steps;
    std::vector<Boxes> shown(std::size(cases));
    for (size_t k = 0; k < std::size(cases); ++k) {
        steps.push_back(Click(cases[k].button));
        // shown is captured by reference and lives until Run has returned.
        steps.push_back(Do([this, &shown, k] { shown[k] = Take(); }));
    }
    Run(steps);
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].button);
        EXPECT_EQ(cases[k].boxes, shown[k]);
    }

    // The beep button sounded the simulated beeper once.
    EXPECT_EQ("present=yes beeps=1", Sim("get beeper"));
    // DIO: read, write all high, read, write all low, read; the outputs stay low
    EXPECT_EQ(5, Count("step=execmethod target=SetDIO"));
    // 16777216 is 0x1000000, the flag TwoThreadLoad also ORs with its output byte, here with no
    // outputs set. 33554431 is 0x1FFFFFF, the same flag with the low 24 bits set.
    EXPECT_EQ(1, Count("step=put target=SetDIO name=InData value=InData:VT_I4=33554431"));
    EXPECT_EQ(1, Count("step=put target=SetDIO name=InData value=InData:VT_I4=16777216"));
    // Two writes reached the board, and the last one left every output low.
    EXPECT_NE(std::string::npos, Sim("get dio").find("outputs=0x00000000 writes=2")) << Sim("get dio");
    // the watchdog: a query, then a start with five seconds; nothing reloads it
    const std::string wdt = Sim("get wdt");
    // timeout=5 and unit=0 come from the start the button made; reloads=0 because this script
    // posted no timer message.
    EXPECT_NE(std::string::npos, wdt.find("running=yes timeout=5 unit=0 starts=1 stops=0 reloads=0")) << wdt;
    EXPECT_EQ(2, Count("step=execmethod target=SetWDT"));
}

// After the local start the remote buttons do nothing: no box, no shutdown or Reboot method, and
// the local machine stays on.
TEST_F(TrellanDlgTest, RemoteButtonsAfterTheLocalStartShowNothingAndExecuteNothing)
{
    Run({Click(IDC_REMOTE_POWEROFF), Click(IDC_REMOTE_REBOOT)});
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(0, Count("step=execmethod target=shutdown"));
    EXPECT_EQ(0, Count("step=execmethod target=Reboot"));
    // Only the first eight characters of the answer are compared.
    EXPECT_EQ("power=on", Sim("get machine local").substr(0, 8));
}

// ---- values --------------------------------------------------------------------------------

struct TempCase {
    const char* value;
    const wchar_t* ending;
};

// Each case sets temperature sensor 0x10 and clicks once, so the boxes come out in case order. 0
// to 128 print as given, 129 as -127, 255 as -1 and 256 as -128.
TEST_F(TrellanDlgTest, TemperatureTextFollowsTheTemperatureRule)
{
    const TempCase cases[] = {{"0", L"Value 0"},       {"45", L"Value 45"},   {"128", L"Value 128"},
                              {"129", L"Value -127"},  {"200", L"Value -56"}, {"255", L"Value -1"},
                              {"256", L"Value -128"}};
    std::vector<Step> steps;
    for (const TempCase& c : cases) {
        steps.push_back(SimStep(std::string("board temp 0x10 value=") + c.value));
        steps.push_back(Click(IDC_GET_FIRST_TEMP));
    }
    Run(steps);
    const Boxes shown = Shown();
    ASSERT_EQ(std::size(cases), shown.size());
    for (size_t k = 0; k < shown.size(); ++k) {
        SCOPED_TRACE(cases[k].value);
        const std::wstring& text = shown[k].first;
        // The value follows the space, line feed and carriage return that end the information part
        // of the text.
        const std::wstring ending = std::wstring(L" \n\r") + cases[k].ending;
        ASSERT_GE(text.size(), ending.size());
        EXPECT_EQ(ending, text.substr(text.size() - ending.size()));
    }
}

// Worked example: of the info words 10 to 16, the first is not shown. 11 and 12 become High and
// Low, 13 is SW, and 14 to 16 are R1 to R3. Status -1 prints as hex ffffffff, and value 4294967295
// prints as signed -1.
TEST_F(TrellanDlgTest, InfoWordsAndStatusGoToTheirPlaces)
{
    Sim("board fan 0x20 info=10,11,12,13,14,15,16 infostatus=-1 value=4294967295");
    EXPECT_EQ(Titled({L"CPU Fan HighValue 11 LowValue 12,R1 14,R2 15,R3 16,SW 13,STA ffffffff \n\rvalue -1"}),
              Click1(IDC_GET_FIRST_FAN));
}

// printf directives in a firmware name appear literally at the start of the text.
TEST_F(TrellanDlgTest, FirmwareNamesAreShownAsData)
{
    Sim("board temp 0x10 name=\"%s%n%x%d\"");
    const Boxes shown = Click1(IDC_GET_FIRST_TEMP);
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(0u, shown[0].first.rfind(L"%s%n%x%d HighValue 90 ", 0)) << shown[0].first;
}

// The simulator is asked for a 300-character name that starts with the alphabet. The first space
// sits at index 254, so 254 characters of the name appear.
TEST_F(TrellanDlgTest, LongestFirmwareNameIsShownWhole)
{
    Sim("board temp 0x10 namelen=300");
    const Boxes shown = Click1(IDC_GET_FIRST_TEMP);
    ASSERT_EQ(1u, shown.size());
    const std::wstring& text = shown[0].first;
    const size_t name = text.find(L' ');
    EXPECT_EQ(254u, name);
    EXPECT_EQ(std::wstring(L"ABCDEFGHIJKLMNOPQRSTUVWXYZ"), text.substr(0, 26));
}

struct DutyCase {
    const char* duty;
    const wchar_t* ending;
};

// Duty values from 0 to 255 become percentages: 0 gives 0, 1 gives 1, 128 gives 51 and 255 gives
// 100.
TEST_F(TrellanDlgTest, ManualSmartFanShowsTheDutyInPercent)
{
    const DutyCase cases[] = {{"0", L"Fan PWM 0"}, {"1", L"Fan PWM 1"}, {"128", L"Fan PWM 51"}, {"255", L"Fan PWM 100"}};
    std::vector<Step> steps;
    Boxes expected;
    for (const DutyCase& c : cases) {
        steps.push_back(SimStep(std::string("board smartfan 0x30 layout=ec mode=manual duty=") + c.duty));
        steps.push_back(Click(IDC_GET_FIRST_SMARTFAN));
        expected.emplace_back(std::wstring(L"CPU Smart Fan Control-By EC \r\nMode Manual \r\n") + c.ending, L"Trellan");
    }
    Run(steps);
    EXPECT_EQ(expected, Shown());
}

// Each byte of value1, lowest first, is a boundary, and each byte of value2 is a speed: 0x1E gives
// 30, 0x4B gives 75, 0x3C gives 60 and 0xFF gives 255.
TEST_F(TrellanDlgTest, SioSmartFanShowsBoundariesAndSpeeds)
{
    Sim("board smartfan 0x30 layout=sio mode=auto value1=0x4B3C2D1E value2=0xFFB4783C");
    EXPECT_EQ(Titled({L"CPU Smart Fan Control-By SIO \r\nMode Auto \r\n"
                      L"boundary 1ST 30\r\nboundary 2ND 45\r\nboundary 3TH 60\r\nboundary 4TH 75\r\n"
                      L"speed 1ST 60\r\nspeed 2ND 120\r\nspeed 3TH 180\r\nspeed 4TH 255"}),
              Click1(IDC_GET_FIRST_SMARTFAN));
}

// Counts 127 and 24 come out unchanged, and the input bits print in hex without leading zeros.
TEST_F(TrellanDlgTest, DioCountsAreSevenBitFields)
{
    Sim("board dio present in=127 out=24 inputs=0xFFFFFF outputs=0");
    const Boxes shown = Click1(IDC_GET_DIO);
    ASSERT_EQ(3u, shown.size());
    EXPECT_EQ(L"InputStatus ffffff\r\ncountofDIO 127\r\nOutputStatus 0 \r\ncountofDIO 24", shown[0].first);
    EXPECT_EQ(L"InputStatus ffffff\r\ncountofDIO 127\r\nOutputStatus ffffff \r\ncountofDIO 24", shown[1].first);
}

// ---- failures ------------------------------------------------------------------------------

TEST_F(TrellanDlgTest, MissingFirmwareClassShowsWmiInitFailAndCloses)
{
    // With the firmware class absent, start-up fails: the box shows and the dialog ends itself.
    // closeAfter is false because no step ever runs.
    Sim("board class absent");
    EXPECT_EQ(IDCANCEL, Run({Click(IDC_BEEP)}, false));   // the click is never reached
    EXPECT_FALSE(m_dlg.m_bInitResult);
    EXPECT_EQ(Titled({L"WmiInit fail."}), Shown());
    EXPECT_EQ(0, Count("step=execmethod"));
    ObjectValue value = {};
    // The same 8 that EveryWayOutClosesTheConnection expects after WmiExit.
    EXPECT_EQ(8, GetValueWMI(0x10, &value));
}

// One failure scenario: simulator lines that set it up, the button to click, and the texts of the
// boxes expected, in order.
struct FailCase {
    const char* name;
    std::vector<std::string> setup;
    int button;
    std::vector<std::wstring> texts;
};

// after=1 lets the first SetWDT call succeed and fails the next one, so "wdt start" fails at the
// start rather than at the query. An empty list means nothing is shown when the board has no such
// item.
TEST_F(TrellanDlgTest, EachHandlerShowsItsFixedFailureText)
{
    const FailCase cases[] = {
        {"temp list", {"fault execmethod GetObjectID hr=WBEM_E_FAILED"}, IDC_GET_FIRST_TEMP, {L"GetObjectIDWMI fail."}},
        {"fan list", {"fault execmethod GetObjectID hr=WBEM_E_FAILED"}, IDC_GET_FIRST_FAN, {L"GetObjectIDWMI fail."}},
        {"smart fan list", {"fault execmethod GetObjectID hr=WBEM_E_FAILED"}, IDC_GET_FIRST_SMARTFAN,
         {L"GetObjectIDWMI fail."}},
        {"temp info", {"fault execmethod GetObjectIDInfo hr=WBEM_E_FAILED"}, IDC_GET_FIRST_TEMP,
         {L"Get information fail."}},
        {"fan value", {"fault execmethod GetValue hr=WBEM_E_FAILED"}, IDC_GET_FIRST_FAN, {L"Get information fail."}},
        {"smart fan value", {"fault execmethod GetValue hr=WBEM_E_FAILED"}, IDC_GET_FIRST_SMARTFAN,
         {L"GetValueWMI fail."}},
        {"no temperatures", {"board clear temp"}, IDC_GET_FIRST_TEMP, {}},
        {"no fans", {"board clear fan"}, IDC_GET_FIRST_FAN, {}},
        {"no smart fans", {"board clear smartfan"}, IDC_GET_FIRST_SMARTFAN, {}},
        {"beeper", {"board beeper absent"}, IDC_BEEP, {L"BeepWMI fail."}},
        {"no dio", {"board dio absent"}, IDC_GET_DIO, {L"not support."}},
        {"wdt query", {"fault execmethod SetWDT hr=WBEM_E_FAILED"}, IDC_WDT_REBOOT, {L"set wdt fail."}},
        {"wdt start", {"fault execmethod SetWDT hr=WBEM_E_FAILED after=1"}, IDC_WDT_REBOOT, {L"set wdt fail."}},
        {"no wdt", {"board wdt absent"}, IDC_WDT_REBOOT, {}},
    };
    // One dialog for all cases: the board is put back between them.
    std::vector<Step> steps;
    std::vector<Boxes> shown(std::size(cases));
    for (size_t k = 0; k < std::size(cases); ++k) {
        for (const std::string& line : cases[k].setup)
            steps.push_back(SimStep(line));
        steps.push_back(Click(cases[k].button));
        // Boxes are taken before the board is put back; then faults and the demo board are
        // restored so the next case starts from the demo state.
        steps.push_back(Do([this, &shown, k] {
            shown[k] = Take();
            Sim("faults clear");
            Sim("board demo");
        }));
    }
    Run(steps);
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].name);
        std::vector<std::wstring> texts;
        for (const auto& box : shown[k]) {
            texts.push_back(box.first);
            EXPECT_EQ(L"Trellan", box.second);
        }
        EXPECT_EQ(cases[k].texts, texts);
    }
}

// A failing information call ends the temperature handler before any GetValue method runs.
TEST_F(TrellanDlgTest, FailedListingStopsBeforeAnyFurtherCall)
{
    Sim("fault execmethod GetObjectIDInfo hr=WBEM_E_FAILED");
    Click1(IDC_GET_FIRST_TEMP);
    EXPECT_EQ(0, Count("step=execmethod target=GetValue"));
}

// Without a watchdog, the button makes only the query and shows nothing.
TEST_F(TrellanDlgTest, WatchdogButtonOnABoardWithoutWatchdogMakesOnlyTheQuery)
{
    Sim("board wdt absent");
    EXPECT_TRUE(Click1(IDC_WDT_REBOOT).empty());
    EXPECT_EQ(1, Count("step=execmethod target=SetWDT"));
}

// Each case fails exactly one SetDIO call: after=N lets N calls succeed, and times=1 fails only
// the next one. calls includes the failing call, so it is N + 1.
TEST_F(TrellanDlgTest, DioStopsAtTheFirstFailingCall)
{
    const std::wstring first = L"InputStatus a5\r\ncountofDIO 8\r\nOutputStatus f \r\ncountofDIO 8";
    struct DioCase {
        const char* fault;
        std::vector<std::wstring> texts;
        int calls;
    } cases[] = {
        {"fault execmethod SetDIO hr=WBEM_E_FAILED times=1", {L"read value fail."}, 1},
        {"fault execmethod SetDIO hr=WBEM_E_FAILED after=1 times=1", {first, L"write value fail."}, 2},
        {"fault execmethod SetDIO hr=WBEM_E_FAILED after=2 times=1", {first, L"read value fail."}, 3},
        {"fault execmethod SetDIO hr=WBEM_E_FAILED after=3 times=1",
         {first, L"InputStatus a5\r\ncountofDIO 8\r\nOutputStatus ff \r\ncountofDIO 8", L"write value fail."}, 4},
    };
    std::vector<Step> steps;
    std::vector<Boxes> shown(std::size(cases));
    std::vector<int> calls(std::size(cases));
    for (size_t k = 0; k < std::size(cases); ++k) {
        // The board and journal are reset per case, so the SetDIO count covers only this click.
        // cases is captured by reference and outlives Run.
        steps.push_back(Do([&cases, k] {
            Sim("board demo");
            Sim("journal clear");
            Sim(cases[k].fault);
        }));
        steps.push_back(Click(IDC_GET_DIO));
        steps.push_back(Do([this, &shown, &calls, k] {
            shown[k] = Take();
            calls[k] = Count("step=execmethod target=SetDIO");
            Sim("faults clear");
        }));
    }
    Run(steps);
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].fault);
        std::vector<std::wstring> texts;
        for (const auto& box : shown[k])
            texts.push_back(box.first);
        EXPECT_EQ(cases[k].texts, texts);
        EXPECT_EQ(cases[k].calls, calls[k]);
    }
}

// ---- timers and closing -------------------------------------------------------------------

TEST_F(TrellanDlgTest, ReloadTimerReloadsWithTheDialogsTimeout)
{
    // Timer 1000 reloads the watchdog with one SetValuePackage put of ID 1 and Value1 5, the same
    // five seconds the watchdog start uses.
    Run({Timer(1000)});
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(1, Count("step=put target=SetValuePackage value=ID:VT_I4=1"));
    EXPECT_EQ(1, Count("step=put target=SetValuePackage value=Value1:VT_I4=5"));
}

TEST_F(TrellanDlgTest, TimerFailuresShowTheirTexts)
{
    Sim("fault execmethod SetWDT hr=WBEM_E_FAILED");
    // The three timers give two boxes, in this order, both captioned Trellan.
    Run({Timer(1000), Timer(1001), Timer(7)});
    // root\cimv2 is never open after the local start
    EXPECT_EQ(Titled({L"set wdt fail.", L"remote connection root/cimv2 fail."}), Shown());
}

// A new dialog for each way out. closeAfter is false, so only the posted message closes it; each
// way must return IDCANCEL and leave the connection closed.
TEST_F(TrellanDlgTest, EveryWayOutClosesTheConnection)
{
    const struct {
        const char* name;
        Step step;
    } ways[] = {{"WM_CLOSE", Post(WM_CLOSE)},
                {"close box", Post(WM_SYSCOMMAND, SC_CLOSE)},
                {"Escape", Post(WM_KEYDOWN, VK_ESCAPE)},
                {"IDCANCEL", Post(WM_COMMAND, IDCANCEL)}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        CScriptedDlg dlg;
        EXPECT_EQ(IDCANCEL, Run(dlg, {way.step}, false));
        ObjectValue value = {};
        EXPECT_EQ(8, GetValueWMI(0x10, &value)) << "WmiExit ran";
    }
}

// ---- the About box ------------------------------------------------------------------------

HHOOK g_hook = nullptr;
// State shared between AboutHook and the About test; the test clears it before installing the
// hook.
HWND g_about = nullptr;
HWND g_aboutOwner = nullptr;
std::vector<std::wstring> g_aboutTexts;

// CBT hook on the test thread. It spots the About window as it is created, posts IDOK so the modal
// About box closes itself, and reads the child texts when that window is destroyed.
LRESULT CALLBACK AboutHook(int code, WPARAM wParam, LPARAM lParam)
{
    HWND hwnd = reinterpret_cast<HWND>(wParam);
    // Only the first window with this title is taken; lpszName may be a resource id, which is not
    // compared as text.
    if (code == HCBT_CREATEWND && !g_about) {
        const CREATESTRUCTW* cs = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
        if (cs->lpszName && !IS_INTRESOURCE(cs->lpszName) && std::wstring(cs->lpszName) == L"About Trellan") {
            g_about = hwnd;
            // The parent in the create parameters is the About box's owner.
            g_aboutOwner = cs->hwndParent;
            ::PostMessageW(hwnd, WM_COMMAND, IDOK, 0);
        }
    } else if (code == HCBT_DESTROYWND && hwnd == g_about) {
        // Children are read at destruction, after the box has filled in their texts.
        for (HWND c = ::GetWindow(hwnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
            wchar_t text[128] = L"";
            ::GetWindowTextW(c, text, 128);
            if (text[0] && text[0] != 0xFFFF)   // the icon's text is its resource id
                g_aboutTexts.push_back(text);
        }
    }
    // Every event is passed on to the next hook.
    return ::CallNextHookEx(g_hook, code, wParam, lParam);
}

// The hook watches this thread only and is removed after DoModal returns.
TEST_F(TrellanDlgTest, AboutItemRunsTheAboutBoxModally)
{
    g_about = nullptr;
    g_aboutTexts.clear();
    g_hook = ::SetWindowsHookExW(WH_CBT, AboutHook, nullptr, ::GetCurrentThreadId());
    Run({Post(WM_SYSCOMMAND, IDM_ABOUTBOX)});
    ::UnhookWindowsHookEx(g_hook);
    ASSERT_NE(nullptr, g_about);
    EXPECT_EQ(m_dlg.m_hDialog, g_aboutOwner);
    // The About window no longer exists once the script has finished.
    EXPECT_FALSE(::IsWindow(g_about));
    EXPECT_EQ((std::vector<std::wstring>{L"Trellan, Version 1.0", L"Board SDK test program", L"OK"}), g_aboutTexts);
    EXPECT_TRUE(g_boxes.empty());
}

}  // namespace
