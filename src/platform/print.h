// Hands a finished file to the desktop's printing: the shell's "print" action on Windows, the
// `lp` command elsewhere when it is installed. UI thread (it waits for `lp` to take the job).
// The path is passed as one argument to a spawned program, never through a shell.
#pragma once

#include <string>

namespace printing {

struct PrintResult {
    bool ok = false;
    std::string error;    // the failure's text when !ok
    std::string handler;  // who took the job when ok: "Windows print handler", "lp"
};

// The text of a failed hand-over where no print handler exists.
inline constexpr const char* NO_PRINT_HANDLER = "Windows printing is available in the packaged application.";

PrintResult print_file(const std::string& path);

}  // namespace printing
