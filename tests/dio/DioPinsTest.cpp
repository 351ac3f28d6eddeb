// The digital lines over the simulated board, without windows: the layout of the pin boxes,
// the read into the pin word with its status and offline handling, the write of the outputs,
// the settings value, and the pin boxes set only on the page's own thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "DioPins.h"
#include "ScratchDir.h"
#include "SimApi.h"

namespace {

std::string Sim(const std::string& command)
{
    const std::string answer = QorvSim::Command(command);
    EXPECT_NE(answer.rfind("error", 0), 0u) << command << " -> " << answer;
    return answer;
}

// The value of `key` in a "key=value ..." answer.
std::string Field(const std::string& answer, const std::string& key)
{
    const size_t at = answer.find(key + "=");
    if (at == std::string::npos)
        return "";
    const size_t begin = at + key.size() + 1;
    return answer.substr(begin, answer.find(' ', begin) - begin);
}

uint32_t BoardOutputs() { return static_cast<uint32_t>(std::strtoul(Field(Sim("get dio"), "outputs").c_str(), nullptr, 16)); }

long SetDioCalls() { return std::atol(Sim("journal count step=execmethod target=SetDIO").c_str()); }

// The data word of the latest SetDIO call.
uint32_t LastDataWord()
{
    const std::string dump = Sim("journal dump step=put target=SetDIO name=InData");
    const size_t at = dump.rfind("value=InData:VT_I4=");
    EXPECT_NE(at, std::string::npos) << dump;
    if (at == std::string::npos)
        return 0;
    return static_cast<uint32_t>(std::atol(dump.c_str() + at + 19));
}

class CFakePinsHost : public CDioPinsHost {
public:
    explicit CFakePinsHost(CStatusText& status) : m_status(status) {}

    void SetPinCheck(int entry, int checked) override
    {
        if (std::this_thread::get_id() != owner)
            ++foreignSets;
        pins[entry] = checked;
    }
    unsigned PollTimerSets() override { return 0; }
    void OnConnectionLost(unsigned) override
    {
        lostWithStatus.push_back(m_status.Get());
    }
    void RequestRedraw() override { ++redraws; }
    bool IsStopping() override { return stopping; }
    std::unique_lock<std::mutex> LockRecords() override { return std::unique_lock<std::mutex>(lock); }

    int pins[CDioPins::kMaxPins] = {};
    std::vector<std::wstring> lostWithStatus;
    int redraws = 0;
    bool stopping = false;
    std::atomic<int> foreignSets{0};
    std::thread::id owner = std::this_thread::get_id();
    std::mutex lock;

private:
    CStatusText& m_status;
};

class DioPinsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ASSERT_EQ(QorvSim::RegisterInProcess(), S_OK);
    }

    void SetUp() override
    {
        Sim("reset");
        m_wmi.SetRemote(false);
        ASSERT_EQ(m_wmi.Connect(L"Local(127.0.0.1)", L"", L""), WMI_OK);
        m_iniPath = m_dir.File(L"Set.ini");
    }

    void TearDown() override { m_wmi.Close(); }

    // The page's start-up on a board with these lines: Detect, the layout, one read.
    std::vector<CDioPins::PinBox> Start(const std::string& board = "in=8 out=8")
    {
        Sim("board dio present " + board);
        m_pins.reset(new CDioPins(m_wmi, m_status, m_iniPath.c_str(), m_value, m_host));
        EXPECT_EQ(m_pins->Detect(), 0);
        std::vector<CDioPins::PinBox> boxes = m_pins->CreatePins(kToggle);
        m_pins->Poll();
        return boxes;
    }

    std::string Ini(const wchar_t* key = L"Value")
    {
        wchar_t text[260] = {};
        GetPrivateProfileStringW(L"DIO", key, L"", text, 260, m_iniPath.c_str());
        return std::string(text, text + wcslen(text));
    }

    const SIZE kToggle{22, 22};
    CScratchDir m_dir;
    std::wstring m_iniPath;
    WMIACCESS::CWmiMethod m_wmi;
    CStatusText m_status;
    ObjectValue m_value[OBJECT_LIST_MAX] = {};
    CFakePinsHost m_host{m_status};
    std::unique_ptr<CDioPins> m_pins;
};

}  // namespace

