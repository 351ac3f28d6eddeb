// Shared bits of the simulator's tests.
#pragma once

#include <gtest/gtest.h>

#include "SimClient.h"

namespace SimTest {

inline HRESULT HR(uint32_t code) { return static_cast<HRESULT>(code); }

const wchar_t* const kRemote = L"192.0.2.20";
const wchar_t* const kRemoteUser = L"operator";
const wchar_t* const kRemotePassword = L"Qorv%42pw";

// Every test starts from the demo board with no faults and an empty journal.
class SimFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ("ok", Sim("reset")); }
};

// Value1, Value2 and status of a method's embedded "pack".
struct PackValues {
    int32_t value1 = 0, value2 = 0, status = 0;
    bool hasPack = false;
};

inline PackValues ReadPack(IWbemClassObject* out)
{
    PackValues r;
    Ref<IWbemClassObject> pack;
    *pack.Out() = GetPack(out);
    r.hasPack = static_cast<bool>(pack);
    r.value1 = GetInt(pack.Get(), L"Value1");
    r.value2 = GetInt(pack.Get(), L"Value2");
    r.status = GetInt(pack.Get(), L"status");
    return r;
}

}  // namespace SimTest
