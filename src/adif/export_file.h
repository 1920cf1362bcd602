// Writes an export file whole or not at all: the text goes to a temporary file beside the
// target, which is renamed over it only when every byte is on disk. Any thread; no Tk.
// It exists so a full disk or a refused folder never leaves a truncated export looking complete.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// what(): "{path}: {the system's error text}".
class ExportFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Creates or replaces `path` with `content`. An existing regular file keeps its permissions and
// stays untouched when writing fails; a symbolic link is followed and its target replaced. A path
// that names something other than a regular file (a device, a pipe) is written in place.
// Throws ExportFileError.
void write_export_file(const std::string& path, std::string_view content);
