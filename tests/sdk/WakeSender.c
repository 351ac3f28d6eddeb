/* Calls Remote_PowerOn with the texts the Wake-on-LAN capture expects; written in C, so
   the public header is also proven to serve C callers. Run only inside the capture's
   network namespace. */
#include <windows.h>

#include <string.h>

#include "QorvPlusSDK.h"

/* A text whose terminator is the last unit before an inaccessible page: reading one unit
   past its end faults. */
static const wchar_t* TextAtPageEnd(const wchar_t* text)
{
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    unsigned char* base = (unsigned char*)VirtualAlloc(NULL, 2 * si.dwPageSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    DWORD old;
    size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
    if (!base || !VirtualProtect(base + si.dwPageSize, si.dwPageSize, PAGE_NOACCESS, &old))
        ExitProcess(2);
    memcpy(base + si.dwPageSize - bytes, text, bytes);
    return (const wchar_t*)(base + si.dwPageSize - bytes);
}

int main(void)
{
    Remote_PowerOn(L"aabbccddeeff");
    Remote_PowerOn(NULL);
    Remote_PowerOn(L"");
    Remote_PowerOn(TextAtPageEnd(L"aabbccddeef"));   /* 11 characters: nothing is sent */
    Remote_PowerOn(TextAtPageEnd(L"zz1- f-13AbC"));  /* 00 01 0F FF 3A BC */
    return 0;
}
