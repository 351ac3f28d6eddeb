/*
 * Gives each object its own new directory under the temporary folder and removes it on
 * destruction. Small helpers write, read, test and list plain files inside it. Names combine the
 * process id with a process-wide counter. The destructor deletes the plain files listed by Names
 * and then the directory.
 */
#include "ScratchDir.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>

CScratchDir::CScratchDir()
{
    // Shared by every instance. InterlockedIncrement keeps names distinct when several threads
    // create directories at once.
    static LONG s_count = 0;
    wchar_t temp[MAX_PATH] = {};
    // GetTempPathW's result ends with a backslash, so the name is appended directly.
    GetTempPathW(MAX_PATH, temp);
    // Wine hands out the same process ids run after run: a folder left by a killed run must
    // not stop this one, so a taken name moves on to the next.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // For example, process 42 making its third directory gets "<temp>qorv-cred-42-3\".
        m_dir = std::wstring(temp) + L"qorv-cred-" + std::to_wstring(GetCurrentProcessId()) + L"-"
            + std::to_wstring(InterlockedIncrement(&s_count)) + L"\\";
        if (CreateDirectoryW(m_dir.c_str(), nullptr))
            return;
        // Any error other than an existing name stops the loop, and so do 1000 taken names. Either
        // way the constructor throws.
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    throw std::runtime_error("cannot create the scratch directory");
}

CScratchDir::~CScratchDir()
{
    for (const std::wstring& name : Names())
        DeleteFileW((m_dir + name).c_str());
    // The files go first because RemoveDirectoryW removes only an empty directory.
    RemoveDirectoryW(m_dir.c_str());
}

void CScratchDir::WriteFile(const wchar_t* name, const std::string& bytes) const
{
    // CREATE_ALWAYS replaces an existing file, so writing twice keeps only the last bytes.
    HANDLE file = CreateFileW(File(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot create a scratch file");
    DWORD written = 0;
    BOOL ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    // A short write counts as a failure, just as an error return does.
    if (!ok || written != bytes.size())
        throw std::runtime_error("cannot write a scratch file");
}

bool CScratchDir::Exists(const wchar_t* name) const
{
    return GetFileAttributesW(File(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string CScratchDir::ReadFile(const wchar_t* name) const
{
    HANDLE file = CreateFileW(File(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A missing or unopenable file reads as empty text rather than throwing.
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    // Reads 4096-byte chunks until ReadFile reports zero bytes at end of file, or fails.
    while (::ReadFile(file, chunk, sizeof(chunk), &got, nullptr) && got > 0)
        bytes.append(chunk, got);
    CloseHandle(file);
    return bytes;
}

std::vector<std::wstring> CScratchDir::Names() const
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((m_dir + L"*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            // Directories, including "." and "..", are left out.
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                names.push_back(found.cFileName);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    // Sorted, so Listing does not depend on the order FindNextFileW returns.
    std::sort(names.begin(), names.end());
    return names;
}

std::wstring CScratchDir::Listing() const
{
    std::wstring listing;
    for (const std::wstring& name : Names())
        listing += (listing.empty() ? L"" : L" ") + name;
    return listing;
}
