/*
 * Writes the contacts' ADIF to a file, runs tqsl on it and turns exit code and output into a
 * TqslResult. A missing program or an unwritable file returns before tqsl is run, with the reason
 * in messages. Paths travel as UTF-8 strings and become filesystem paths here.
 */
#include "qslservices/lotw_upload.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace qslservices {
namespace {

std::string utf8(const fs::path& p) {
    auto s = p.u8string();
    return std::string(s.begin(), s.end());
}

fs::path from_utf8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

}  // namespace

TqslResult upload_with_tqsl(const std::string& program, const std::string& location, const std::string& adif_text,
                            const std::string& work_dir, process::CancelSignal* cancel) {
    TqslResult failed;
    if (program.empty()) {
        failed.messages = "TrustedQSL (tqsl) was not found; install it or name the program in \"tqsl program\".";
        return failed;
    }
    std::error_code ec;
    fs::create_directories(from_utf8(work_dir), ec);
    const fs::path file = from_utf8(work_dir) / "lotw-upload.adi";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << adif_text;
        if (!out.flush()) {
            failed.messages = "cannot write " + utf8(file);
            return failed;
        }
    }
    // The inner block has closed the stream by now, so tqsl reads a complete file.
    auto run = process::run(tqsl_arguments(program, location, utf8(file)), {}, cancel);
    fs::remove(file, ec);
    fs::path signed_file = file;
    fs::remove(signed_file.replace_extension(".tq8"), ec);
    if (!run.started) {
        failed.messages = "TrustedQSL could not be started: " + run.error;
        return failed;
    }
    // The exit code of a cancelled run is not used: 1 stands in while the output is read, then the
    // kind is overwritten.
    if (run.cancelled) {
        TqslResult r = read_tqsl_result(1, run.output);
        r.kind = TqslResult::cancelled;
        return r;
    }
    return read_tqsl_result(run.exit_code, run.output);
}

}  // namespace qslservices
