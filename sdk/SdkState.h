// The library's process-wide connection: one connection object and the connected flag.
// No lock: the caller serialises its calls.
#pragma once

#include "WmiConnection.h"

namespace QORVSDK {

// Set by a WmiInit that completes; cleared by a firmware export that ends with 17.
extern bool g_bConnected;
// The connection of the last WmiInit that completed; null before, after WmiExit and after
// a WmiInit that failed.
extern WMIACCESS::CWmiConnection* g_pConnection;

// The connection a firmware export may use, or null when it must answer 8.
WMIACCESS::CWmiConnection* FirmwareConnection();
// Releases the connection (its password copy is wiped); the flag stays as it is.
void ReleaseConnection();

}  // namespace QORVSDK
