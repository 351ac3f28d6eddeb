/*
 * Derives the program directory and the Set.ini path beside it into two global buffers, each
 * capped at 260 characters including the terminator.
 */
#include "ProgramPaths.h"

#include <string>
#include <vector>

wchar_t g_szExeDir[kPathChars];
wchar_t g_szIniPath[kPathChars];

namespace {
const wchar_t kIniName[] = L"Set.ini";

bool Fits(const std::wstring& dir) {
    // Strictly less, so the terminator also fits: a 252-character directory is the longest
    // accepted.
    return dir.size() + wcslen(kIniName) < kPathChars;
}
}  // namespace

BOOL SplitProgramPaths(const wchar_t* programFile, wchar_t* exeDir, wchar_t* iniPath) {
    exeDir[0] = L'\0';
    iniPath[0] = L'\0';
    if (!programFile) return FALSE;
    std::wstring dir(programFile);
    size_t slash = dir.find_last_of(L'\\');
    // A name without a backslash leaves the directory empty, and the settings path is then plain
    // Set.ini.
    dir.erase(slash == std::wstring::npos ? 0 : slash + 1);
    if (!Fits(dir) && !dir.empty()) {
        std::vector<wchar_t> shortDir(dir.size() + 1);
        DWORD n = ::GetShortPathNameW(dir.c_str(), shortDir.data(), static_cast<DWORD>(shortDir.size()));
        // A result at least the buffer size is the length the short form would need, so it did not
        // fit.
        if (n == 0 || n >= shortDir.size()) return FALSE;
        dir.assign(shortDir.data(), n);
        if (dir.back() != L'\\') dir += L'\\';
        if (!Fits(dir)) return FALSE;
    }
    wcscpy(exeDir, dir.c_str());
    wcscpy(iniPath, dir.c_str());
    wcscat(iniPath, kIniName);
    return TRUE;
}

BOOL SetProgramPaths(HMODULE module) {
    // Read the whole name: a path cut at 260 characters would name the wrong directory.
    std::vector<wchar_t> name(32768);
    DWORD n = ::GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0 || n >= name.size()) {
        g_szExeDir[0] = L'\0';
        g_szIniPath[0] = L'\0';
        return FALSE;
    }
    return SplitProgramPaths(name.data(), g_szExeDir, g_szIniPath);
}
