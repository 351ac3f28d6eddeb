// The result codes the simulated WMI side produces, as plain numbers (no Windows headers).
#pragma once

#include <cstdint>
#include <string>

namespace QorvSim {

// Each failure code is written in unsigned hex and cast, so the values with the top bit set become
// negative int32_t and test as failures by sign.
const int32_t kS_OK = 0;
const int32_t kWbemSFalse = 1;
const int32_t kE_AccessDenied = static_cast<int32_t>(0x80070005u);
const int32_t kE_Fail = static_cast<int32_t>(0x80004005u);
const int32_t kE_NoInterface = static_cast<int32_t>(0x80004002u);
const int32_t kE_InvalidArg = static_cast<int32_t>(0x80070057u);
const int32_t kE_OutOfMemory = static_cast<int32_t>(0x8007000Eu);
const int32_t kRpcServerUnavailable = static_cast<int32_t>(0x800706BAu);
const int32_t kRpcCallFailed = static_cast<int32_t>(0x800706BEu);
const int32_t kRpcDisconnected = static_cast<int32_t>(0x80010108u);
const int32_t kWbemFailed = static_cast<int32_t>(0x80041001u);
const int32_t kWbemNotFound = static_cast<int32_t>(0x80041002u);
const int32_t kWbemInvalidParameter = static_cast<int32_t>(0x80041008u);
const int32_t kWbemTypeMismatch = static_cast<int32_t>(0x80041005u);
const int32_t kWbemInvalidNamespace = static_cast<int32_t>(0x8004100Eu);
const int32_t kWbemInvalidClass = static_cast<int32_t>(0x80041010u);
const int32_t kWbemNotSupported = static_cast<int32_t>(0x8004100Cu);
const int32_t kWbemInvalidQuery = static_cast<int32_t>(0x80041017u);
// kWbemInvalidQueryType and kWbemInvalidMethodParameters have no entry in kNames, so
// ParseResultCode accepts them only as numbers.
const int32_t kWbemInvalidQueryType = static_cast<int32_t>(0x80041018u);
const int32_t kWbemInvalidObjectPath = static_cast<int32_t>(0x8004103Au);
const int32_t kWbemInvalidMethod = static_cast<int32_t>(0x8004102Eu);
const int32_t kWbemInvalidMethodParameters = static_cast<int32_t>(0x8004102Fu);
const int32_t kWbemLocalCredentials = static_cast<int32_t>(0x80041064u);

// "0x800706BA", or a known name such as RPC_S_SERVER_UNAVAILABLE; false when neither.
bool ParseResultCode(const std::string& text, int32_t* code);
// e.g. kWbemSFalse gives "0x00000001" and kE_Fail gives "0x80004005".
std::string ResultText(int32_t code);   // always "0x%08X"

}  // namespace QorvSim
