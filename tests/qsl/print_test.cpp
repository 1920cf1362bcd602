/*
 * Runs printing::print_file under a PATH the test controls, so the outcome depends on which lp is
 * found there: none in an empty folder, or the shell script that fake_lp writes. A test prepares
 * its folder first, swaps PATH through an EnvGuard, then prints and checks the PrintResult. The
 * tests that use a script look at the arguments it received or at the message it wrote to standard
 * error, and they are skipped on Windows.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/print.h"
#include "support/temp_dir.h"

namespace {

// A stand-in `lp` in its own folder on PATH: it writes its arguments, one a line, to a file.
std::filesystem::path fake_lp(const TempDir& dir, const std::string& body) {
    auto bin = dir / "bin";
    std::filesystem::create_directories(bin);
    // The interpreter is named by its absolute path, so the script still starts when PATH holds
    // only this folder.
    write_file(bin / "lp", "#!/bin/sh\n" + body);
    // Without the execute permission the script could not be started as a command.
    std::filesystem::permissions(bin / "lp", std::filesystem::perms::owner_all);
    return bin;
}

}  // namespace

TEST(Print, WithoutAPrintHandlerTheHandOverFails) {
    TempDir dir;
    std::filesystem::create_directories(dir / "empty");
    EnvGuard path("PATH", (dir / "empty").string());
    printing::PrintResult r = printing::print_file((dir / "card.png").string());
    EXPECT_FALSE(r.ok);
#if defined(_WIN32)
    // The shell's print action on a file that does not exist: refused with the shell's code.
    EXPECT_EQ(r.error.rfind("The print action failed (code ", 0), 0u) << r.error;
#else
    EXPECT_EQ(r.error, "Windows printing is available in the packaged application.");
#endif
}

TEST(Print, LpGetsTheAbsolutePathAsOneArgument) {
#if defined(_WIN32)
    GTEST_SKIP() << "lp is the print handler of free desktops; Windows prints through the shell";
#endif
    TempDir dir;
    auto log = dir / "args.txt";
    // Looping over "$@" writes one line for each argument, so a path split at its blanks would
    // show up as several lines.
    auto bin = fake_lp(dir, "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log.string() + "'; done\n");
    EnvGuard path("PATH", bin.string());
    auto file = dir / "my cards; $(touch pwned) `x` 'q'.png";
    write_file(file, "png");
    printing::PrintResult r = printing::print_file(file.string());
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.handler, "lp");
    // A single line equal to the whole path shows that lp got one argument and no option beside
    // it.
    EXPECT_EQ(read_file(log), file.string() + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

TEST(Print, LpFailureCarriesItsMessage) {
#if defined(_WIN32)
    GTEST_SKIP() << "lp is the print handler of free desktops; Windows prints through the shell";
#endif
    TempDir dir;
    auto bin = fake_lp(dir, "echo 'lp: Error - No default destination.' >&2\nexit 1\n");
    EnvGuard path("PATH", bin.string());
    printing::PrintResult r = printing::print_file((dir / "card.png").string());
    EXPECT_FALSE(r.ok);
    // echo ends its message with a newline, which the reported error must not carry.
    EXPECT_EQ(r.error, "lp: Error - No default destination.");
}