TEST_F(DioPinsTest, LayoutOfTheLineCounts)
{
    struct Case {
        const char* board;
        int inputs, outputs;          // boxes of each row
        int slot;                     // slot width of the row laid out last
        int box;                      // entry of a box to check
        LONG left, top;               // its place in page coordinates
        LONG lampX, lampY;            // its lamp in main-window coordinates
        LONG numberX, numberWidth;    // its number box
    };
    const Case cases[] = {
        // 60-pixel slots: box k at 30 + 60k + 19, its lamp 14 further right.
        {"in=8 out=8", 8, 8, 60, 3, 30 + 180 + 19, 94, 44 + 180 + 19, 216, 43 + 180, 60},
        {"in=8 out=8", 8, 8, 60, 8 + 5, 30 + 300 + 19, 258, 44 + 300 + 19, 380, 43 + 300, 60},
        // The ninth output line gets no box: 16 + 8.
        {"in=16 out=9", 16, 8, 60, 15, 30 + 30 * 15 + 4, 94, 44 + 30 * 15 + 4, 216, 43 + 30 * 15, 30},
        {"in=16 out=9", 16, 8, 60, 23, 30 + 60 * 7 + 19, 258, 44 + 60 * 7 + 19, 380, 43 + 60 * 7, 60},
        // 24 of 30 inputs in 20-pixel slots: every box and lamp 1 pixel left of its slot.
        {"in=30 out=4", 24, 0, 20, 0, 30 - 1, 94, 44 - 1, 216, 43, 20},
        {"in=30 out=4", 24, 0, 20, 23, 30 + 460 - 1, 94, 44 + 460 - 1, 216, 43 + 460, 20},
        // No inputs: the outputs take entries and ids from 0.
        {"in=0 out=4", 0, 4, 120, 2, 30 + 240 + 49, 258, 44 + 240 + 49, 380, 43 + 240, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.board);
        const std::vector<CDioPins::PinBox> boxes = Start(c.board);
        EXPECT_EQ(m_pins->Inputs(), c.inputs);
        EXPECT_EQ(m_pins->Outputs(), c.outputs);
        EXPECT_EQ(m_pins->SlotWidth(), c.slot);
        ASSERT_EQ(boxes.size(), static_cast<size_t>(c.inputs + c.outputs));
        for (size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_EQ(boxes[i].entry, static_cast<int>(i));
            EXPECT_EQ(boxes[i].id, 1500 + i);
            EXPECT_EQ(boxes[i].input, static_cast<int>(i) < c.inputs) << i;
        }
        const CDioPins::PinBox& b = boxes[static_cast<size_t>(c.box)];
        EXPECT_EQ(b.rect.left, c.left);
        EXPECT_EQ(b.rect.top, c.top);
        EXPECT_EQ(b.rect.right - b.rect.left, 22);
        EXPECT_EQ(b.rect.bottom - b.rect.top, 22);

        const bool output = c.box >= c.inputs;
        const int k = output ? c.box - c.inputs : c.box;
        const CDioPins::PinPlace place = CDioPins::Place(output, output ? c.outputs : c.inputs, k, kToggle);
        EXPECT_EQ(place.lamp.x, c.lampX);
        EXPECT_EQ(place.lamp.y, c.lampY);
        EXPECT_EQ(place.lamp.x, b.rect.left + 14) << "the lamp lies under its toggle";
        EXPECT_EQ(place.number.left, c.numberX);
        EXPECT_EQ(place.number.right - place.number.left, c.numberWidth);
        EXPECT_EQ(place.number.top, output ? 314 : 150);
        EXPECT_EQ(place.number.bottom - place.number.top, 22);
    }
}

