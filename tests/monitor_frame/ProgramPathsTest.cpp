/*
 * Checks that SplitProgramPaths divides a program's full path into its directory, with the
 * trailing backslash kept, and a settings path made by appending "Set.ini" to that directory. It
 * also checks that SetProgramPaths fills g_szExeDir and g_szIniPath the same way for the running
 * test program. The cases cover a folder, a drive root, a UNC share, the longest directory that
 * still fits, and one too long, which returns false with both outputs emptied.
 */
#include <gtest/gtest.h>

#include <string>

#include "ProgramPaths.h"

namespace {

struct PathCase {
    const wchar_t* program;
    const wchar_t* dir;
    const wchar_t* ini;
};

TEST(ProgramPathsTest, DirectoryKeepsItsTrailingBackslash) {
    const PathCase cases[] = {
        {L"C:\\Tools\\QorvPlus.exe", L"C:\\Tools\\", L"C:\\Tools\\Set.ini"},
        {L"C:\\QorvPlus.exe", L"C:\\", L"C:\\Set.ini"},
        {L"\\\\server\\share\\bin\\QorvPlus.exe", L"\\\\server\\share\\bin\\", L"\\\\server\\share\\bin\\Set.ini"},
    };
    for (const PathCase& c : cases) {
        // Both buffers start as "x", so the string checks prove the function wrote them.
        wchar_t dir[kPathChars] = L"x", ini[kPathChars] = L"x";
        EXPECT_TRUE(SplitProgramPaths(c.program, dir, ini)) << c.program;
        EXPECT_STREQ(c.dir, dir);
        EXPECT_STREQ(c.ini, ini);
    }
}

TEST(ProgramPathsTest, TheLongestDirectoryThatStillFits) {
    // 259 characters of settings path: the directory plus "Set.ini" and the terminator.
    std::wstring dir = L"C:\\" + std::wstring(259 - 7 - 4, L'a') + L"\\";
    // 3 characters for "C:\", 245 of 'a' and the closing backslash give 252; adding the 7 of
    // "Set.ini" gives the 259 checked below.
    ASSERT_EQ(252u, dir.size());
    wchar_t exeDir[kPathChars], ini[kPathChars];
    EXPECT_TRUE(SplitProgramPaths((dir + L"QorvPlus.exe").c_str(), exeDir, ini));
    EXPECT_EQ(dir, exeDir);
    EXPECT_EQ(259u, wcslen(ini));
}

TEST(ProgramPathsTest, ADirectoryTooLongForTheSettingsPath) {
    // No short form exists for a directory that does not exist: nothing is cut silently.
    std::wstring dir = L"C:\\" + std::wstring(300, L'b') + L"\\";
    wchar_t exeDir[kPathChars] = L"x", ini[kPathChars] = L"x";
    EXPECT_FALSE(SplitProgramPaths((dir + L"QorvPlus.exe").c_str(), exeDir, ini));
    // On failure both outputs are cleared rather than left holding their old "x".
    EXPECT_STREQ(L"", exeDir);
    EXPECT_STREQ(L"", ini);
}

TEST(ProgramPathsTest, ThisProgramsOwnPaths) {
    // With nullptr the paths come from the running module, as the expected values built from
    // GetModuleFileNameW below show.
    ASSERT_TRUE(SetProgramPaths(nullptr));
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring expectedDir(self);
    // Erasing from one past the last backslash keeps the backslash, matching the directory form
    // checked above.
    expectedDir.erase(expectedDir.find_last_of(L'\\') + 1);
    EXPECT_EQ(expectedDir, g_szExeDir);
    EXPECT_EQ(expectedDir + L"Set.ini", g_szIniPath);
}

}  // namespace
