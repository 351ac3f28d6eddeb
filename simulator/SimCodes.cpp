/*
 * Converts result codes between text and numbers: ParseResultCode accepts a name from kNames or a
 * number, and ResultText formats any code as eight hex digits.
 */
#include "SimCodes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace QorvSim {

namespace {
struct NamedCode {
    const char* name;
    int32_t code;
};
// Names are matched exactly and with case; a name listed twice would resolve to its first entry.
const NamedCode kNames[] = {
    {"S_OK", kS_OK},
    {"WBEM_S_FALSE", kWbemSFalse},
    {"E_ACCESSDENIED", kE_AccessDenied},
    {"E_FAIL", kE_Fail},
    {"E_NOINTERFACE", kE_NoInterface},
    {"E_INVALIDARG", kE_InvalidArg},
    {"E_OUTOFMEMORY", kE_OutOfMemory},
    {"RPC_S_SERVER_UNAVAILABLE", kRpcServerUnavailable},
    {"RPC_S_CALL_FAILED", kRpcCallFailed},
    {"RPC_E_DISCONNECTED", kRpcDisconnected},
    {"WBEM_E_FAILED", kWbemFailed},
    {"WBEM_E_NOT_FOUND", kWbemNotFound},
    {"WBEM_E_INVALID_PARAMETER", kWbemInvalidParameter},
    {"WBEM_E_TYPE_MISMATCH", kWbemTypeMismatch},
    {"WBEM_E_INVALID_NAMESPACE", kWbemInvalidNamespace},
    {"WBEM_E_INVALID_CLASS", kWbemInvalidClass},
    {"WBEM_E_NOT_SUPPORTED", kWbemNotSupported},
    {"WBEM_E_INVALID_QUERY", kWbemInvalidQuery},
    {"WBEM_E_INVALID_OBJECT_PATH", kWbemInvalidObjectPath},
    {"WBEM_E_INVALID_METHOD", kWbemInvalidMethod},
    {"WBEM_E_LOCAL_CREDENTIALS", kWbemLocalCredentials},
};
}  // namespace

bool ParseResultCode(const std::string& text, int32_t* code)
{
    for (const NamedCode& n : kNames)
        if (text == n.name) {
            *code = n.code;
            return true;
        }
    // Needed because strtoull on "" returns 0 with end at the terminator, which would otherwise
    // parse as S_OK.
    if (text.empty())
        return false;
    char* end = nullptr;
    // Base 0 accepts decimal, "0x" hex and leading-zero octal, so "010" reads as 8.
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    // Trailing text is refused, and so is anything above 32 bits; strtoull negates a leading
    // minus, so "-1" becomes 0xFFFFFFFFFFFFFFFF and is refused.
    if (*end != '\0' || v > 0xFFFFFFFFull)
        return false;
    *code = static_cast<int32_t>(static_cast<uint32_t>(v));
    return true;
}

std::string ResultText(int32_t code)
{
    // Sixteen bytes hold "0x", eight digits and the terminator.
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(code));
    return buf;
}

}  // namespace QorvSim