TEST_F(DioPinsTest, ReadBuildsThePinWordFromBothWords)
{
    Start("in=8 out=8 inputs=0xA5 outputs=0x0F");
    // Outputs above the inputs; nothing above the pins (the count fields are no levels).
    EXPECT_EQ(m_pins->PinState(), (0x0Fu << 8) | 0xA5u);

    Sim("board dio inputs=0x5A outputs=0x80");
    m_pins->Poll();
    EXPECT_EQ(m_pins->PinState(), 0x805Au);

    Start("in=0 out=4 inputs=0 outputs=0x9");
    EXPECT_EQ(m_pins->PinState(), 0x9u);

    // The ninth output line has no box: 16 + 8 pins.
    Start("in=16 out=9 inputs=0x8001 outputs=0x1FF");
    EXPECT_EQ(m_pins->PinState(), 0xFF8001u);
}

TEST_F(DioPinsTest, StatusTextClearedByAReadUnlessTheBoardHasNoDigitalLines)
{
    Start();
    m_status.Set(L"Server is OFF Line");
    m_pins->Poll();
    EXPECT_TRUE(m_status.IsEmpty());

    // Status -1 after the page was created: the text stays, no offline handling.
    Sim("board dio absent");
    m_status.Set(L"Server is OFF Line");
    m_pins->Poll();
    EXPECT_EQ(m_status.Get(), L"Server is OFF Line");
    EXPECT_TRUE(m_host.lostWithStatus.empty());
}

TEST_F(DioPinsTest, LostConnectionIsReportedAndTheLastReadKept)
{
    Start("in=8 out=8 inputs=0xA5 outputs=0x0F");
    const uint32_t before = m_pins->PinState();
    Sim("board dio inputs=0xFF");

    // 17, then 8 (the connected flag was cleared by the 17).
    Sim("fault execmethod SetDIO hr=RPC_S_SERVER_UNAVAILABLE times=1");
    m_pins->Poll();
    ASSERT_EQ(m_host.lostWithStatus.size(), 1u);
    EXPECT_EQ(m_host.lostWithStatus[0], L"Server is OFF Line");
    EXPECT_EQ(m_pins->PinState(), before);
    m_status.Clear();
    m_pins->Poll();
    ASSERT_EQ(m_host.lostWithStatus.size(), 2u);
    EXPECT_EQ(m_host.lostWithStatus[1], L"Server is OFF Line");
    EXPECT_EQ(m_pins->PinState(), before);

    // Any other failure changes nothing shared.
    ASSERT_EQ(m_wmi.Connect(L"", L"", L""), WMI_OK);
    Sim("fault execmethod SetDIO hr=WBEM_E_FAILED times=1");
    m_status.Set(L"x");
    m_pins->Poll();
    EXPECT_EQ(m_host.lostWithStatus.size(), 2u);
    EXPECT_EQ(m_status.Get(), L"x");
    EXPECT_EQ(m_pins->PinState(), before);

    m_pins->Poll();
    EXPECT_EQ(m_pins->PinState() & 0xFF, 0xFFu);
}

TEST_F(DioPinsTest, StoppingPollMakesNoCall)
{
    Start();
    const long calls = SetDioCalls();
    m_host.stopping = true;
    m_pins->Poll();
    EXPECT_EQ(SetDioCalls(), calls);
}

TEST_F(DioPinsTest, RepaintOnlyForAChangedPinWord)
{
    Start();
    EXPECT_TRUE(m_pins->TakeShownChange());
    m_pins->Poll();
    EXPECT_FALSE(m_pins->TakeShownChange());
    Sim("board dio inputs=0xA4");
    m_pins->Poll();
    EXPECT_TRUE(m_pins->TakeShownChange());
    EXPECT_FALSE(m_pins->TakeShownChange());
}

