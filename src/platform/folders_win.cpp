/*
 * Lists a folder with the Win32 find calls, on a path first made absolute and given the
 * extended-length prefix. An error at the start or midway is reported in `ec` with an empty list,
 * never a partial one.
 */
#ifdef _WIN32
#include "platform/folders.h"

#include <windows.h>

namespace platform {

std::filesystem::path long_path_form(const std::filesystem::path& p) {
    if (!p.is_absolute()) return p;
    std::wstring s = p.native();
    for (wchar_t& c : s)
        if (c == L'/') c = L'\\';
    // Checked after the slashes are turned, so "//?/C:/x" also counts as prefixed.
    if (s.rfind(L"\\\\?\\", 0) == 0) return s;
    // The prefix turns off the system's clean-up of the path, so "." and ".." go first.
    s = std::filesystem::path(s).lexically_normal().native();
    // \\server\share becomes \\?\UNC\server\share, while C:\data becomes \\?\C:\data.
    if (s.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + s.substr(2);  // \\server\share\...
    return L"\\\\?\\" + s;
}

std::vector<FolderEntry> list_folder(const std::filesystem::path& folder, std::error_code& ec) {
    std::vector<FolderEntry> out;
    ec.clear();
    // Made absolute first, since long_path_form returns relative paths without the prefix.
    std::wstring pattern = long_path_form(std::filesystem::absolute(folder, ec)).native();
    if (ec) return out;
    if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) {
        ec.assign(static_cast<int>(GetLastError()), std::system_category());
        return out;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const DWORD a = found.dwFileAttributes;
        // Links and other reparse points don't count as regular files here, even when they lead to
        // one.
        out.push_back({name, !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT))});
    } while (FindNextFileW(h, &found));
    // Saved before FindClose, which may overwrite it.
    const DWORD last = GetLastError();
    FindClose(h);
    if (last != ERROR_NO_MORE_FILES) {
        ec.assign(static_cast<int>(last), std::system_category());
        out.clear();
    }
    return out;
}

}  // namespace platform
#endif
