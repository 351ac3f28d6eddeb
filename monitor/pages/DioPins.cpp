#include "DioPins.h"

#include <algorithm>
#include <cwchar>

#include "ConnectionLoss.h"
#include "SettingsFile.h"
#include "SkinControl.h"

namespace {

const wchar_t kSection[] = L"DIO";
const wchar_t kValueKey[] = L"Value";

const int kRowLeft = 30;                 // page x of the first slot
const int kBoxTop[2] = {94, 258};        // inputs, outputs; page y
const int kNumberLeft = 43;              // main-window x of the first slot's number box
const int kNumberTop[2] = {150, 314};
const int kLampLeft = 44;
const int kLampTop[2] = {216, 380};

int LineCount(uint32_t word) { return static_cast<int>(word >> 25); }

// Bits 0 to count - 1 (count 0 to 24).
uint32_t LowBits(int count) { return (1u << count) - 1; }

}  // namespace

CDioPins::CDioPins(WMIACCESS::CWmiMethod& wmi, CStatusText& status, const wchar_t* iniPath,
                   ObjectValue* value, CDioPinsHost& host)
    : m_wmi(wmi), m_status(status), m_iniPath(iniPath), m_value(value), m_host(host)
{
}

int CDioPins::Detect()
{
    ObjectValue read;
    {
        auto hold = m_host.LockRecords();
        read = m_value[0];
    }
    const WmiResult r = m_wmi.SetDIO(0, &read);
    {
        auto hold = m_host.LockRecords();
        m_value[0] = read;
    }
    if (r != WMI_OK)
        return r;
    return read.status;
}

CDioPins::PinPlace CDioPins::Place(bool output, int count, int k, SIZE toggle)
{
    const int row = output ? 1 : 0;
    const int s = RowSlotWidth(count);
    // Signed: a slot narrower than the picture puts the box left of the slot's start.
    const int offset = (s - static_cast<int>(toggle.cx)) / 2;
    PinPlace place;
    const int left = kRowLeft + s * k + offset;
    place.box = RECT{left, kBoxTop[row], left + toggle.cx, kBoxTop[row] + toggle.cy};
    place.number = RECT{kNumberLeft + s * k, kNumberTop[row], kNumberLeft + s * k + s, kNumberTop[row] + toggle.cy};
    place.lamp = POINT{kLampLeft + s * k + offset, kLampTop[row]};
    return place;
}

std::vector<CDioPins::PinBox> CDioPins::CreatePins(SIZE toggle)
{
    ObjectValue read;
    {
        auto hold = m_host.LockRecords();
        read = m_value[0];
    }
    m_nInputs = std::min(LineCount(read.Value1), kMaxPins);
    m_nOutputs = std::min(LineCount(read.Value2), kMaxPins - m_nInputs);

    std::vector<PinBox> boxes;
    for (int k = 0; k < m_nInputs; ++k) {
        boxes.push_back(PinBox{k, kFirstPinId + k, Place(false, m_nInputs, k, toggle).box, true});
        m_nSlotWidth = RowSlotWidth(m_nInputs);
    }
    for (int k = 0; k < m_nOutputs; ++k) {
        const int entry = m_nInputs + k;
        boxes.push_back(PinBox{entry, kFirstPinId + entry, Place(true, m_nOutputs, k, toggle).box, false});
        m_nSlotWidth = RowSlotWidth(m_nOutputs);
    }
    return boxes;
}

void CDioPins::Poll()
{
    if (m_host.IsStopping())
        return;
    ObjectValue read;
    {
        auto hold = m_host.LockRecords();
        read = m_value[0];
    }
    // Before the call: a reconnection may end while it runs or right after it.
    const unsigned sets = m_host.PollTimerSets();
    const WmiResult r = m_wmi.SetDIO(0, &read);
    if (r == WMI_OK) {
        // Status -1 (no digital I/O) leaves the text as it is.
        if (read.status != -1)
            m_status.Clear();
    } else {
        ReportIfConnectionLoss(r, m_status, [&] { m_host.OnConnectionLost(sets); });
    }

    // After a failed read the record still holds the previous one.
    auto hold = m_host.LockRecords();
    if (r == WMI_OK)
        m_value[0] = read;
    m_nPinState = PinWord(m_value[0]);
}

uint32_t CDioPins::PinWord(const ObjectValue& read) const
{
    // Only the lines that have a box: the count fields never pass for levels.
    return (read.Value1 & LowBits(m_nInputs)) | ((read.Value2 & LowBits(m_nOutputs)) << m_nInputs);
}