TEST_F(DioPinsTest, RepaintPartCoversTheBoxesAndLampsOfTheChangedLinesOnly)
{
    const std::vector<CDioPins::PinBox> boxes = Start();
    Sim("board dio inputs=0xA5");
    m_pins->Poll();
    m_pins->TakeShownChange();
    Sim("board dio inputs=0xA1");   // input line 3 alone goes off
    m_pins->Poll();
    const uint32_t changed = m_pins->TakeShownChange();
    EXPECT_EQ(changed & 0xFF, 0x04u);
    const SIZE lamp{16, 16};
    const RECT part = m_pins->ChangedPart(changed, kToggle, lamp);

    // The box of line 3 (page coordinates, the page at (14,86)) and its lamp lie inside; the
    // neighbours' boxes and lamps, and every output, lie outside.
    const int count = m_pins->Inputs();
    for (int k = 0; k < count + m_pins->Outputs(); ++k) {
        const bool output = k >= count;
        const CDioPins::PinPlace place = CDioPins::Place(output, output ? m_pins->Outputs() : count,
                                                         output ? k - count : k, kToggle);
        RECT box = place.box;
        OffsetRect(&box, 14, 86);
        const RECT lit = {place.lamp.x, place.lamp.y, place.lamp.x + lamp.cx, place.lamp.y + lamp.cy};
        RECT common;
        if (k == 2) {
            EXPECT_TRUE(IntersectRect(&common, &box, &part) && EqualRect(&common, &box));
            EXPECT_TRUE(IntersectRect(&common, &lit, &part) && EqualRect(&common, &lit));
        } else {
            EXPECT_FALSE(IntersectRect(&common, &box, &part)) << "line " << k + 1;
            EXPECT_FALSE(IntersectRect(&common, &lit, &part)) << "line " << k + 1;
        }
    }

    // Bits of lines that have no box show nothing.
    const RECT none = m_pins->ChangedPart(0xFF0000u, kToggle, lamp);
    EXPECT_TRUE(IsRectEmpty(&none));
}

TEST_F(DioPinsTest, ClickWritesTheOutputsWithTheWriteFlag)
{
    Start("in=8 out=8 inputs=0xA5 outputs=0");
    // Output box 2 (entry 10) checked by the click.
    EXPECT_EQ(m_pins->OnCheckChanged(1500 + 8 + 2, 1), 0);
    EXPECT_EQ(LastDataWord(), 0x01000004u);
    EXPECT_EQ(BoardOutputs(), 0x04u);
    EXPECT_EQ((m_pins->PinState() >> 10) & 1, 1u);
    EXPECT_EQ(m_host.redraws, 1);

    EXPECT_EQ(m_pins->OnCheckChanged(1510, 0), 0);
    EXPECT_EQ(BoardOutputs(), 0u);
    EXPECT_EQ((m_pins->PinState() >> 10) & 1, 0u);

    // An input box reports its unchanged state: the outputs are written once more.
    Sim("board dio outputs=0x81");
    m_pins->Poll();
    const long writes = SetDioCalls();
    m_pins->OnCheckChanged(1500 + 0, 1);
    EXPECT_EQ(SetDioCalls(), writes + 1);
    EXPECT_EQ(LastDataWord(), 0x01000081u);
    EXPECT_EQ(BoardOutputs(), 0x81u);
}

// A write drives the output lines that have a box as the boxes show them and leaves every other
// line of the board as the last read found it; the line counts never pass for levels.
TEST_F(DioPinsTest, ClickWritesOnlyTheLevelsOfTheBoardsOutputLines)
{
    const struct {
        const char* board;
        int box;            // entry of the pin box clicked
        int state;          // its state after the click
        uint32_t word;      // the data word written
        uint32_t outputs;   // the board's outputs afterwards
        uint32_t pins;      // the pin word after the next read
    } cases[] = {
        // Output 1 switched on.
        {"in=16 out=16 inputs=0 outputs=0", 16, 1, 0x01000001, 0x1, 0x10000},
        {"in=12 out=12 inputs=0xFFF outputs=0x800", 12, 1, 0x01000801, 0x801, 0x801FFF},
        {"in=20 out=4 inputs=0 outputs=0x8", 20, 1, 0x01000009, 0x9, 0x900000},
        // 16 inputs leave boxes for 8 of 12 outputs: lines 9 to 12 keep their levels.
        {"in=16 out=12 inputs=0 outputs=0xA00", 17, 1, 0x01000A02, 0xA02, 0x20000},
        // 24 inputs take every box: a click on an input writes the board's levels once more.
        {"in=24 out=8 inputs=0x800001 outputs=0x41", 0, 1, 0x01000041, 0x41, 0x800001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.board);
        Start(c.board);
        EXPECT_EQ(m_pins->OnCheckChanged(1500 + c.box, c.state), 0);
        EXPECT_EQ(LastDataWord(), c.word);
        EXPECT_EQ(BoardOutputs(), c.outputs);
        m_pins->Poll();
        EXPECT_EQ(m_pins->PinState(), c.pins);
    }
}

