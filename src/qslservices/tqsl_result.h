// TrustedQSL's batch upload: the argument list of `tqsl`, where the program is found, and what its
// exit code and its "Final Status" line say. Pure, any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qslservices {

// tqsl -x -d -u -a compliant -l LOCATION FILE: each a word of its own, never parsed again.
std::vector<std::string> tqsl_arguments(const std::string& program, const std::string& location,
                                        const std::string& adif_file);

// The program to run: `configured` when not empty, else `from_env` (HALVORAN_TQSL) when not empty,
// else the one on PATH (`on_path`), else on Windows the default installation path. "" when none.
std::string choose_tqsl(const std::string& configured, const std::string& from_env, const std::string& on_path,
                        bool windows);

struct TqslResult {
    enum Kind {
        success,         // 0: every contact taken
        cancelled,       // 1
        rejected,        // 2: LoTW refused the upload
        server_error,    // 3: an unexpected reply of LoTW
        tqsl_error,      // 4, 5: TrustedQSL's own error (a certificate, the input file missing)
        unreadable,      // 6: the input could not be read
        unwritable,      // 7: the output could not be written
        nothing_to_do,   // 8: no contacts to sign (all uploaded before, or outside the certificate)
        some_suppressed, // 9: uploaded, some contacts left out as uploaded before
        command_error,   // 10: a bad argument, an unknown station location
        no_connection,   // 11
        unknown,         // another code, or the program did not run to its end
    } kind = unknown;
    int code = -1;
    std::string final_status;  // the text of the last "Final Status:" line, "" when none
    std::string messages;      // tqsl's lines, as it wrote them (trimmed)
    // Whether the contacts sent are now on LoTW (0 and 9, and 8: all were there already).
    bool marks_sent() const { return kind == success || kind == some_suppressed || kind == nothing_to_do; }
};

// exit_code: the program's exit status; output: its standard output and error.
TqslResult read_tqsl_result(int exit_code, std::string_view output);

// The box's text: "LoTW: upload complete", "LoTW rejected the upload: ...", and so on, with
// tqsl's own message.
std::string tqsl_summary(const TqslResult& r, size_t contacts);

}  // namespace qslservices
