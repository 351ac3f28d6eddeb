// What the processor identification reads from the machine: the identification instruction
// and the two system queries. The defaults ask this machine; tests derive and answer from
// tables of register values.
#pragma once

#include <winsock2.h>
#include <windows.h>

class CCpuProbe {
public:
    struct Registers {
        unsigned int eax, ebx, ecx, edx;
    };

    virtual ~CCpuProbe() = default;

    // CPUID with `leaf` in EAX and `subleaf` in ECX.
    virtual Registers Cpuid(unsigned int leaf, unsigned int subleaf);
    // GetSystemInfo's number of processors.
    virtual DWORD NumberOfProcessors();
    // GetLogicalProcessorInformation: 0 on success, else its error (ERROR_INSUFFICIENT_BUFFER
    // with the length it needs); ERROR_PROC_NOT_FOUND where the system lacks the function.
    virtual DWORD ProcessorInformation(SYSTEM_LOGICAL_PROCESSOR_INFORMATION* buffer, DWORD* length);
};
