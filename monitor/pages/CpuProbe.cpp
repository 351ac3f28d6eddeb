/*
 * Supplies CCpuProbe's default answers from the running machine. CPUID goes through the compiler
 * intrinsic and the processor count through GetSystemInfo. GetLogicalProcessorInformation is found
 * by name in kernel32, so a system that lacks it gets ERROR_PROC_NOT_FOUND instead of a load
 * failure.
 */
#include "CpuProbe.h"

#include <cpuid.h>

CCpuProbe::Registers CCpuProbe::Cpuid(unsigned int leaf, unsigned int subleaf) {
    Registers r = {0, 0, 0, 0};
    // __cpuid_count loads `subleaf` into ECX, which leaves that take no subleaf disregard.
    __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
    return r;
}

DWORD CCpuProbe::NumberOfProcessors() {
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    return info.dwNumberOfProcessors;
}

DWORD CCpuProbe::ProcessorInformation(SYSTEM_LOGICAL_PROCESSOR_INFORMATION* buffer, DWORD* length) {
    typedef BOOL(WINAPI * Query)(PSYSTEM_LOGICAL_PROCESSOR_INFORMATION, PDWORD);
    // Looked up at run time: older systems lack it, and the program must still start there.
    HMODULE kernel = ::GetModuleHandleW(L"kernel32");
    FARPROC found = kernel ? ::GetProcAddress(kernel, "GetLogicalProcessorInformation") : nullptr;
    if (!found) return ERROR_PROC_NOT_FOUND;
    Query query = reinterpret_cast<Query>(reinterpret_cast<void*>(found));
    return query(buffer, length) ? ERROR_SUCCESS : ::GetLastError();
}