TEST_F(DioPinsTest, FailedWriteLeavesTheBoxToThePinWord)
{
    Start("in=8 out=8 inputs=0xA5 outputs=0");
    const uint32_t before = m_pins->PinState();
    m_host.pins[10] = 1;   // the click toggled the box
    Sim("fault execmethod SetDIO hr=WBEM_E_FAILED times=1");
    m_pins->OnCheckChanged(1510, 1);
    EXPECT_EQ(m_pins->PinState(), before);
    EXPECT_EQ(BoardOutputs(), 0u);
    EXPECT_TRUE(m_host.lostWithStatus.empty());
    // The redraw asked for sets the boxes from the pin word: the box is unchecked again.
    EXPECT_EQ(m_host.redraws, 1);
    m_pins->ApplyPins(m_pins->GetView());
    EXPECT_EQ(m_host.pins[10], 0);
    EXPECT_EQ(m_host.pins[0], 1);
    EXPECT_EQ(m_host.pins[1], 0);
}

TEST_F(DioPinsTest, LoadSetsTheOutputBoxesAndWritesTheirLevels)
{
    Start("in=8 out=4 inputs=0xA5 outputs=0");
    const uint32_t before = m_pins->PinState();
    WritePrivateProfileStringW(L"DIO", L"Value", L"5", m_iniPath.c_str());
    m_pins->LoadSettings();
    EXPECT_EQ(m_host.pins[8], 1);
    EXPECT_EQ(m_host.pins[9], 0);
    EXPECT_EQ(m_host.pins[10], 1);
    EXPECT_EQ(m_host.pins[11], 0);
    EXPECT_EQ(m_host.pins[0], 0) << "input boxes untouched";
    EXPECT_EQ(LastDataWord(), 0x01000005u);
    EXPECT_EQ(BoardOutputs(), 0x5u);
    EXPECT_EQ(m_pins->PinState(), before) << "the next read brings the levels";
    m_pins->Poll();
    EXPECT_EQ((m_pins->PinState() >> 8) & 0xF, 0x5u);

    // No hexadecimal digit at the start: every output low.
    WritePrivateProfileStringW(L"DIO", L"Value", L"x5", m_iniPath.c_str());
    m_pins->LoadSettings();
    EXPECT_EQ(m_host.pins[8], 0);
    EXPECT_EQ(m_host.pins[10], 0);
    EXPECT_EQ(LastDataWord(), 0x01000000u);
    EXPECT_EQ(BoardOutputs(), 0u);

    // Nothing stored: nothing changes, nothing is written.
    WritePrivateProfileStringW(L"DIO", L"Value", nullptr, m_iniPath.c_str());
    m_host.pins[8] = 1;
    const long calls = SetDioCalls();
    m_pins->LoadSettings();
    EXPECT_EQ(SetDioCalls(), calls);
    EXPECT_EQ(m_host.pins[8], 1);
}

