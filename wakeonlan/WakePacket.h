// The Wake-on-LAN packet: six bytes 0xFF, then the MAC address sixteen times. One builder
// for the monitoring program's Wake-on-LAN dialog and the SDK's Remote_PowerOn.
#pragma once

#include <cstddef>
#include <cstdint>

namespace WAKEONLAN {

const size_t kWakePacketBytes = 102;
const unsigned short kWakePort = 40000;

// Builds the packet for a MAC text of 12 characters, each pair read as wcstol does with
// base 16 (low eight bits kept; nothing readable gives 0). False, with nothing read past
// the text's end, when the text is absent or shorter than 12 characters.
bool BuildWakePacket(const wchar_t* mac, uint8_t (&packet)[kWakePacketBytes]);

}  // namespace WAKEONLAN
