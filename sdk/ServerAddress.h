// The remote server text test of WmiInit.
#pragma once

namespace QORVSDK {

// True when the text, in the ANSI code page and within 260 bytes, is an address that
// inet_addr accepts and inet_ntoa prints back unchanged: the plain dotted-decimal form,
// never 255.255.255.255.
bool IsDottedServerText(const wchar_t* text);

}  // namespace QORVSDK
