// Two threads of one program calling the library's firmware exports at once, as a caller may:
// one reads a sensor, the other writes the digital outputs and reads them back.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "QorvPlusSDK.h"

struct TwoThreadLoad {
    // QORV_SDK_LOAD_CALLS and QORV_SDK_LOAD_PAUSE_MS make a longer soak of it.
    explicit TwoThreadLoad(int defaultCalls)
        : calls(Setting("QORV_SDK_LOAD_CALLS", defaultCalls)),
          pauseMs(static_cast<DWORD>(Setting("QORV_SDK_LOAD_PAUSE_MS", 0)))
    {
    }

    const int calls;       // per thread
    const DWORD pauseMs;   // between two calls of a thread

    // What the threads saw; every call must have given 0 and the expected record.
    std::atomic<int> valueFailures{0};
    std::atomic<int> dioFailures{0};

    // sensor: an id whose Value1 reads `expected`.
    void Run(uint32_t sensor, uint32_t expected)
    {
        std::thread reader([&] {
            for (int k = 0; k < calls; ++k) {
                ObjectValue v = {sensor, 0, 0, 0};
                if (GetValueWMI(sensor, &v) != 0 || v.Value1 != expected || v.Id != sensor)
                    ++valueFailures;
                if (pauseMs)
                    Sleep(pauseMs);
            }
        });
        std::thread writer([&] {
            for (int k = 0; k < calls; ++k) {
                const uint32_t outputs = static_cast<uint32_t>(k) & 0xFFu;
                ObjectValue v = {};
                if (SetDIOWMI(0x1000000u | outputs, &v) != 0 || (v.Value2 & 0xFFu) != outputs)
                    ++dioFailures;
                if (pauseMs)
                    Sleep(pauseMs);
            }
        });
        reader.join();
        writer.join();
    }

private:
    static int Setting(const char* name, int fallback)
    {
        const char* text = std::getenv(name);
        return text && *text ? std::atoi(text) : fallback;
    }
};
