/*
 * Builds a wake packet from a twelve-hex-digit address: six 0xFF bytes, then the six address bytes
 * repeated until kWakePacketBytes is filled.
 */
#include "WakePacket.h"

#include <stdlib.h>
#include <wchar.h>

namespace WAKEONLAN {

bool BuildWakePacket(const wchar_t* mac, uint8_t (&packet)[kWakePacketBytes])
{
    const size_t kMacChars = 12;
    // A null pointer or fewer than twelve characters fails before anything is parsed or written.
    if (!mac || wcsnlen(mac, kMacChars) < kMacChars)
        return false;

    uint8_t address[6];
    for (size_t i = 0; i < 6; ++i) {
        const wchar_t piece[3] = {mac[2 * i], mac[2 * i + 1], L'\0'};
        address[i] = static_cast<uint8_t>(wcstol(piece, nullptr, 16) & 0xFF);
    }
    for (size_t k = 0; k < 6; ++k)
        packet[k] = 0xFF;
    for (size_t k = 6; k < kWakePacketBytes; ++k)
        packet[k] = address[(k - 6) % 6];
    return true;
}

}  // namespace WAKEONLAN
