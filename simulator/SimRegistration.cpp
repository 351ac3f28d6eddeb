// In-process registration of the simulator as the process's WMI locator.
#include <wbemidl.h>

#include <mutex>

#include "SimApi.h"
#include "SimLocator.h"

namespace QorvSim {

namespace {
SimLocatorFactory g_factory;
std::mutex g_registrationLock;
DWORD g_cookie = 0;
}  // namespace

HRESULT RegisterInProcess()
{
    std::lock_guard<std::mutex> g(g_registrationLock);
    if (g_cookie)
        return S_OK;
    return CoRegisterClassObject(CLSID_WbemLocator, &g_factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &g_cookie);
}

void RevokeInProcess()
{
    std::lock_guard<std::mutex> g(g_registrationLock);
    if (g_cookie)
        CoRevokeClassObject(g_cookie);
    g_cookie = 0;
}

}  // namespace QorvSim
