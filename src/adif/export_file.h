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

// An export file written piece by piece: the pieces go, buffered, to a temporary file beside the
// target, and only commit() renames it to the final name, so the file appears under that name only
// when complete. Destroyed without commit() (a failure, a cancel), the temporary file is removed
// and an existing file of the final name stays as it was. A path that is no regular file (a
// device, a pipe) is written in place. Throws ExportFileError.
class ExportFileWriter {
public:
    explicit ExportFileWriter(const std::string& path);
    ~ExportFileWriter();
    ExportFileWriter(const ExportFileWriter&) = delete;
    ExportFileWriter& operator=(const ExportFileWriter&) = delete;

    void write(std::string_view data);
    void commit();

private:
    static constexpr size_t kFlushAt = 1u << 20;
    void flush();
    std::string path_, target_, tmp_, buffer_;
    int fd_ = -1;
    bool in_place_ = false, done_ = false;
};

// Creates or replaces `path` with `content`. An existing regular file keeps its permissions and
// stays untouched when writing fails; a symbolic link is followed and its target replaced. A path
// that names something other than a regular file (a device, a pipe) is written in place.
// Throws ExportFileError.
void write_export_file(const std::string& path, std::string_view content);
