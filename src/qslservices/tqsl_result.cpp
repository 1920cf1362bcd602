/*
 * Builds the command line for a tqsl upload, picks the program to run, and turns a finished run
 * into a result and a text for the operator. The functions fit the order of a run: choose_tqsl()
 * names the program, tqsl_arguments() gives the words to start it with, read_tqsl_result() sorts
 * exit code and output into a TqslResult, and tqsl_summary() puts that into words. Nothing here
 * starts the program or keeps state between calls. The result's kind carries the decision:
 * marks_sent() is derived from it, and the summary picks its text by it.
 */
#include "qslservices/tqsl_result.h"

#include <charconv>

namespace qslservices {
namespace {

// Strips control bytes as well as blanks, so the '\r' of a "\r\n" ending goes too. The cast
// matters: with a signed char, bytes from 0x80 up would be negative, count as <= ' ', and UTF-8
// text would lose its ends.
std::string trim(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
    return std::string(s.substr(a, b - a));
}

// Reads both the exit code and the number in the status line, so the two can be compared as kinds.
TqslResult::Kind kind_of(int code) {
    switch (code) {
        case 0: return TqslResult::success;
        case 1: return TqslResult::cancelled;
        case 2: return TqslResult::rejected;
        case 3: return TqslResult::server_error;
        case 4:
        case 5: return TqslResult::tqsl_error;
        case 6: return TqslResult::unreadable;
        case 7: return TqslResult::unwritable;
        case 8: return TqslResult::nothing_to_do;
        case 9: return TqslResult::some_suppressed;
        case 10: return TqslResult::command_error;
        case 11: return TqslResult::no_connection;
        default: return TqslResult::unknown;
    }
}

std::string plural(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::vector<std::string> tqsl_arguments(const std::string& program, const std::string& location,
                                        const std::string& adif_file) {
    return {program, "-x", "-d", "-u", "-a", "compliant", "-l", location, adif_file};
}

std::string choose_tqsl(const std::string& configured, const std::string& from_env, const std::string& on_path,
                        bool windows) {
    // A configured path of blanks alone counts as not set. Only this value is trimmed; the other
    // two are returned as they came.
    if (!trim(configured).empty()) return trim(configured);
    if (!from_env.empty()) return from_env;
    if (!on_path.empty()) return on_path;
    if (windows) return "C:\\Program Files (x86)\\TrustedQSL\\tqsl.exe";
    return {};
}

TqslResult read_tqsl_result(int exit_code, std::string_view output) {
    TqslResult r;
    r.code = exit_code;
    std::string lines;
    size_t start = 0;
    int status_code = -1;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string_view::npos) end = output.size();
        std::string line = trim(output.substr(start, end - start));
        // After a last line without '\n' this lies one past the end, which the loop's < test takes
        // as finished: for "ab", end is 2 and start becomes 3.
        start = end + 1;
        if (line.empty()) continue;
        if (size_t at = line.find("Final Status:"); at != std::string::npos) {
            // 13 is the length of "Final Status:". The marker may stand anywhere in the line, and
            // a later such line replaces the text of an earlier one.
            r.final_status = trim(std::string_view(line).substr(at + 13));
            // The number in the trailing parentheses: "Success(0)".
            size_t open = r.final_status.rfind('('), close = r.final_status.rfind(')');
            // With "Success(0)" open is 7 and close is 9, so one character is read. Empty
            // parentheses fail close > open + 1.
            if (open != std::string::npos && close != std::string::npos && close > open + 1) {
                int v = -1;
                auto [p, ec] = std::from_chars(r.final_status.data() + open + 1, r.final_status.data() + close, v);
                // The number must fill the parentheses: "(9 left)" stops before close and leaves
                // status_code as it was.
                if (ec == std::errc() && p == r.final_status.data() + close) status_code = v;
            }
            continue;
        }
        if (!lines.empty()) lines += '\n';
        lines += line;
    }
    r.messages = lines;
    r.kind = kind_of(exit_code);
    // An exit code that disagrees with the status line is no success, whichever says so.
    if (status_code >= 0 && status_code != exit_code && r.kind != TqslResult::unknown) {
        TqslResult::Kind by_status = kind_of(status_code);
        if (r.marks_sent() || by_status == TqslResult::unknown) r.kind = TqslResult::unknown;
        else r.kind = by_status;
    }
    return r;
}

std::string tqsl_summary(const TqslResult& r, size_t contacts) {
    std::string what;
    switch (r.kind) {
        case TqslResult::success: what = "LoTW: " + plural(contacts, "contact", "contacts") + " uploaded"; break;
        case TqslResult::some_suppressed:
            what = "LoTW: uploaded; some of the " + plural(contacts, "contact", "contacts") +
                   " were left out as uploaded before";
            break;
        case TqslResult::nothing_to_do:
            what = "LoTW: nothing to upload; the contacts were uploaded before (or lie outside the certificate's dates)";
            break;
        case TqslResult::cancelled: what = "LoTW upload cancelled"; break;
        case TqslResult::rejected: what = "LoTW rejected the upload"; break;
        case TqslResult::server_error: what = "LoTW gave an unexpected reply (a server error)"; break;
        case TqslResult::tqsl_error: what = "TrustedQSL could not sign the contacts"; break;
        case TqslResult::unreadable: what = "TrustedQSL could not read the file of contacts"; break;
        case TqslResult::unwritable: what = "TrustedQSL could not write its output file"; break;
        case TqslResult::command_error:
            what = "TrustedQSL refused the command (is the station location right?)";
            break;
        case TqslResult::no_connection: what = "TrustedQSL could not connect to LoTW"; break;
        case TqslResult::unknown:
            // The raw code is shown because no kind describes it. The status text goes in here,
            // which is why the last step leaves it out for unknown.
            what = "TrustedQSL ended with code " + std::to_string(r.code) +
                   (r.final_status.empty() ? "" : " (" + r.final_status + ")");
            break;
    }
    if (!r.marks_sent()) what += "; nothing was marked as uploaded";
    if (!r.final_status.empty() && r.kind != TqslResult::unknown) what += ". tqsl: " + r.final_status;
    return what;
}

}  // namespace qslservices
