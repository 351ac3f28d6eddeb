// The smart fan logic without windows: fake controls, records of its own, the in-process board
// simulator and a scratch "Set.ini". The capability and radio rules, the fields of both layouts
// and of manual mode, "Set" with its thread, its queue and its failures, and the settings.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ObjectName.h"
#include "ScratchDir.h"
#include "SimApi.h"
#include "SmartFans.h"

namespace {

const UINT kAuto = CSmartFans::kAutoId;
const UINT kManual = CSmartFans::kManualId;

std::string Sim(const std::string& command)
{
    const std::string answer = QorvSim::Command(command);
    EXPECT_NE(answer.rfind("error", 0), 0u) << command << " -> " << answer;
    return answer;
}

// One field of a simulator answer ("key=value ..."); the first one in a list of lines.
std::string Field(const std::string& answer, const std::string& key)
{
    const std::string padded = " " + answer;
    const size_t at = padded.find(" " + key + "=");
    if (at == std::string::npos)
        return "";
    const size_t begin = at + key.size() + 2;
    return padded.substr(begin, padded.find_first_of(" \n", begin) - begin);
}

// Fake controls. Those of the page's own thread fail the test when another thread uses them.
class CFakeFanHost : public CSmartFanHost {
public:
    ~CFakeFanHost() override { ::CloseHandle(m_callWaiting); }

    std::wstring GetEditText(int k) override
    {
        OnPageThread();
        return text[k];
    }
    void SetEditText(int k, const std::wstring& t) override
    {
        OnPageThread();
        text[k] = t;
    }
    void ShowEdit(int k, bool show) override
    {
        OnPageThread();
        shown[k] = show;
    }
    bool IsRadioChecked(UINT id) override
    {
        OnPageThread();
        return checked[id];
    }
    void SetRadioCheck(UINT id, bool on) override
    {
        OnPageThread();
        checked[id] = on;
    }
    void ShowRadio(UINT id, bool show) override
    {
        OnPageThread();
        radioShown[id] = show;
    }
    void ShowFanButtons(bool show) override
    {
        OnPageThread();
        listShown = show;
    }
    bool StartSetThread() override
    {
        OnPageThread();
        if (refuseThreads)
            return false;
        HANDLE thread = ::CreateThread(nullptr, 0, Run, fans, 0, nullptr);
        threads.push_back(thread);
        return thread != nullptr;
    }
    void SetSetCaption(const wchar_t* c) override
    {
        if (onSetThreadCaption && ::GetCurrentThreadId() != pageThread) {
            const std::function<void()> hook = onSetThreadCaption;
            onSetThreadCaption = nullptr;
            hook();
        }
        std::lock_guard<std::mutex> hold(m_lock);
        caption = c;
        captions.push_back(c);
    }
    // As the page does: the page's thread runs it while the caller waits (WaitSets serves it).
    void ShowFanRead(int fan) override
    {
        if (::GetCurrentThreadId() == pageThread) {
            fans->OnFanRead(fan);
            return;
        }
        HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_calls.emplace_back(fan, done);
        }
        ::SetEvent(m_callWaiting);
        ::WaitForSingleObject(done, INFINITE);
        ::CloseHandle(done);
    }
    void OnConnectionLost() override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        ++lost;
        redrawsAtLost = redraws;
    }
    void RequestRedraw() override
    {
        if (onSetThreadRedraw && ::GetCurrentThreadId() != pageThread) {
            const std::function<void()> hook = onSetThreadRedraw;
            onSetThreadRedraw = nullptr;
            hook();
        }
        std::lock_guard<std::mutex> hold(m_lock);
        ++redraws;
    }
    std::unique_lock<std::mutex> LockRecords() override { return std::unique_lock<std::mutex>(recordLock); }

    std::wstring Caption()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return caption;
    }
    // The captions written, in order.
    std::vector<std::wstring> Captions()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return captions;
    }
    int Lost()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return lost;
    }
    // Frames asked for since the last lost connection was reported.
    int RedrawsSinceLost()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return redraws - redrawsAtLost;
    }
    // Every "Set" thread started so far has ended; meanwhile this thread serves what they ask
    // of the page's thread.
    bool WaitSets(DWORD ms = 20000)
    {
        for (HANDLE t : threads) {
            HANDLE both[2] = {t, m_callWaiting};
            for (;;) {
                const DWORD w = ::WaitForMultipleObjects(2, both, FALSE, ms);
                if (w == WAIT_OBJECT_0)
                    break;
                if (w != WAIT_OBJECT_0 + 1)
                    return false;
                ServeCalls();
            }
        }
        return true;
    }
    // Runs what the "Set" threads asked of the page's thread so far.
    void ServeCalls()
    {
        for (;;) {
            std::pair<int, HANDLE> call;
            {
                std::lock_guard<std::mutex> hold(m_lock);
                if (m_calls.empty())
                    return;
                call = m_calls.front();
                m_calls.erase(m_calls.begin());
            }
            fans->OnFanRead(call.first);
            ::SetEvent(call.second);
        }
    }
    std::vector<int> ShownEdits() const
    {
        std::vector<int> out;
        for (int k = 0; k < CSmartFans::kEditCount; ++k)
            if (shown[k])
                out.push_back(k);
        return out;
    }

    CSmartFans* fans = nullptr;
    std::wstring text[CSmartFans::kEditCount];
    bool shown[CSmartFans::kEditCount] = {true, true, true, true, true, true, true, true};
    std::map<UINT, bool> checked{{kAuto, false}, {kManual, false}};
    std::map<UINT, bool> radioShown{{kAuto, true}, {kManual, true}};
    bool listShown = false;
    bool refuseThreads = false;
    // Run once, when a "Set" thread asks for a frame or writes a caption (set them before the
    // "Set" that starts the thread).
    std::function<void()> onSetThreadRedraw;
    std::function<void()> onSetThreadCaption;
    std::vector<HANDLE> threads;
    std::mutex recordLock;
    // The thread that stands for the page's own: the test's, unless a test hands it on.
    std::atomic<DWORD> pageThread{::GetCurrentThreadId()};

