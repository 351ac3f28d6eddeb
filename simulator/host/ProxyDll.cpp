// QorvSimLocator.dll: registered in a prefix as CLSID_WbemLocator's in-process server, it
// gives every program of the prefix the hosted simulator's one shared world.
#include <wbemidl.h>

#include "ProxyLocator.h"

namespace {
QorvSimHost::ProxyLocatorFactory g_factory;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (rclsid != CLSID_WbemLocator)
        return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, ppv);
}

// Released objects stay behind as zombies, so the DLL is never unloaded.
extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }
