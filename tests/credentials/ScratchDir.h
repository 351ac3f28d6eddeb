// A fresh directory under the temporary folder for one test, removed with what it holds.
#pragma once

#include <string>
#include <vector>

class CScratchDir {
public:
    CScratchDir();
    ~CScratchDir();
    CScratchDir(const CScratchDir&) = delete;
    CScratchDir& operator=(const CScratchDir&) = delete;

    // The directory, ending with a backslash, as the program directory is kept.
    const std::wstring& Dir() const { return m_dir; }
    std::wstring File(const wchar_t* name) const { return m_dir + name; }

    void WriteFile(const wchar_t* name, const std::string& bytes) const;
    bool Exists(const wchar_t* name) const;
    std::string ReadFile(const wchar_t* name) const;
    // The names of the files in the directory, sorted.
    std::wstring Listing() const;

private:
    std::vector<std::wstring> Names() const;

    std::wstring m_dir;
};
