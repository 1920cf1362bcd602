// Runs calls of the credential store in a process of its own, so a test can give it a session bus
// of its choosing (a process makes its bus connection once and keeps it).
//   credential_probe [--keyring PASSWORD] OP... with OP: store NAME SECRET | lookup NAME | forget NAME
// --keyring first starts gnome-keyring-daemon on the session bus with a login keyring unlocked by
// PASSWORD (its start-up ends when the daemon is ready). Prints one line per OP, after "probe:":
// "ok", "none" (nothing stored), "value:" and the secret, or "unavailable:" and the reason.
#include <cstdio>
#include <optional>
#include <string>

#include "platform/credentials.h"
#include "platform/process.h"

int main(int argc, char** argv) {
    int i = 1;
    if (i + 1 < argc && std::string(argv[i]) == "--keyring") {
        auto started = process::run({"gnome-keyring-daemon", "--unlock", "--components=secrets"}, argv[i + 1]);
        if (!started.started || started.exit_code != 0) {
            std::printf("keyring did not start: %s %s\n", started.error.c_str(), started.output.c_str());
            return 3;
        }
        i += 2;
    }
    while (i < argc) {
        const std::string op = argv[i];
        credentials::Outcome out;
        std::optional<std::string> value;
        if (op == "store" && i + 2 < argc) {
            out = credentials::store(argv[i + 1], argv[i + 2]);
            i += 3;
        } else if (op == "lookup" && i + 1 < argc) {
            value = credentials::lookup(argv[i + 1], out);
            i += 2;
        } else if (op == "forget" && i + 1 < argc) {
            out = credentials::forget(argv[i + 1]);
            i += 2;
        } else {
            return 2;
        }
        if (!out.ok)
            std::printf("probe:unavailable:%s\n", out.error.c_str());
        else if (op == "lookup" && value)
            std::printf("probe:value:%s\n", value->c_str());
        else
            std::printf(op == "lookup" ? "probe:none\n" : "probe:ok\n");
        std::fflush(stdout);
    }
    return 0;
}
