// The credential store against a real Secret Service: gnome-keyring-daemon on a session bus of
// the test's own (dbus-run-session), and with no bus at all. Each case runs the store in a child
// process (credential_probe), since a process keeps the first bus it connected to.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/temp_dir.h"

namespace {

// Runs the probe with HOME and the runtime folder in a fresh temp folder, so the keyring files
// and sockets are the test's own.
// with_bus false: an address whose socket is not there; no_address: no address at all and no bus
// socket in the runtime folder (GLib would otherwise start dbus-launch itself).
std::string probe(const std::vector<std::string>& args, bool with_bus, bool no_address = false) {
    TempDir home;
    EnvGuard h("HOME", home.path().string());
    EnvGuard x("XDG_RUNTIME_DIR", home.path().string());
    EnvGuard d("XDG_DATA_HOME", (home.path() / "data").string());
    std::vector<std::string> argv;
    std::optional<EnvGuard> no_bus;
    if (with_bus)
        argv = {"dbus-run-session", "--", CREDENTIAL_PROBE_PATH, "--keyring", "test keyring pw"};
    else {
        if (no_address)
            no_bus.emplace("DBUS_SESSION_BUS_ADDRESS", nullptr);
        else
            no_bus.emplace("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home.path() / "no-bus").string());
        argv = {CREDENTIAL_PROBE_PATH};
    }
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = process::run(argv);
    EXPECT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.exit_code, 0) << r.output;
    // dbus-run-session and the daemon write to the same output; keep the probe's lines.
    std::string lines;
    size_t start = 0;
    while (start < r.output.size()) {
        size_t end = r.output.find('\n', start);
        if (end == std::string::npos) end = r.output.size();
        std::string line = r.output.substr(start, end - start);
        if (size_t at = line.find("probe:"); at != std::string::npos) lines += line.substr(at + 6) + "\n";
        start = end + 1;
    }
    return lines;
}

}  // namespace

TEST(CredentialStore, SecretServiceKeepsReplacesAndForgetsSecrets) {
    const std::string hostile = "p@ss w\"rd' $(rm) {x} [y] \\ ünï ✓";
    EXPECT_EQ(probe({"lookup", "LoTW password",                        //
                     "store", "LoTW password", hostile,                //
                     "store", "QRZ Logbook API key", "ABCD-1234",      //
                     "lookup", "LoTW password",                        //
                     "store", "LoTW password", "second",               //
                     "lookup", "LoTW password",                        //
                     "forget", "LoTW password",                        //
                     "lookup", "LoTW password",                        //
                     "lookup", "QRZ Logbook API key",                  //
                     "forget", "never stored"},
                    true),
              "none\nok\nok\nvalue:" + hostile + "\nok\nvalue:second\nok\nnone\nvalue:ABCD-1234\nok\n");
}

TEST(CredentialStore, NoSessionBusSaysSoForEveryCall) {
    for (bool no_address : {false, true}) {
        std::string out = probe({"store", "LoTW password", "x", "lookup", "LoTW password", "forget", "LoTW password"},
                                false, no_address);
        size_t count = 0;
        for (size_t p = out.find("unavailable:no credential store answered"); p != std::string::npos;
             p = out.find("unavailable:no credential store answered", p + 1))
            ++count;
        EXPECT_EQ(count, 3u) << out;
        EXPECT_EQ(out.find("x\n"), std::string::npos) << "the secret never appears in a message";
        if (no_address) {
            EXPECT_NE(out.find("(no session bus)"), std::string::npos) << out;
        }
    }
}
