// Lists the top-level windows of the programs under test and their children as JSON lines,
// and posts messages to them. Runs under Wine in the same prefix as the program.
//
//   qorv-winlist list [--exe NAME|PATH]        one JSON object per top-level window, of the
//                                              processes of that file name or full path, with
//                                              the keyboard focus of its thread ("focus")
//   qorv-winlist post HWND MSG WPARAM LPARAM   PostMessage (numbers in C notation)
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

std::string Json(const std::wstring& text) {
    std::string in = Utf8(text), out = "\"";
    for (unsigned char c : in) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::wstring Text(HWND hwnd) {
    wchar_t buf[1024] = L"";
    // WM_GETTEXT works across processes for every window class (an edit keeps its own text).
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 2000, &got)) {
        // A thread busy for a while (a connection made on the UI thread) answers nothing: the
        // text the window manager keeps needs no answer.
        buf[0] = L'\0';
        InternalGetWindowText(hwnd, buf, 1024);
    }
    buf[1023] = L'\0';
    return buf;
}

std::wstring ClassName(HWND hwnd) {
    wchar_t buf[256] = L"";
    GetClassNameW(hwnd, buf, 256);
    return buf;
}

std::wstring ExePath(DWORD pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return std::wstring();
    wchar_t buf[MAX_PATH] = L"";
    DWORD size = MAX_PATH;
    QueryFullProcessImageNameW(process, 0, buf, &size);
    CloseHandle(process);
    return buf;
}

std::wstring BaseName(const std::wstring& path) {
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Several test programs may share the prefix (and so the desktop): a full path picks ours.
bool Matches(const std::wstring& path, const std::wstring& wanted) {
    if (wanted.empty()) return true;
    bool full = wanted.find_first_of(L"\\/") != std::wstring::npos;
    return _wcsicmp((full ? path : BaseName(path)).c_str(), wanted.c_str()) == 0;
}

std::string Rect(HWND hwnd) {
    RECT r = {};
    GetWindowRect(hwnd, &r);
    char buf[128];
    snprintf(buf, sizeof buf, "\"x\":%ld,\"y\":%ld,\"w\":%ld,\"h\":%ld", r.left, r.top,
             r.right - r.left, r.bottom - r.top);
    return buf;
}

std::string Common(HWND hwnd) {
    char buf[160];
    snprintf(buf, sizeof buf, "\"hwnd\":\"0x%llx\",\"visible\":%s,\"style\":%lu,\"exstyle\":%lu,",
             static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(hwnd)),
             IsWindowVisible(hwnd) ? "true" : "false",
             static_cast<unsigned long>(GetWindowLongPtrW(hwnd, GWL_STYLE)),
             static_cast<unsigned long>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
    return std::string(buf) + "\"class\":" + Json(ClassName(hwnd)) + ",\"text\":" + Json(Text(hwnd)) + "," + Rect(hwnd);
}

struct ListState {
    std::wstring exe;
    std::vector<std::string> children;
};

BOOL CALLBACK OnChild(HWND hwnd, LPARAM param) {
    auto* state = reinterpret_cast<ListState*>(param);
    char id[64];
    snprintf(id, sizeof id, "{\"id\":%d,\"parent\":\"0x%llx\",", GetDlgCtrlID(hwnd),
             static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(GetParent(hwnd))));
    state->children.push_back(id + Common(hwnd) + "}");
    return TRUE;
}

BOOL CALLBACK OnTopLevel(HWND hwnd, LPARAM param) {
    auto* state = reinterpret_cast<ListState*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    std::wstring path = ExePath(pid);
    if (!Matches(path, state->exe)) return TRUE;
    std::wstring exe = BaseName(path);
    state->children.clear();
    EnumChildWindows(hwnd, OnChild, param);
    std::string children;
    for (const std::string& c : state->children) children += (children.empty() ? "" : ",") + c;
    // The keyboard focus of the window's thread (a control of another process included).
    GUITHREADINFO gui = {};
    gui.cbSize = sizeof gui;
    GetGUIThreadInfo(GetWindowThreadProcessId(hwnd, nullptr), &gui);
    char head[160];
    snprintf(head, sizeof head, "{\"pid\":%lu,\"owner\":\"0x%llx\",\"focus\":\"0x%llx\",",
             static_cast<unsigned long>(pid),
             static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(GetWindow(hwnd, GW_OWNER))),
             static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(gui.hwndFocus)));
    printf("%s\"exe\":%s,%s,\"children\":[%s]}\n", head, Json(exe).c_str(), Common(hwnd).c_str(), children.c_str());
    return TRUE;
}

UINT_PTR Number(const wchar_t* text) { return static_cast<UINT_PTR>(wcstoull(text, nullptr, 0)); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc >= 2 && wcscmp(argv[1], L"list") == 0) {
        ListState state;
        if (argc >= 4 && wcscmp(argv[2], L"--exe") == 0) state.exe = argv[3];
        EnumWindows(OnTopLevel, reinterpret_cast<LPARAM>(&state));
        fflush(stdout);
        return 0;
    }
    if (argc == 6 && wcscmp(argv[1], L"post") == 0) {
        HWND hwnd = reinterpret_cast<HWND>(Number(argv[2]));
        BOOL ok = PostMessageW(hwnd, static_cast<UINT>(Number(argv[3])), Number(argv[4]),
                               static_cast<LPARAM>(Number(argv[5])));
        if (!ok) fprintf(stderr, "PostMessage failed: error %lu\n", static_cast<unsigned long>(GetLastError()));
        return ok ? 0 : 1;
    }
    fprintf(stderr, "usage: qorv-winlist list [--exe NAME] | post HWND MSG WPARAM LPARAM\n");
    return 2;
}