// A stored value drives only the output lines that have a box; the others keep their levels.
TEST_F(DioPinsTest, LoadOfAValueWithHighBitsDrivesOnlyTheBoxedLines)
{
    const struct {
        const char* board;
        const wchar_t* stored;
        uint32_t word;      // the data word written
        uint32_t outputs;   // the board's outputs afterwards
    } cases[] = {
        // What an earlier version saved: the input count's bit above outputs 0 and 2.
        {"in=8 out=8 outputs=0", L"100005", 0x01000005, 0x05},
        // 8 inputs leave boxes for 16 of 24 outputs.
        {"in=8 out=24 outputs=0", L"ffffff", 0x0100FFFF, 0xFFFF},
        {"in=16 out=12 outputs=0", L"fffff0a", 0x0100000A, 0x0A},
        {"in=16 out=12 outputs=0x500", L"0", 0x01000500, 0x500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.board);
        Start(c.board);
        WritePrivateProfileStringW(L"DIO", L"Value", c.stored, m_iniPath.c_str());
        m_pins->LoadSettings();
        EXPECT_EQ(LastDataWord(), c.word);
        EXPECT_EQ(BoardOutputs(), c.outputs);
    }
}

TEST_F(DioPinsTest, SaveWritesTheOutputLevelsInHexAndLoadWritesThemBack)
{
    Start("in=8 out=8 inputs=0xA5 outputs=0x05");
    m_pins->SaveSettings();
    // Outputs 0 and 2 high, nothing above them.
    EXPECT_EQ(Ini(), "5");

    Sim("board dio outputs=0");
    m_pins->Poll();
    m_pins->LoadSettings();
    EXPECT_EQ(LastDataWord(), 0x01000005u);
    EXPECT_EQ(BoardOutputs(), 0x05u);

    Start("in=0 out=12 outputs=0xABC");
    m_pins->SaveSettings();
    EXPECT_EQ(Ini(), "abc");

    // Only the lines that have a box: 8 of 12 outputs.
    Start("in=16 out=12 outputs=0xF05");
    m_pins->SaveSettings();
    EXPECT_EQ(Ini(), "5");
}

TEST(DioHexValue, LeadingHexadecimalNumber)
{
    const struct {
        const wchar_t* text;
        uint32_t value;
    } cases[] = {
        {L"5", 5},           {L"100005", 0x100005}, {L"aBcDeF", 0xABCDEF}, {L"12zz", 0x12},
        {L"zz", 0},          {L"-5", 0},            {L"0x5", 0},           {L"", 0},
        {L"123456789", 0x23456789},   // more than 32 bits: the low ones
    };
    for (const auto& c : cases)
        EXPECT_EQ(CDioPins::LeadingHex(c.text), c.value) << std::string(c.text, c.text + wcslen(c.text));
}

// The worker reads while the page's thread draws: every pass sets all boxes from one pin word,
// and only the page's thread ever sets a box.
TEST_F(DioPinsTest, BoxesSetOnlyByThePagesThreadFromOnePinWord)
{
    Start("in=8 out=8 inputs=0 outputs=0");
    std::atomic<bool> done{false};
    std::thread worker([&] {
        while (!done)
            m_pins->Poll();
    });
    std::thread board([&] {
        for (int i = 0; !done; ++i)
            QorvSim::Command(i % 2 ? "board dio inputs=0xFF outputs=0xFF" : "board dio inputs=0 outputs=0");
    });
    int mixed = 0, passes = 0, changes = 0, last = -1;
    const ULONGLONG end = GetTickCount64() + 3000;
    while (GetTickCount64() < end || changes < 20) {
        m_pins->ApplyPins(m_pins->GetView());
        ++passes;
        int ones = 0;
        for (int e = 0; e < 8; ++e)
            ones += m_host.pins[e];
        mixed += (ones != 0 && ones != 8) ? 1 : 0;
        if (ones != last)
            ++changes;
        last = ones;
        if (GetTickCount64() > end + 60000)
            break;
    }
    done = true;
    worker.join();
    board.join();
    EXPECT_EQ(m_host.foreignSets.load(), 0);
    EXPECT_EQ(mixed, 0) << "of " << passes << " passes";
    EXPECT_GE(changes, 20) << "the race was not exercised";
}
