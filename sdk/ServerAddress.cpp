/*
 * Accepts a server text only when it is an IPv4 address in plain dotted-decimal form: parsed by
 * inet_addr, printed back by inet_ntoa and compared, so shorthand or hexadecimal forms inet_addr
 * also takes are refused.
 */
#include "ServerAddress.h"

#include <winsock2.h>
#include <windows.h>

#include <cstring>

namespace QORVSDK {

bool IsDottedServerText(const wchar_t* text)
{
    char ansi[260];
    // The text is data: converted and compared, never used as a format.
    if (!text || WideCharToMultiByte(CP_ACP, 0, text, -1, ansi, sizeof ansi, nullptr, nullptr) == 0)
        return false;

    WSADATA data;
    const bool started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    bool ok = false;
    const unsigned long address = inet_addr(ansi);
    if (address != INADDR_NONE) {
        IN_ADDR in;
        in.s_addr = address;
        const char* printed = inet_ntoa(in);
        ok = printed && std::strcmp(printed, ansi) == 0;
    }
    if (started)
        WSACleanup();
    return ok;
}

}  // namespace QORVSDK
