// Test helper run under Wine by tests/windows/installer_e2e.sh, so the check types only when the
// program can take the keys and saves only what it has read back:
//   foreground TITLE SECONDS          waits until the window whose title begins with TITLE is the
//                                     foreground window with a keyboard focus (Wine makes a
//                                     window active after X's focus and the click have arrived)
//   foreground --clipboard TEXT SECONDS  waits until the clipboard holds TEXT (an entry's text
//                                     copied with Ctrl+C)
//   foreground --clear                empties the clipboard
// Exits 0 once the condition holds, 1 when SECONDS pass first (saying what it saw last).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <string>

namespace {

std::wstring clipboard_text() {
    std::wstring out;
    if (!OpenClipboard(nullptr)) return out;
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        if (auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
            out = p;
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    return out;
}

bool foreground_is(const std::wstring& prefix, std::wstring& seen) {
    HWND w = GetForegroundWindow();
    if (!w) return false;
    wchar_t title[256] = {};
    GetWindowTextW(w, title, 256);
    seen = title;
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return seen.rfind(prefix, 0) == 0 && GetGUIThreadInfo(GetWindowThreadProcessId(w, nullptr), &info) &&
           info.hwndActive == w && info.hwndFocus != nullptr;
}

// Checks `holds` every 20 ms (a waitable timer) until it is true or `seconds` pass.
bool wait_for(const std::function<bool()>& holds, unsigned long seconds) {
    const DWORD start = GetTickCount();
    HANDLE tick = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    LARGE_INTEGER due;
    due.QuadPart = -200000;
    SetWaitableTimer(tick, &due, 20, nullptr, nullptr, FALSE);
    while (GetTickCount() - start < seconds * 1000) {
        if (holds()) return true;
        WaitForSingleObject(tick, INFINITE);
    }
    return holds();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 2 && std::wstring(argv[1]) == L"--clear") {
        if (!OpenClipboard(nullptr)) return 1;
        EmptyClipboard();
        CloseClipboard();
        return 0;
    }
    if (argc == 4 && std::wstring(argv[1]) == L"--clipboard") {
        const std::wstring want = argv[2];
        if (wait_for([&] { return clipboard_text() == want; }, std::wcstoul(argv[3], nullptr, 10))) return 0;
        std::fwprintf(stderr, L"the clipboard holds \"%ls\"\n", clipboard_text().c_str());
        return 1;
    }
    if (argc != 3) return 2;
    std::wstring seen;
    if (wait_for([&] { return foreground_is(argv[1], seen); }, std::wcstoul(argv[2], nullptr, 10))) return 0;
    std::fwprintf(stderr, L"the foreground window is \"%ls\"\n", seen.c_str());
    return 1;
}
