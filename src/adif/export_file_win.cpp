// write_export_file on Windows: the content goes to a temporary file beside the target, is
// flushed to the disk, then replaces the target in one MoveFileEx, so a failed export never
// leaves half a file. Paths are UTF-8 and opened by their wide-character names.
#include "adif/export_file.h"

#include <atomic>
#include <filesystem>
#include <string>

#include <windows.h>

namespace fs = std::filesystem;

namespace {

std::string system_text(DWORD code) {
    char buf[512] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                             MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), buf, sizeof buf, nullptr);
    while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r' || buf[n - 1] == ' ' || buf[n - 1] == '.')) buf[--n] = 0;
    return n ? std::string(buf) : "error " + std::to_string(code);
}

[[noreturn]] void fail(const std::string& path, DWORD code) { throw ExportFileError(path + ": " + system_text(code)); }

}  // namespace

void write_export_file(const std::string& path, std::string_view content) {
    const fs::path target(std::u8string(path.begin(), path.end()));
    std::error_code ec;
    if (fs::is_directory(target, ec)) fail(path, ERROR_DIRECTORY);
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";

    static std::atomic<unsigned> counter{0};
    fs::path tmp;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        tmp = dir / (L"." + target.filename().wstring() + L".partial-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                     std::to_wstring(counter++));
        h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) fail(path, GetLastError());
    }
    if (h == INVALID_HANDLE_VALUE) fail(path, ERROR_FILE_EXISTS);

    DWORD err = 0;
    while (!content.empty() && !err) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(content.size(), 1u << 30)), written = 0;
        if (!WriteFile(h, content.data(), chunk, &written, nullptr)) err = GetLastError();
        content.remove_prefix(written);
    }
    if (!err && !FlushFileBuffers(h)) err = GetLastError();
    CloseHandle(h);
    if (!err && !MoveFileExW(tmp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        err = GetLastError();
    if (err) {
        DeleteFileW(tmp.c_str());
        fail(path, err);
    }
}
