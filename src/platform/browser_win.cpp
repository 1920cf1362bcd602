// The browser and the folder window through the shell's "open" action.
#include "platform/browser.h"

#include <filesystem>
#include <string>

#include <windows.h>
#include <shellapi.h>

namespace {

std::wstring wide(const std::string& utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring w(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, w.data(), n);
    return w;
}

bool shell_open(const std::string& target) {
    auto rc = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide(target).c_str(), nullptr, nullptr,
                                                      SW_SHOWNORMAL));
    return rc > 32;
}

}  // namespace

bool Browser::open(const std::string& url) {
    // Only web addresses; a file: address or a program name is never handed to the shell.
    if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) return false;
    return shell_open(url);
}

bool Browser::open_folder(const std::string& folder) {
    std::error_code ec;
    const std::filesystem::path p(std::u8string(folder.begin(), folder.end()));
    if (folder.empty() || !p.is_absolute() || !std::filesystem::is_directory(p, ec)) return false;
    return shell_open(folder);
}
