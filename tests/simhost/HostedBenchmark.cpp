// Cost of one firmware method call through the registered locator DLL and the service (not a
// test): the firmware access layer's pattern, GetMethod, SpawnInstance, Put, ExecMethod,
// then "pack" and its values. simhost_bench.exe [calls]
#include <windows.h>
#include <wbemidl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "HostedService.h"
#include "SimClient.h"

using namespace SimTest;

int main(int argc, char** argv)
{
    const int calls = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) || !SimHostTest::Service().Start())
        return 1;
    Client c;
    if (FAILED(c.Connect())) {
        std::printf("connect failed at %s\n", c.FailedStep().c_str());
        return 1;
    }
    LARGE_INTEGER freq, a, b;
    QueryPerformanceFrequency(&freq);
    std::vector<double> micros;
    int failures = 0;
    for (int k = 0; k < calls; ++k) {
        QueryPerformanceCounter(&a);
        Ref<IWbemClassObject> out, pack;
        const HRESULT hr = c.Call(L"GetValue", L"ID", 0x10, out.Out());
        *pack.Out() = GetPack(out.Get());
        failures += (FAILED(hr) || GetInt(pack.Get(), L"Value1") != 45 || GetInt(pack.Get(), L"status") != 0) ? 1 : 0;
        pack.Reset();
        out.Reset();
        QueryPerformanceCounter(&b);
        micros.push_back(static_cast<double>(b.QuadPart - a.QuadPart) * 1e6 / static_cast<double>(freq.QuadPart));
    }
    std::sort(micros.begin(), micros.end());
    // One round trip: a property read of the class object.
    QueryPerformanceCounter(&a);
    for (int k = 0; k < calls; ++k) {
        VARIANT v;
        GetProp(c.AcpiClass(), L"__CLASS", &v);
        VariantClear(&v);
    }
    QueryPerformanceCounter(&b);
    std::printf("one call: %.0f us on average\n",
                static_cast<double>(b.QuadPart - a.QuadPart) * 1e6 / static_cast<double>(freq.QuadPart) / calls);
    std::printf("GetValue through the service: calls=%d failures=%d median=%.0f us p90=%.0f us p99=%.0f us\n", calls,
                failures, micros[micros.size() / 2], micros[micros.size() * 9 / 10], micros[micros.size() * 99 / 100]);
    SimHostTest::Service().Stop();
    CoUninitialize();
    return failures ? 1 : 0;
}
