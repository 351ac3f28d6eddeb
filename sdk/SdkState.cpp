#include "SdkState.h"

namespace QORVSDK {

// Plain pointers: unloading the library runs no code of its own (no COM release at
// process detach).
bool g_bConnected = false;
WMIACCESS::CWmiConnection* g_pConnection = nullptr;

WMIACCESS::CWmiConnection* FirmwareConnection()
{
    WMIACCESS::CWmiConnection* c = g_pConnection;
    if (!g_bConnected || !c || !c->m_pWmiServices || !c->m_pAcpiClass || !c->AcpiPath())
        return nullptr;
    return c;
}

void ReleaseConnection()
{
    WMIACCESS::CWmiConnection* c = g_pConnection;
    g_pConnection = nullptr;
    if (!c)
        return;
    delete c;   // paths cleared, then class, root\wmi, root\cimv2 and locator released; password wiped
}

}  // namespace QORVSDK
