// Another program of the prefix for the hosted simulator's test: connects through the
// registered locator, beeps once, and ends without releasing what it holds.
#include <windows.h>
#include <wbemidl.h>

int main()
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 2;
    IWbemLocator* locator = nullptr;
    if (FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                reinterpret_cast<void**>(&locator))))
        return 3;
    BSTR ns = SysAllocString(L"ROOT\\WMI");
    BSTR cls = SysAllocString(L"KVT_ACPI");
    BSTR beep = SysAllocString(L"BIOSBEEP");
    BSTR path = SysAllocString(L"KVT_ACPI.InstanceName=\"ACPI\\\\PNP0C14\\\\0_0\"");
    IWbemServices* wmi = nullptr;
    IWbemClassObject* obj = nullptr;
    if (FAILED(locator->ConnectServer(ns, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &wmi)))
        return 4;
    if (FAILED(wmi->GetObject(cls, 0, nullptr, &obj, nullptr)))
        return 5;
    if (FAILED(wmi->ExecMethod(path, beep, 0, nullptr, nullptr, nullptr, nullptr)))
        return 6;
    // Ends holding the locator, the connection and the class object.
    ExitProcess(0);
}