private:
    static DWORD WINAPI Run(LPVOID fans) { return static_cast<CSmartFans*>(fans)->RunSetThread(); }
    void OnPageThread() const { EXPECT_EQ(::GetCurrentThreadId(), pageThread.load()) << "a control used off the page's thread"; }

    std::mutex m_lock;
    std::wstring caption = L"Set";
    std::vector<std::wstring> captions;
    int lost = 0;
    int redraws = 0;
    int redrawsAtLost = 0;
    std::vector<std::pair<int, HANDLE>> m_calls;   // fan read, event set once shown
    HANDLE m_callWaiting = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
};

class SmartFansTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ASSERT_EQ(QorvSim::RegisterInProcess(), S_OK);
    }

    void SetUp() override
    {
        m_wmi.SetRemote(false);
        m_iniPath = m_dir.File(L"Set.ini");
        Reconnect();
    }

    // The demo board afresh, connected, no status text: each case of a table starts so, as
    // one before it may have lost the connection.
    void Reconnect()
    {
        Sim("reset");
        ASSERT_EQ(m_wmi.Connect(L"Local(127.0.0.1)", L"", L""), WMI_OK);
        m_status.Clear();
    }

    void TearDown() override
    {
        EndHost();
        m_wmi.Close();
    }

    void EndHost()
    {
        if (!m_host)
            return;
        EXPECT_TRUE(m_host->WaitSets());
        for (HANDLE t : m_host->threads)
            if (t)
                ::CloseHandle(t);
        m_fans.reset();
        m_hostOwner.reset();
        m_host = nullptr;
    }

    // The logic over the board's smart fans with fresh records and controls, as a new page has.
    CSmartFans& Fans()
    {
        EndHost();
        m_idList = ObjectIdList{};
        for (ObjectValue& v : m_value)
            v = ObjectValue{};
        m_hostOwner.reset(new CFakeFanHost);
        m_host = m_hostOwner.get();
        const CSmartFans::Environment env{&m_wmi, &m_status, m_iniPath.c_str()};
        m_fans.reset(new CSmartFans(env, CSmartFans::Records{&m_idList, m_value}, *m_host));
        m_host->fans = m_fans.get();
        return *m_fans;
    }
    CSmartFans& Start()
    {
        CSmartFans& fans = Fans();
        EXPECT_EQ(fans.Detect(5), 0);
        fans.ReadFans();
        fans.Start();
        return fans;
    }

    std::vector<std::wstring> Edits(int from, int to) const
    {
        return std::vector<std::wstring>(m_host->text + from, m_host->text + to);
    }
    std::vector<std::wstring> LabelTexts()
    {
        std::vector<std::wstring> out;
        for (const CSmartFans::Label& l : m_fans->Labels())
            out.push_back(l.text);
        return out;
    }
    // The "in" field of the SetValue executions, oldest first.
    static std::vector<std::string> SetValuesSent()
    {
        std::vector<std::string> out;
        const std::string lines = Sim("journal step=execmethod target=SetValue");
        for (size_t begin = 0; begin < lines.size();) {
            size_t end = lines.find('\n', begin);
            if (end == std::string::npos)
                end = lines.size();
            const std::string line = lines.substr(begin, end - begin);
            const size_t in = line.find(" in=");
            if (in != std::string::npos)
                out.push_back(line.substr(in + 4, line.find(' ', in + 4) - in - 4));
            begin = end + 1;
        }
        return out;
    }
    static std::string Sent(uint32_t id, uint32_t v1, uint32_t v2)
    {
        char text[160];
        snprintf(text, sizeof text, "{InPack:VT_UNKNOWN={Id:VT_I4=%d,Value1:VT_I4=%d,Value2:VT_I4=%d}}", static_cast<int>(id),
                 static_cast<int>(v1), static_cast<int>(v2));
        return text;
    }

    CScratchDir m_dir;
    WMIACCESS::CWmiMethod m_wmi;
    CStatusText m_status;
    std::wstring m_iniPath;
    ObjectIdList m_idList{};
    ObjectValue m_value[OBJECT_LIST_MAX]{};
    std::unique_ptr<CFakeFanHost> m_hostOwner;
    CFakeFanHost* m_host = nullptr;
    std::unique_ptr<CSmartFans> m_fans;
};

}  // namespace

TEST_F(SmartFansTest, CapabilityDecidesTheRadiosAndForcesASingleMode)
{
    const struct { int modes; const char* mode; bool autoShown, manualShown, manualAfter; } cases[] = {
        {0, "auto", true, true, false},
        {3, "auto", true, true, false},
        {0, "manual", true, true, true},
        {3, "manual", true, true, true},
        {1, "auto", false, true, true},    // manual only: shown manual although it reports auto
        {1, "manual", false, true, true},
        {2, "manual", true, false, false},  // automatic only
        {2, "auto", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "modes " << c.modes << ", reports " << c.mode);
        Sim("reset");
        Sim("board smartfan 0x30 modes=" + std::to_string(c.modes) + " mode=" + c.mode + " duty=128");
        Start();
        EXPECT_EQ(m_host->radioShown[kAuto], c.autoShown);
        EXPECT_EQ(m_host->radioShown[kManual], c.manualShown);
        EXPECT_EQ(m_host->checked[kManual], c.manualAfter);
        EXPECT_EQ(m_host->checked[kAuto], !c.manualAfter);
        EXPECT_EQ((m_value[0].status & 4) != 0, c.manualAfter);
        if (c.manualAfter) {
            EXPECT_EQ(m_host->ShownEdits(), std::vector<int>{0});
            EXPECT_EQ(m_host->text[0], L"51");
            EXPECT_EQ(LabelTexts(), std::vector<std::wstring>{L"Duty(0~100)"});
        } else {
            EXPECT_EQ(m_host->ShownEdits(), (std::vector<int>{0, 1, 2, 3}));
            EXPECT_EQ(Edits(0, 4), (std::vector<std::wstring>{L"30", L"45", L"50", L"2"}));
        }
    }
}

TEST_F(SmartFansTest, ManualDutyShownAsPercentPlusOne)
{
    const struct { int raw; const wchar_t* shown; } cases[] = {{0, L"1"}, {128, L"51"}, {255, L"100"}, {3, L"2"}};
    for (const auto& c : cases) {
        Sim("board smartfan 0x30 mode=manual duty=" + std::to_string(c.raw));
        Start();
        EXPECT_EQ(m_host->text[0], c.shown) << c.raw;
        EXPECT_EQ(CSmartFans::DutyShown(c.raw << 16), std::stoi(c.shown)) << c.raw;
    }
}

TEST_F(SmartFansTest, EcLayoutShowsFourEditsAndSendsValue2Zero)
{
    CSmartFans& fans = Start();
    m_value[0].Value2 = 0x11223344;   // whatever the record holds, the EC layout sends 0
    EXPECT_EQ(m_host->ShownEdits(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(Edits(0, 4), (std::vector<std::wstring>{L"30", L"45", L"50", L"2"}));
    EXPECT_EQ(LabelTexts(), (std::vector<std::wstring>{L"Stop", L"Start", L"Duty(0~100)", L"Slope"}));
    const std::vector<CSmartFans::Label> labels = fans.Labels();
    for (size_t k = 0; k < labels.size(); ++k)
        EXPECT_EQ(std::make_pair(labels[k].x, labels[k].y), std::make_pair(75.0f + 90.0f * k, 155.0f)) << k;

    m_host->text[3] = L"7";
    m_host->text[5] = L"99";   // hidden: not sent
    fans.Set();
    ASSERT_TRUE(m_host->WaitSets());
    EXPECT_EQ(SetValuesSent(), std::vector<std::string>{Sent(0x30, 0x07322D1E, 0)});
    EXPECT_EQ(Field(Sim("get object 0x30"), "value1"), "0x07322D1E");
    EXPECT_EQ(m_host->Caption(), L"Set");
}

TEST_F(SmartFansTest, SioEntryOf300IsSentAs44InItsOwnByte)
{
    Sim("board smartfan 0x30 layout=sio mode=auto value1=0x4B3C2D1E value2=0xFFB4783C");
    CSmartFans& fans = Start();
    EXPECT_EQ(m_host->ShownEdits(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(Edits(0, 8), (std::vector<std::wstring>{L"30", L"45", L"60", L"75", L"60", L"120", L"180", L"255"}));
    EXPECT_EQ(LabelTexts(), (std::vector<std::wstring>{L"1st Temp", L"1st Duty", L"2nd Temp", L"2nd Duty", L"3rd Temp",
                                                       L"3rd Duty", L"4th Temp", L"4th Duty"}));

    m_host->text[2] = L"300";
    m_host->text[5] = L"";   // an empty edit is 0
    fans.Set();
    ASSERT_TRUE(m_host->WaitSets());
    EXPECT_EQ(SetValuesSent(), std::vector<std::string>{Sent(0x30, 0x4B2C2D1E, 0xFFB4003C)});
    const std::string fan = Sim("get object 0x30");
    EXPECT_EQ(Field(fan, "value1"), "0x4B2C2D1E");
    EXPECT_EQ(Field(fan, "value2"), "0xFFB4003C");
    // Read back into the record; the edits keep what was typed.
    EXPECT_EQ(m_value[0].Value1, 0x4B2C2D1Eu);
    EXPECT_EQ(m_host->text[2], L"300");
}

TEST(SmartFanNumbers, LowByteOfTheTypedNumber)
{
    const struct { const wchar_t* text; uint32_t low; } cases[] = {
        {L"", 0}, {L"0", 0}, {L"255", 255}, {L"256", 0}, {L"300", 44}, {L"12x4", 12}, {L"x12", 0},
        {L"2147483647", 0xFF}, {L"2147483648", 0xFF},   // beyond the int32 range: its largest value
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSmartFans::EditNumber(c.text) & 0xFFu, c.low) << testing::PrintToString(std::wstring(c.text));
}

TEST_F(SmartFansTest, ManualSendsTheLowByteOfTheDutyAndKeepsValue2)
{
    CSmartFans& fans = Start();
    fans.SelectFan(1);   // 0x31: SIO, manual, duty 128
    EXPECT_EQ(m_host->text[0], L"51");
    m_host->text[0] = L"316";   // 316 = 0x13C: 60 percent
    fans.Set();
    ASSERT_TRUE(m_host->WaitSets());
    EXPECT_EQ(SetValuesSent(), std::vector<std::string>{Sent(0x35, 60, 0xFFB4783C)});
    EXPECT_EQ(Field(Sim("get object 0x31"), "duty"), "153");
    EXPECT_EQ(CSmartFans::DutyShown(m_value[1].status), 60);
}

TEST_F(SmartFansTest, RadioClickShowsTheChoiceAndASecondClickTheReportedMode)
{
    CSmartFans& fans = Start();   // 0x30 reports automatic (EC)
    ASSERT_TRUE(m_host->checked[kAuto]);

    // A click on the unchecked "Manual" reports 0: the radios' choice is shown.
    fans.OnCheckChanged(kManual, 0);
    EXPECT_TRUE(fans.m_bUserMode);
    EXPECT_TRUE(m_host->checked[kManual]);
    EXPECT_FALSE(m_host->checked[kAuto]);
    EXPECT_EQ(m_host->ShownEdits(), std::vector<int>{0});
    EXPECT_EQ(m_host->text[0], L"40");   // duty 102
    EXPECT_EQ(LabelTexts(), std::vector<std::wstring>{L"Duty(0~100)"});

    // A second click on the now checked "Manual" reports 1: back to the fan's automatic mode.
    fans.OnCheckChanged(kManual, 1);
    EXPECT_FALSE(fans.m_bUserMode);
    EXPECT_EQ(LabelTexts(), (std::vector<std::wstring>{L"Stop", L"Start", L"Duty(0~100)", L"Slope"}));
    EXPECT_EQ(Edits(0, 4), (std::vector<std::wstring>{L"30", L"45", L"50", L"2"}));

    // "Auto" on a fan that reports manual: the curve bytes of its record, SIO labels.
    fans.SelectFan(1);
    ASSERT_TRUE(m_host->checked[kManual]);
    fans.OnCheckChanged(kAuto, 0);
    EXPECT_EQ(m_host->ShownEdits(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(Edits(0, 8), (std::vector<std::wstring>{L"30", L"45", L"60", L"75", L"60", L"120", L"180", L"255"}));
    EXPECT_EQ(LabelTexts().front(), L"1st Temp");

    // Any other id only asks for a frame.
    fans.OnCheckChanged(1503, 0);
    EXPECT_TRUE(fans.m_bUserMode);
}

TEST_F(SmartFansTest, FanListOpensClosesAndSelects)
{
    CSmartFans& fans = Start();
    fans.ToggleFanList();
    EXPECT_TRUE(m_host->listShown);
    EXPECT_TRUE(fans.m_bListOpen);
    fans.ToggleFanList();
    EXPECT_FALSE(m_host->listShown);
    fans.ToggleFanList();
    fans.SelectFan(1);
    EXPECT_EQ(fans.m_nSel, 1);
    EXPECT_FALSE(m_host->listShown);
    EXPECT_FALSE(fans.m_bListOpen);
    EXPECT_TRUE(m_host->checked[kManual]);
    EXPECT_EQ(m_host->text[0], L"51");
}

TEST_F(SmartFansTest, SingleModeFanFromTheListGetsOnlyItsOwnMode)
{
    // Fan 1 (0x31, SIO curve 30/45/60/75, duties 60/120/180/255) reports the mode it may not
    // run in; 60 typed into edit 0 before "Set".
    const struct { int modes; const char* reports; bool manual; std::string sent; } cases[] = {
        {1, "auto", true, Sent(0x35, 60, 0xFFB4783C)},             // manual only
        {2, "manual", false, Sent(0x31, 0x4B3C2D3C, 0xFFB4783C)},  // automatic only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "modes " << c.modes << ", reports " << c.reports);
        Sim("reset");
        Sim("board smartfan 0x31 modes=" + std::to_string(c.modes) + " mode=" + c.reports);
        CSmartFans& fans = Start();   // fan 0 offers both modes
        fans.ToggleFanList();
        fans.SelectFan(1);
        EXPECT_EQ(m_host->radioShown[kAuto], !c.manual);
        EXPECT_EQ(m_host->radioShown[kManual], c.manual);
        EXPECT_EQ(m_host->checked[kManual], c.manual);
        EXPECT_EQ(m_host->checked[kAuto], !c.manual);
        EXPECT_EQ(m_host->ShownEdits(), (c.manual ? std::vector<int>{0} : std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
        EXPECT_EQ(LabelTexts().front(), c.manual ? L"Duty(0~100)" : L"1st Temp");
        m_host->text[0] = L"60";
        fans.Set();
        ASSERT_TRUE(m_host->WaitSets());
        EXPECT_EQ(SetValuesSent(), std::vector<std::string>{c.sent});
        EXPECT_EQ(Field(Sim("get object 0x31"), "mode"), c.manual ? "manual" : "auto");
    }
}

TEST_F(SmartFansTest, LoadAppliesAnEntryOnlyInAModeTheFanOffers)
{
    // Fan 0 (0x30, EC layout unless said, curve 30/45/50/2, duty 128) as the board has it,
    // and its saved entry as another board may have left it: the curve 30/45/60/75 with the
    // duties 60/120/180/255, then a status of its own (its mode bit is the mode saved).
    const std::string none;
    const struct {
        const char* board;
        const char* status;
        std::string sent;           // none: the entry is left out
        const char* boardAfter;     // part of "get object 0x30" after the Load
        bool autoShown, manualShown;
        const wchar_t* firstLabel;
        const wchar_t* edit0;
    } cases[] = {
        // Manual only. Saved automatic (SIO, both modes, duty 0): left out, the fan keeps 128.
        {"modes=1 mode=manual", "0", none, "mode=manual modes=1 duty=128", false, true, L"Duty(0~100)", L"51"},
        // Saved manual at 0x66 (40 percent): applied.
        {"modes=1 mode=manual", "660004", Sent(0x34, 40, 0xFFB4783C), "mode=manual modes=1 duty=102", false, true,
         L"Duty(0~100)", L"40"},
        // Automatic only. Saved manual (SIO, manual only): left out, the curve stays.
        {"modes=2 mode=auto", "66000c", none, "value1=0x02322D1E", true, false, L"Stop", L"30"},
        // Saved automatic (EC, manual only by the other board): applied in the EC layout.
        {"modes=2 mode=auto", "66000a", Sent(0x30, 0x4B3C2D1E, 0), "value1=0x4B3C2D1E", true, false, L"Stop", L"30"},
        // Both modes: either entry is applied.
        {"modes=0 mode=auto", "660004", Sent(0x34, 40, 0xFFB4783C), "mode=manual modes=0 duty=102", true, true,
         L"Duty(0~100)", L"40"},
        {"modes=3 mode=manual layout=sio", "66000a", Sent(0x30, 0x4B3C2D1E, 0xFFB4783C), "mode=auto modes=3", true, true,
         L"1st Temp", L"30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "board " << c.board << ", saved status " << c.status);
        Sim("reset");
        Sim(std::string("board smartfan 0x30 duty=128 ") + c.board);
        m_dir.WriteFile(L"Set.ini", std::string("[SmartFan]\r\nCPU Smart Fan=4b3c2d1e ffb4783c ") + c.status + "\r\n");
        CSmartFans& fans = Start();
        const ObjectValue read = m_value[0];
        fans.LoadSettings();
        ASSERT_TRUE(m_host->WaitSets());
        EXPECT_EQ(SetValuesSent(), c.sent.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.sent});
        EXPECT_NE(Sim("get object 0x30").find(c.boardAfter), std::string::npos) << Sim("get object 0x30");
        if (c.sent.empty()) {
            EXPECT_EQ(0, memcmp(&m_value[0], &read, sizeof read)) << "the record is the board's reading";
        }
        EXPECT_EQ(m_host->radioShown[kAuto], c.autoShown);
        EXPECT_EQ(m_host->radioShown[kManual], c.manualShown);
        EXPECT_EQ(m_host->checked[kManual], std::wstring(c.firstLabel) == L"Duty(0~100)");
        EXPECT_EQ(LabelTexts().front(), c.firstLabel);
        EXPECT_EQ(m_host->text[0], c.edit0);
        // The layout and the modes offered are still the board's.
        EXPECT_EQ(m_value[0].status & 0x1A, read.status & 0x1A);
    }
}

TEST_F(SmartFansTest, LoadReadsAnUnreadFanFirstAndLeavesItsEntryOutWhileItsModesAreUnknown)
{
    // Fan 0 as in the field: EC, manual only at duty 128; its reading at the page's start fails.
    const std::string none;
    const struct {
        const char* name;
        const char* again;       // how the Load's reading fails too (nullptr: it answers)
        const char* entry;       // fan 0's saved entry ("" none)
        std::string sent;
        const char* dutyAfter;
    } cases[] = {
        {"saved automatic, read at the Load", nullptr, "1020304 5060708 0", none, "128"},
        {"saved manual, read at the Load", nullptr, "1020304 5060708 660004", Sent(0x34, 40, 0x05060708), "102"},
        {"saved manual, still unread", "hr=E_FAIL", "1020304 5060708 660004", none, "128"},
        {"no entry, still unread", "hr=E_FAIL", "", none, "128"},
        {"the connection lost at the Load", "hr=RPC_S_CALL_FAILED", "1020304 5060708 660004", none, "128"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Reconnect());
        Sim("board smartfan 0x30 layout=ec modes=1 mode=manual duty=128");
        m_dir.WriteFile(L"Set.ini", *c.entry ? std::string("[SmartFan]\r\nCPU Smart Fan=") + c.entry + "\r\n" : "");
        Sim("fault execmethod GetValue hr=E_FAIL times=1");   // fan 0, the first read
        CSmartFans& fans = Start();
        // Nothing known of the fan: no mode offered, nothing to edit, no labels.
        EXPECT_FALSE(m_host->radioShown[kAuto]);
        EXPECT_FALSE(m_host->radioShown[kManual]);
        EXPECT_EQ(m_host->ShownEdits(), std::vector<int>{});
        EXPECT_EQ(LabelTexts(), std::vector<std::wstring>{});

        if (c.again)
            Sim(std::string("fault execmethod GetValue times=1 ") + c.again);
        Sim("journal clear");
        fans.LoadSettings();
        ASSERT_TRUE(m_host->WaitSets());
        EXPECT_EQ(Sim("journal count step=execmethod target=GetValue in={ID:VT_I4=48}"), c.sent.empty() ? "1" : "2")
            << "read before the entry (and back after a Set)";
        EXPECT_EQ(SetValuesSent(), c.sent.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.sent});
        EXPECT_EQ(Field(Sim("get object 0x30"), "duty"), c.dutyAfter);
        const bool offline = c.again && std::string(c.again) == "hr=RPC_S_CALL_FAILED";
        EXPECT_EQ(m_host->Lost(), offline ? 1 : 0);
        EXPECT_EQ(m_status.Get(), offline ? L"Server is OFF Line" : L"");
        if (offline) {
            EXPECT_GT(m_host->RedrawsSinceLost(), 0) << "a frame shows it";
        }
        if (c.again) {
            EXPECT_FALSE(m_host->radioShown[kAuto] || m_host->radioShown[kManual]);
            EXPECT_EQ(m_host->ShownEdits(), std::vector<int>{});
            EXPECT_EQ(m_value[0].status, 0);
        } else {
            // The board's reading, or the entry in the fan's own mode.
            EXPECT_FALSE(m_host->radioShown[kAuto]);
            EXPECT_TRUE(m_host->radioShown[kManual]);
            EXPECT_TRUE(m_host->checked[kManual]);
            EXPECT_EQ(m_host->ShownEdits(), std::vector<int>{0});
            EXPECT_EQ(m_host->text[0], c.sent.empty() ? L"51" : L"40");
            EXPECT_EQ(LabelTexts(), std::vector<std::wstring>{L"Duty(0~100)"});
        }
    }
}

// The page's own thread never waits for a fan's reading after its start: a press of "Set" on
// an unread fan and its selection from the list have it read on the "Set" thread, shown once
// read, and a lost connection reported there as "Set" reports it, with a frame after it.
TEST_F(SmartFansTest, AnUnreadFanIsReadOnTheSetThreadAfterASetOrASelection)
{
    const struct { const char* name; const char* fault; bool shown; bool offline; } outcomes[] = {
        {"the fan answers", nullptr, true, false},
        {"it fails again", "fault execmethod GetValue hr=E_FAIL times=1", false, false},
        {"its answer lacks the status", "fault execmethod GetValue mode=lacking:status times=1", false, false},
        {"the connection is lost", "fault execmethod GetValue hr=RPC_S_CALL_FAILED times=1", false, true},
    };
    for (const bool bySet : {true, false}) {
        for (const auto& c : outcomes) {
            SCOPED_TRACE(testing::Message() << (bySet ? "Set: " : "selected: ") << c.name);
            ASSERT_NO_FATAL_FAILURE(Reconnect());
            // Fan 1 (0x31): EC, manual only at duty 128; its reading at the start fails.
            Sim("board smartfan 0x31 layout=ec modes=1 mode=manual duty=128");
            Sim("fault execmethod GetValue hr=E_FAIL after=1 times=1");
            CSmartFans& fans = Start();
            if (bySet) {
                Sim("fault execmethod GetValue hr=E_FAIL times=1");   // not yet
                fans.SelectFan(1);
                ASSERT_TRUE(m_host->WaitSets());
            }
            if (c.fault)
                Sim(c.fault);
            Sim("journal clear");
            const size_t threadsBefore = m_host->threads.size();
            if (bySet)
                fans.Set();
            else
                fans.SelectFan(1);
            // Until the thread's reading is shown the fan shows nothing.
            EXPECT_FALSE(m_host->radioShown[kAuto] || m_host->radioShown[kManual]);
            EXPECT_EQ(m_host->ShownEdits(), std::vector<int>{});
            ASSERT_EQ(m_host->threads.size(), threadsBefore + 1);
            ASSERT_TRUE(m_host->WaitSets());
            const std::string read = Sim("journal step=execmethod target=GetValue");
            EXPECT_EQ(Field(read, "thread"), std::to_string(::GetThreadId(m_host->threads.back()))) << "read on the Set thread";
            EXPECT_NE(read.find("in={ID:VT_I4=49}"), std::string::npos) << read;
            EXPECT_EQ(SetValuesSent(), std::vector<std::string>{});
            const std::vector<std::wstring> captions = m_host->Captions();
            EXPECT_EQ(std::count(captions.begin(), captions.end(), L"Setting"), bySet ? 1 : 0) << "only a press shows it";
            EXPECT_EQ(m_host->Caption(), L"Set");
            EXPECT_EQ(m_host->radioShown[kManual], c.shown);
            EXPECT_FALSE(m_host->radioShown[kAuto]);
            EXPECT_EQ(m_host->ShownEdits(), c.shown ? std::vector<int>{0} : std::vector<int>{});
            if (c.shown) {
                EXPECT_EQ(m_host->text[0], L"51");
            }
            EXPECT_EQ(LabelTexts(), c.shown ? std::vector<std::wstring>{L"Duty(0~100)"} : std::vector<std::wstring>{});
            EXPECT_EQ(m_host->Lost(), c.offline ? 1 : 0);
            EXPECT_EQ(m_status.Get(), c.offline ? L"Server is OFF Line" : L"");
            if (c.offline) {
                EXPECT_GT(m_host->RedrawsSinceLost(), 0) << "a frame shows it";
            }
            if (!c.shown)
                continue;
            // Once shown, the next press sends the fan's own mode.
            fans.Set();
            ASSERT_TRUE(m_host->WaitSets());
            EXPECT_EQ(SetValuesSent(), std::vector<std::string>{Sent(0x35, 51, 0)});
        }
    }
}

// A reading whose answer lacks its status is no reading: its status would read as 0 (SIO
// layout, automatic, both modes), and the Load would act on modes the fan may not have.
TEST_F(SmartFansTest, AReadingWithoutItsStatusLeavesTheFanUnread)
{
    const std::string none;
    const struct {
        const char* board;     // fan 0 (0x30), EC layout
        const char* entry;     // its saved status, "" for no entry (curve 4b3c2d1e ffb4783c)
        int lacking;           // readings without their status: the start's, then the Load's
        std::string sent;
        const char* mode;      // the board's afterwards
        const char* duty;
        int modeBits;          // status bits 1, 3 and 4 of the record; -1: unread
    } cases[] = {
        // Read again by the Load: sent in its own mode, or its entry left out.
        {"modes=0 mode=manual", "", 1, Sent(0x34, 51, 0), "manual", "130", 0x02},
        {"modes=2 mode=auto", "660004", 1, none, "auto", "128", 0x12},
        {"modes=1 mode=manual", "", 1, Sent(0x34, 51, 0), "manual", "130", 0x0A},
        // Still unread after the Load's reading: nothing sent, nothing shown.
        {"modes=0 mode=manual", "", 2, none, "manual", "128", -1},
        {"modes=2 mode=auto", "660004", 2, none, "auto", "128", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.board << ", entry \"" << c.entry << "\", lacking " << c.lacking);
        Sim("reset");
        Sim(std::string("board smartfan 0x30 layout=ec duty=128 ") + c.board);
        m_dir.WriteFile(L"Set.ini", *c.entry ? std::string("[SmartFan]\r\nCPU Smart Fan=4b3c2d1e ffb4783c ") + c.entry + "\r\n" : "");
        Sim("fault execmethod GetValue mode=lacking:status times=1");   // fan 0 at the start
        CSmartFans& fans = Start();
        EXPECT_FALSE(m_host->radioShown[kAuto] || m_host->radioShown[kManual]);
        EXPECT_EQ(LabelTexts(), std::vector<std::wstring>{});
        if (c.lacking > 1)
            Sim("fault execmethod GetValue mode=lacking:status times=1");
        fans.LoadSettings();
        ASSERT_TRUE(m_host->WaitSets());
        EXPECT_EQ(SetValuesSent(), c.sent.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.sent});
        const std::string fan = Sim("get object 0x30");
        EXPECT_EQ(Field(fan, "mode"), c.mode) << fan;
        EXPECT_EQ(Field(fan, "duty"), c.duty) << fan;
        if (c.modeBits < 0) {
            EXPECT_FALSE(m_host->radioShown[kAuto] || m_host->radioShown[kManual]);
            EXPECT_EQ(m_host->ShownEdits(), std::vector<int>{});
            EXPECT_EQ(m_value[0].status, 0);
            continue;
        }
        EXPECT_EQ(m_value[0].status & 0x1A, c.modeBits);
        const bool manual = std::string(c.mode) == "manual";
        EXPECT_EQ(m_host->radioShown[kAuto], (c.modeBits & 0x18) != 0x08);
        EXPECT_EQ(m_host->radioShown[kManual], (c.modeBits & 0x18) != 0x10);
        EXPECT_EQ(m_host->checked[kManual], manual);
        EXPECT_EQ(LabelTexts().front(), manual ? L"Duty(0~100)" : L"Stop");
    }
}

TEST_F(SmartFansTest, AReadingForAFanNoLongerSelectedIsNotShown)
{
    Sim("fault execmethod GetValue hr=E_FAIL after=1 times=1");   // fan 1 (0x31)
    CSmartFans& fans = Start();
    Sim("hold execmethod GetValue");
    fans.SelectFan(1);
    ASSERT_EQ(Sim("wait-held execmethod GetValue 20000"), "held");
    fans.SelectFan(0);   // read: shown at once
    EXPECT_EQ(Edits(0, 4), (std::vector<std::wstring>{L"30", L"45", L"50", L"2"}));
    m_host->text[0] = L"31";   // typed meanwhile
    Sim("release execmethod GetValue");
    ASSERT_TRUE(m_host->WaitSets());
    EXPECT_EQ(m_host->text[0], L"31");
    EXPECT_EQ(LabelTexts().front(), L"Stop");
    fans.SelectFan(1);   // read by then: no further reading
    EXPECT_EQ(m_host->threads.size(), 1u);
    EXPECT_TRUE(m_host->checked[kManual]);
    EXPECT_EQ(m_host->text[0], L"51");
}

TEST_F(SmartFansTest, AnUnreadFanKeepsItsSavedKey)
{
    m_dir.WriteFile(L"Set.ini", "[SmartFan]\r\nSystem Smart Fan=4b3c2d1e ffb4783c 800004\r\n");
    Sim("fault execmethod GetValue hr=E_FAIL after=1 times=1");   // fan 1 (0x31)
    CSmartFans& fans = Start();
    EXPECT_TRUE(m_host->checked[kAuto]);
    fans.SaveSettings();
    EXPECT_EQ(m_dir.ReadFile(L"Set.ini"),
              "[SmartFan]\r\nSystem Smart Fan=4b3c2d1e ffb4783c 800004\r\nCPU Smart Fan=2322d1e 0 660002\r\n")
        << "no key written from a record that was never read";
}

TEST_F(SmartFansTest, SetFailures)
{
    const struct { const char* name; const char* fault; bool closeFirst; bool offline; } cases[] = {
        {"connection lost (17)", "fault execmethod SetValue hr=RPC_S_CALL_FAILED times=1", false, true},
        {"not connected (8)", "fault execmethod GetObjectID hr=RPC_S_SERVER_UNAVAILABLE times=1", true, true},
        {"failed execution (6)", "fault execmethod SetValue hr=E_FAIL times=1", false, false},
        {"package class missing (9)", "board package absent", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Reconnect());
        CSmartFans& fans = Start();
        const ObjectValue before = m_value[0];
        Sim(c.fault);
        if (c.closeFirst) {   // an earlier call lost the connection: the flag is clear
            ObjectIdList list{};
            ASSERT_EQ(m_wmi.GetObjectID(5, &list), WMI_CONNECTION_LOST);
        }
        m_host->text[0] = L"9";
        fans.Set();
        ASSERT_TRUE(m_host->WaitSets());
        EXPECT_EQ(m_host->Caption(), L"Set");
        EXPECT_EQ(m_host->Lost(), c.offline ? 1 : 0);
        EXPECT_EQ(m_status.Get(), c.offline ? L"Server is OFF Line" : L"");
        EXPECT_EQ(Sim("journal count step=execmethod target=GetValue"), "2") << "no reading back";
        EXPECT_EQ(0, memcmp(&m_value[0], &before, sizeof before)) << "the record is as read";
    }
}

TEST_F(SmartFansTest, FailedReadingBackLeavesTheRecordAsRead)
{
    CSmartFans& fans = Start();
    const ObjectValue before = m_value[0];
    Sim("fault execmethod GetValue hr=E_FAIL times=1");
    m_host->text[0] = L"31";
    fans.Set();
    ASSERT_TRUE(m_host->WaitSets());
    EXPECT_EQ(Field(Sim("get object 0x30"), "value1"), "0x02322D1F");
    // Neither the command's status nor the packed curve replaced the fan's layout and mode.
    EXPECT_EQ(0, memcmp(&m_value[0], &before, sizeof before));
    EXPECT_EQ(m_host->Lost(), 0);
}

TEST_F(SmartFansTest, PressesDuringASetAreQueuedAndSentByTheSameThreadOneAtATime)
{
    CSmartFans& fans = Start();
    Sim("hold execmethod SetValue");
    m_host->text[0] = L"31";
    fans.Set();
    ASSERT_EQ(Sim("wait-held execmethod SetValue 20000"), "held");
    m_host->text[0] = L"32";
    fans.Set();
    m_host->text[0] = L"33";
    fans.Set();   // replaces the press before it
    EXPECT_EQ(m_host->Caption(), L"Setting");
    EXPECT_EQ(m_host->threads.size(), 1u);
    Sim("release execmethod SetValue");
    ASSERT_TRUE(m_host->WaitSets());
    EXPECT_EQ(SetValuesSent(), (std::vector<std::string>{Sent(0x30, 0x02322D1F, 0), Sent(0x30, 0x02322D21, 0)}));
    EXPECT_EQ(Sim("journal count step=execmethod target=SetValue thread=" +
                  Field(Sim("journal step=execmethod target=SetValue"), "thread")),
              "2");
    EXPECT_EQ(m_host->Caption(), L"Set");

    // Once it has ended, the next press starts a thread of its own.
    fans.Set();
    ASSERT_TRUE(m_host->WaitSets());
    EXPECT_EQ(m_host->threads.size(), 2u);
    EXPECT_EQ(SetValuesSent().size(), 3u);
}

// A press of "Set" from a thread that stands for the page's own (the test's waits meanwhile).
struct PressFromAnotherThread {
    CFakeFanHost* host;
    CSmartFans* fans;
    DWORD pageThread;

    static DWORD WINAPI Run(LPVOID self)
    {
        auto* press = static_cast<PressFromAnotherThread*>(self);
        press->host->pageThread = ::GetCurrentThreadId();
        press->fans->Set();
        press->host->pageThread = press->pageThread;
        return 0;
    }
};

TEST_F(SmartFansTest, CaptionReadsSettingUntilTheLastQueuedSetEnds)
{
    // The first "Set" has been sent; its thread is paused as it ends: while it writes "Set", or
    // once it has and asks for a frame. It has not ended, so a press now is queued for it: from
    // that press's "Setting" on, the caption may read "Set" only once, when the queued request
    // has been sent.
    for (const bool atCaption : {true, false}) {
        SCOPED_TRACE(atCaption ? "paused writing Set" : "paused asking for a frame");
        ASSERT_NO_FATAL_FAILURE(Reconnect());
        CSmartFans& fans = Start();
        PressFromAnotherThread press{m_host, &fans, ::GetCurrentThreadId()};
        HANDLE presser = ::CreateThread(nullptr, 0, PressFromAnotherThread::Run, &press, CREATE_SUSPENDED, nullptr);
        ASSERT_NE(presser, nullptr);
        HANDLE paused = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE goOn = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // Whatever fails, the threads go on and end.
        struct Release {
            HANDLE presser, paused, goOn;
            ~Release()
            {
                ::SetEvent(goOn);
                ::ResumeThread(presser);
                ::WaitForSingleObject(presser, INFINITE);
                ::CloseHandle(presser);
                ::CloseHandle(goOn);
                ::CloseHandle(paused);
            }
        } release{presser, paused, goOn};
        const std::function<void()> pause = [paused, goOn] {
            ::SetEvent(paused);
            ::WaitForSingleObject(goOn, INFINITE);
        };
        if (atCaption) {
            m_host->onSetThreadCaption = pause;
            // Then, with "Set" written, it goes on once the press has been made.
            m_host->onSetThreadRedraw = [presser] { ::WaitForSingleObject(presser, INFINITE); };
        } else {
            m_host->onSetThreadRedraw = pause;
        }
        m_host->text[0] = L"31";
        fans.Set();
        ASSERT_EQ(::WaitForSingleObject(paused, 20000), WAIT_OBJECT_0);
        const size_t pressedAt = m_host->Captions().size();
        Sim("hold execmethod SetValue");
        m_host->text[0] = L"32";
        ::ResumeThread(presser);
        if (atCaption) {
            // The thread may still hold what keeps a press from being queued unseen: the press
            // then waits for it, and this wait ends at its bound.
            ::WaitForSingleObject(presser, 1000);
        } else {
            ASSERT_EQ(::WaitForSingleObject(presser, 20000), WAIT_OBJECT_0);
        }
        ::SetEvent(goOn);
        ASSERT_EQ(::WaitForSingleObject(presser, 20000), WAIT_OBJECT_0);
        EXPECT_EQ(m_host->threads.size(), 1u) << "queued for the running thread";
        ASSERT_EQ(Sim("wait-held execmethod SetValue 20000"), "held");
        EXPECT_EQ(m_host->Caption(), L"Setting") << "while the queued request is sent";
        Sim("release execmethod SetValue");
        ASSERT_TRUE(m_host->WaitSets());
        const std::vector<std::wstring> captions = m_host->Captions();
        const auto pressed = std::find(captions.begin() + pressedAt, captions.end(), L"Setting");
        EXPECT_EQ(std::vector<std::wstring>(pressed, captions.end()), (std::vector<std::wstring>{L"Setting", L"Set"}))
            << testing::PrintToString(captions);
        EXPECT_EQ(SetValuesSent(), (std::vector<std::string>{Sent(0x30, 0x02322D1F, 0), Sent(0x30, 0x02322D20, 0)}));
    }
}

TEST_F(SmartFansTest, ThreadThatCannotStartLeavesTheCaptionSet)
{
    CSmartFans& fans = Start();
    m_host->refuseThreads = true;
    fans.Set();
    EXPECT_EQ(m_host->Caption(), L"Set");
    m_host->refuseThreads = false;
    fans.Set();
    ASSERT_TRUE(m_host->WaitSets());
    EXPECT_EQ(SetValuesSent().size(), 1u);
}

TEST_F(SmartFansTest, SaveWritesOneKeyPerFanAndLoadSendsTheSelectedFan)
{
    CSmartFans& fans = Start();
    fans.SaveSettings();
    EXPECT_EQ(m_dir.ReadFile(L"Set.ini"),
              "[SmartFan]\r\nCPU Smart Fan=2322d1e 0 660002\r\nSystem Smart Fan=4b3c2d1e ffb4783c 800004\r\n");

    // The fans change on the board; loading puts the saved records back and sends fan 0.
    Sim("board smartfan 0x30 value1=0x01010101 mode=manual");
    Sim("board smartfan 0x31 value1=0x02020202 mode=auto");
    fans.ReadFans();
    fans.LoadSettings();
    ASSERT_TRUE(m_host->WaitSets());
    EXPECT_EQ(SetValuesSent(), std::vector<std::string>{Sent(0x30, 0x02322D1E, 0)});
    EXPECT_EQ(Field(Sim("get object 0x30"), "mode"), "auto");
    EXPECT_EQ(Edits(0, 4), (std::vector<std::wstring>{L"30", L"45", L"50", L"2"}));
    // The other fan's loaded record waits for its own "Set".
    EXPECT_EQ(m_value[1].Value1, 0x4B3C2D1Eu);
    EXPECT_EQ(Field(Sim("get object 0x31"), "value1"), "0x02020202");
}

TEST_F(SmartFansTest, LoadWithMissingKeyOrUnparsedFieldsKeepsWhatWasRead)
{
    m_dir.WriteFile(L"Set.ini", "[SmartFan]\r\nSystem Smart Fan=1a zz 5\r\n");
    CSmartFans& fans = Start();
    fans.LoadSettings();   // no key for fan 0: it is sent as read
    ASSERT_TRUE(m_host->WaitSets());
    EXPECT_EQ(SetValuesSent(), std::vector<std::string>{Sent(0x30, 0x02322D1E, 0)});
    EXPECT_EQ(m_value[1].Value1, 0x1Au);
    EXPECT_EQ(m_value[1].Value2, 0xFFB4783Cu);
    EXPECT_EQ(m_value[1].status, 0x00800004);
}

TEST_F(SmartFansTest, NamesFromTheFirmwareStayOneKeyOfTheSection)
{
    Sim("board clear smartfan");
    Sim("board smartfan 0x40 name=\"Fan=A B\" layout=ec mode=auto value1=0x01020304");
    Sim("board smartfan 0x41 name=\"[WDT]x\" layout=ec mode=auto value1=0x05060708");
    CSmartFans& fans = Fans();
    ASSERT_EQ(fans.Detect(5), 0);
    // A line feed and a carriage return inside a name (the command language has no escapes).
    m_idList.names[0][5] = L'\n';
    m_idList.names[1][5] = L'\r';
    fans.ReadFans();
    fans.Start();
    EXPECT_EQ(fans.Key(0), L"Fan A B");
    EXPECT_EQ(fans.Key(1), L" WDT] ");
    fans.SaveSettings();
    EXPECT_EQ(m_dir.ReadFile(L"Set.ini"), "[SmartFan]\r\nFan A B=1020304 0 2\r\nWDT] =5060708 0 2\r\n");
    wchar_t sections[200] = {};
    ASSERT_GT(GetPrivateProfileSectionNamesW(sections, 200, m_iniPath.c_str()), 0u);
    EXPECT_STREQ(sections, L"SmartFan");

    m_value[0].Value1 = 0;
    m_value[1].Value1 = 0;
    fans.LoadSettings();
    ASSERT_TRUE(m_host->WaitSets());
    EXPECT_EQ(m_value[0].Value1, 0x01020304u);
    EXPECT_EQ(m_value[1].Value1, 0x05060708u);
}

TEST(ObjectNameText, LineBreaksAlwaysKeySyntaxOnlyForKeys)
{
    ObjectIdList list{};
    const wchar_t name[] = L"a\r\nb=[c]";
    std::copy(name, name + 9, list.names[2]);
    EXPECT_EQ(ObjectNameText(list, 2), L"a  b=[c]");
    EXPECT_EQ(ObjectNameText(list, 2, true), L"a  b  c]");
}

TEST_F(SmartFansTest, MoreThanFiveFansOnlyTheFirstFiveAreReadSavedAndLoaded)
{
    Sim("board generate smartfan 7");
    CSmartFans& fans = Fans();
    ASSERT_EQ(fans.Detect(5), 0);
    EXPECT_EQ(m_idList.count, 7);
    EXPECT_EQ(fans.Count(), 5);
    Sim("journal clear");
    fans.ReadFans();
    EXPECT_EQ(Sim("journal count step=execmethod target=GetValue"), "5");
    EXPECT_EQ(Sim("journal count step=execmethod target=GetValue in={ID:VT_I4=1541}"), "0");   // 0x605
    fans.Start();
    fans.SaveSettings();
    wchar_t keys[4000] = {};
    const DWORD n = GetPrivateProfileSectionW(L"SmartFan", keys, 4000, m_iniPath.c_str());
    int count = 0;
    for (DWORD k = 0; k < n; k += static_cast<DWORD>(wcslen(keys + k)) + 1)
        ++count;
    EXPECT_EQ(count, 5);
}
