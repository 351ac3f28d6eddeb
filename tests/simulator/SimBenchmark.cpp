// Cost of one firmware method call through the simulator in-process, the way the firmware
// access layer makes it: GetMethod, SpawnInstance, Put, ExecMethod, then "pack" and its values.
#include <windows.h>
#include <wbemidl.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "SimApi.h"
#include "SimClient.h"

using namespace SimTest;

namespace {

// Turns a tick difference into microseconds: 3000 ticks at 10,000,000 ticks per second give 300
// us.
double Micros(LARGE_INTEGER from, LARGE_INTEGER to, LARGE_INTEGER freq)
{
    return static_cast<double>(to.QuadPart - from.QuadPart) * 1e6 / static_cast<double>(freq.QuadPart);
}

void Measure(const char* name, int rounds, const std::function<bool()>& call)
{
    // 200 untimed warm-up calls keep first-call costs out of the samples; their failures are not
    // counted.
    for (int k = 0; k < 200; ++k)
        call();
    LARGE_INTEGER freq, a, b;
    QueryPerformanceFrequency(&freq);
    std::vector<double> t;
    t.reserve(static_cast<size_t>(rounds));
    int failures = 0;
    for (int k = 0; k < rounds; ++k) {
        QueryPerformanceCounter(&a);
        failures += call() ? 0 : 1;
        QueryPerformanceCounter(&b);
        t.push_back(Micros(a, b, freq));
    }
    std::sort(t.begin(), t.end());
    // Percentiles are indexes into the sorted samples: with 5000 rounds, median t[2500], p90
    // t[4500], p99 t[4950]; with 10 rounds, t[5], t[9], t[9].
    std::printf("%-8s calls=%d failures=%d median=%.1f us p90=%.1f us p99=%.1f us\n", name, rounds, failures,
                t[t.size() / 2], t[t.size() * 9 / 10], t[t.size() * 99 / 100]);
}

}  // namespace

int main(int argc, char** argv)
{
    // No argument means 5000 rounds; anything below 10, including text atoi reads as 0, becomes
    // 10.
    const int rounds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 5000;
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) || FAILED(QorvSim::RegisterInProcess()))
        return 1;
    Sim("reset");
    Client c;
    if (FAILED(c.Connect())) {
        std::printf("connect failed at %s\n", c.FailedStep().c_str());
        return 1;
    }
    // A call passes only if the pack exists, both values read as VT_I4 (not INT32_MIN) and status
    // is 0.
    auto readPack = [](IWbemClassObject* out) {
        Ref<IWbemClassObject> pack;
        *pack.Out() = GetPack(out);
        return pack && GetInt(pack.Get(), L"Value1") != INT32_MIN && GetInt(pack.Get(), L"Value2") != INT32_MIN &&
               GetInt(pack.Get(), L"status") == 0;
    };
    Measure("GetValue", rounds, [&] {
        Ref<IWbemClassObject> out;
        return SUCCEEDED(c.Call(L"GetValue", L"ID", 0x10, out.Out())) && readPack(out.Get());
    });
    Measure("SetDIO", rounds, [&] {
        Ref<IWbemClassObject> out;
        return SUCCEEDED(c.Call(L"SetDIO", L"InData", 0x1000055, out.Out())) && readPack(out.Get());
    });
    // The journal is cleared right before one untimed GetValue call, so the printed count covers
    // that call alone.
    Sim("journal clear");
    Ref<IWbemClassObject> out;
    c.Call(L"GetValue", L"ID", 0x10, out.Out());
    readPack(out.Get());
    std::printf("journal entries of one GetValue call: %s\n", Sim("journal count").c_str());
    QorvSim::RevokeInProcess();
    CoUninitialize();
    return 0;
}