uint32_t CDioPins::DataWord(uint32_t shown) const
{
    const ObjectValue& read = m_value[0];
    const uint32_t board = LowBits(std::min(LineCount(read.Value2), kMaxPins));
    const uint32_t boxes = LowBits(m_nOutputs);
    // A line without a box keeps the level the board reported: nobody asked to change it.
    return (((read.Value2 & ~boxes) | (shown & boxes)) & board) | kWriteFlag;
}

uint32_t CDioPins::TakeShownChange()
{
    auto hold = m_host.LockRecords();
    const uint32_t changed = m_nPinState ^ m_nShownState;
    m_nShownState = m_nPinState;
    return changed;
}

RECT CDioPins::ChangedPart(uint32_t changed, SIZE toggle, SIZE lamp) const
{
    RECT part = {0, 0, 0, 0};
    for (int entry = 0; entry < m_nInputs + m_nOutputs; ++entry) {
        if (((changed >> entry) & 1) == 0)
            continue;
        const bool output = entry >= m_nInputs;
        const PinPlace place = output ? Place(true, m_nOutputs, entry - m_nInputs, toggle)
                                      : Place(false, m_nInputs, entry, toggle);
        RECT box = place.box;
        ::OffsetRect(&box, kPageOffsetX, kPageOffsetY);
        const RECT lit = {place.lamp.x, place.lamp.y, place.lamp.x + lamp.cx, place.lamp.y + lamp.cy};
        ::UnionRect(&part, &part, &box);
        ::UnionRect(&part, &part, &lit);
    }
    return part;
}

LRESULT CDioPins::OnCheckChanged(WPARAM nID, LPARAM nState)
{
    const int k = static_cast<int>((nID - kFirstPinId) & 31);
    uint32_t wanted, data;
    ObjectValue written;
    {
        auto hold = m_host.LockRecords();
        wanted = (m_nPinState & ~(1u << k)) | (nState != 0 ? 1u << k : 0u);
        // The output levels move down to bit 0.
        data = DataWord(wanted >> m_nInputs);
        written = m_value[1];
    }
    const WmiResult r = m_wmi.SetDIO(data, &written);
    if (r == WMI_OK) {
        auto hold = m_host.LockRecords();
        m_value[1] = written;
        m_nPinState = wanted;
    }
    // A failed write keeps the pin word: the redraw puts the box back.
    m_host.RequestRedraw();
    return 0;
}

void CDioPins::SaveSettings()
{
    uint32_t outputs;
    {
        auto hold = m_host.LockRecords();
        outputs = (m_nPinState >> m_nInputs) & LowBits(m_nOutputs);
    }
    wchar_t text[16];
    std::swprintf(text, 16, L"%x", outputs);
    CSettingsFile(m_iniPath).Write(kSection, kValueKey, text);
}

void CDioPins::LoadSettings()
{
    const std::wstring text = CSettingsFile(m_iniPath).Read(kSection, kValueKey);
    if (text.empty())
        return;
    const uint32_t v = LeadingHex(text);
    for (int k = 0; k < m_nOutputs; ++k)
        m_host.SetPinCheck(m_nInputs + k, (v >> k) & 1);
    // The stored levels go to the lines that have a box; the next read brings them back.
    uint32_t data;
    ObjectValue written;
    {
        auto hold = m_host.LockRecords();
        data = DataWord(v);
        written = m_value[1];
    }
    if (m_wmi.SetDIO(data, &written) == WMI_OK) {
        auto hold = m_host.LockRecords();
        m_value[1] = written;
    }
}

CDioPins::View CDioPins::GetView() const
{
    auto hold = m_host.LockRecords();
    return View{m_nInputs, m_nOutputs, m_nPinState};
}

void CDioPins::ApplyPins(const View& view)
{
    for (int entry = 0; entry < view.inputs + view.outputs; ++entry)
        m_host.SetPinCheck(entry, (view.pinState >> entry) & 1);
}

uint32_t CDioPins::PinState() const
{
    auto hold = m_host.LockRecords();
    return m_nPinState;
}

uint32_t CDioPins::LeadingHex(const std::wstring& text)
{
    uint32_t value = 0;
    for (wchar_t c : text) {
        int digit;
        if (c >= L'0' && c <= L'9')
            digit = c - L'0';
        else if (c >= L'a' && c <= L'f')
            digit = c - L'a' + 10;
        else if (c >= L'A' && c <= L'F')
            digit = c - L'A' + 10;
        else
            break;
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    return value;
}
