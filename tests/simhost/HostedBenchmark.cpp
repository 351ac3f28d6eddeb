// Cost of one firmware method call through the registered locator DLL and the service (not a
// test): the firmware access layer's pattern, GetMethod, SpawnInstance, Put, ExecMethod,
// then "pack" and its values, for a "GetValue" of the demo board's first sensor; then the DIO
// page's read, CWmiMethod::SetDIO with the data word 0, against its 50 ms period.
// simhost_bench.exe [calls]
#include <windows.h>
#include <wbemidl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "HostedService.h"
#include "SimClient.h"
#include "WmiMethod.h"

using namespace SimTest;

namespace {

// Median, p90 and p99 of the timed calls, in microseconds.
void PrintTimes(const char* what, std::vector<double>& micros, int failures, double periodUs)
{
    std::sort(micros.begin(), micros.end());
    const double median = micros[micros.size() / 2], p90 = micros[micros.size() * 9 / 10];
    std::printf("%s: calls=%d failures=%d median=%.0f us p90=%.0f us p99=%.0f us", what, static_cast<int>(micros.size()), failures,
                median, p90, micros[micros.size() * 99 / 100]);
    if (periodUs > 0)
        std::printf(" (median %.2f %%, p90 %.2f %% of the %.0f ms period)", 100 * median / periodUs, 100 * p90 / periodUs,
                    periodUs / 1000);
    std::printf("\n");
}

// CPU time (user + kernel) of this process so far, in microseconds.
double ProcessCpuMicros()
{
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user))
        return -1;
    const auto us = [](const FILETIME& f) { return (static_cast<double>(f.dwHighDateTime) * 4294967296.0 + f.dwLowDateTime) / 10; };
    return us(kernel) + us(user);
}

// This process's CPU per call since `start`; fails loudly when the clock gave nothing.
bool PrintCpu(const char* what, double start, int calls)
{
    const double now = ProcessCpuMicros();
    if (start < 0 || now <= start) {
        std::printf("%s: no CPU time measured\n", what);
        return false;
    }
    std::printf("%s: %.0f us of this process's CPU a call\n", what, (now - start) / calls);
    return true;
}

double Micros(const LARGE_INTEGER& a, const LARGE_INTEGER& b)
{
    LARGE_INTEGER freq;
    QueryPerformanceFrequency(&freq);
    return static_cast<double>(b.QuadPart - a.QuadPart) * 1e6 / static_cast<double>(freq.QuadPart);
}

}  // namespace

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
    LARGE_INTEGER a, b;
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
        micros.push_back(Micros(a, b));
    }
    PrintTimes("GetValue through the service", micros, failures, 0);

    // The DIO page's read as the page makes it: the demo board's inputs 0xA5, 8 lines.
    WMIACCESS::CWmiMethod wmi;
    wmi.SetRemote(false);
    if (wmi.Connect(L"Local(127.0.0.1)", L"", L"") != WMI_OK) {
        std::printf("CWmiMethod::Connect failed\n");
        return 1;
    }
    micros.clear();
    int dioFailures = 0;
    const double dioCpu = ProcessCpuMicros();
    for (int k = 0; k < calls; ++k) {
        ObjectValue read = {};
        QueryPerformanceCounter(&a);
        const WmiResult r = wmi.SetDIO(0, &read);
        QueryPerformanceCounter(&b);
        dioFailures += (r != WMI_OK || read.Value1 != (0xA5u | (8u << 25)) || read.status != 0) ? 1 : 0;
        micros.push_back(Micros(a, b));
    }
    const bool dioMeasured = PrintCpu("SetDIO read", dioCpu, calls);
    wmi.Close();
    PrintTimes("SetDIO read (CWmiMethod) through the service", micros, dioFailures, 50000);
    failures += dioMeasured ? 0 : 1;
    failures += dioFailures;

    // One round trip: a property read of the class object.
    const double oneCpu = ProcessCpuMicros();
    QueryPerformanceCounter(&a);
    for (int k = 0; k < calls; ++k) {
        VARIANT v;
        GetProp(c.AcpiClass(), L"__CLASS", &v);
        VariantClear(&v);
    }
    QueryPerformanceCounter(&b);
    std::printf("one call: %.0f us on average\n", Micros(a, b) / calls);
    failures += PrintCpu("one call", oneCpu, calls) ? 0 : 1;
    SimHostTest::Service().Stop();
    CoUninitialize();
    return failures ? 1 : 0;
}
