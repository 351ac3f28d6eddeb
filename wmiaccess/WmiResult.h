/* Result codes of every firmware operation: 0 success, otherwise the step that failed. */
#ifndef QORV_WMIRESULT_H
#define QORV_WMIRESULT_H

#include <stdint.h>

typedef int32_t WmiResult;

enum {
    WMI_OK = 0,
    WMI_QUERY_FAILED = 1,             /* ExecQuery or Next */
    WMI_NO_CLIENT_SECURITY = 2,       /* enumerator without IClientSecurity */
    WMI_GET_METHOD_FAILED = 3,
    WMI_SPAWN_FAILED = 4,
    WMI_PATH_FAILED = 5,              /* reading "__PATH" */
    WMI_EXEC_FAILED = 6,              /* ExecMethod failed or gave no out-parameters */
    WMI_SET_BLANKET_FAILED = 7,
    WMI_NOT_CONNECTED = 8,
    WMI_PACKAGE_CLASS_FAILED = 9,     /* GetObject("SetValuePackage") */
    WMI_COM_INIT_FAILED = 10,
    WMI_NEVER_RETURNED = 11,
    WMI_LOCATOR_FAILED = 12,
    WMI_CONNECT_WMI_FAILED = 13,
    WMI_PROXY_BLANKET_WMI_FAILED = 14,
    WMI_FIRMWARE_CLASS_MISSING = 15,
    WMI_BAD_ADDRESS = 16,
    WMI_CONNECTION_LOST = 17,
    WMI_ACCESS_DENIED_WMI = 18,
    WMI_FIRMWARE_CLASS_FAILED = 19,
    WMI_CONNECT_CIMV2_FAILED = 20,
    WMI_CIMV2_UNAVAILABLE = 21,
    WMI_ACCESS_DENIED_CIMV2 = 22,
    WMI_PROXY_BLANKET_CIMV2_FAILED = 23,
    WMI_POWER_EXEC_FAILED = 24,
    WMI_NULL_RECORD = 25              /* SDK only: a record pointer is null; nothing was called */
};

/* HRESULTs the result table distinguishes, as unsigned values (no Windows headers here). */
#define WMI_HR_RPC_SERVER_UNAVAILABLE 0x800706BAu
#define WMI_HR_RPC_CALL_FAILED 0x800706BEu
#define WMI_HR_ACCESS_DENIED 0x80070005u
#define WMI_HR_NOT_FOUND 0x80041002u

#ifdef __cplusplus
/* A step's own code, or 17 when the failure was one of the two RPC errors. */
inline WmiResult WmiStepResult(uint32_t hr, WmiResult ownCode)
{
    return (hr == WMI_HR_RPC_SERVER_UNAVAILABLE || hr == WMI_HR_RPC_CALL_FAILED)
        ? WMI_CONNECTION_LOST : ownCode;
}
#endif

#endif
