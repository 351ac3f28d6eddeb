// The program directory and the settings file path, set once at start-up.
#pragma once

#include <winsock2.h>
#include <windows.h>

const size_t kPathChars = 260;

extern wchar_t g_szExeDir[kPathChars];    // ends with a backslash
extern wchar_t g_szIniPath[kPathChars];   // g_szExeDir + "Set.ini"

// Splits a program file's full path into its directory (with the trailing backslash) and the
// settings path beside it. A directory too long for the settings path is replaced by its
// short form; when even that does not fit, both texts are left empty and FALSE returned.
BOOL SplitProgramPaths(const wchar_t* programFile, wchar_t* exeDir, wchar_t* iniPath);

// The same for this program's own file, into g_szExeDir and g_szIniPath.
BOOL SetProgramPaths(HMODULE module);
