/*
 * Runs write_export_file against real files in a temporary folder and checks both the content and
 * what else is left behind. It covers new and existing files, a symbolic link, and failures, which
 * must reach the caller as ExportFileError. The cases lean on POSIX permissions and on /dev/full.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "adif/export_file.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted before they are compared.
    std::sort(out.begin(), out.end());
    return out;
}

// An empty result means nothing was thrown; an exception of another type is not caught here and
// fails the test.
std::string error_of(const std::string& path, const std::string& content = "x") {
    try {
        write_export_file(path, content);
    } catch (const ExportFileError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(ExportFile, CreatesAndReplacesLeavingNoTemporaryFile) {
    TempDir dir;
    std::string p = (dir / "log.adi").string();
    write_export_file(p, "first");
    EXPECT_EQ(read_file(p), "first");
    ::chmod(p.c_str(), 0640);
    write_export_file(p, "second\r\n");
    EXPECT_EQ(read_file(p), "second\r\n");
    // The mode 0640 set before the second write must survive the replacement.
    EXPECT_EQ(fs::status(p).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"log.adi"});
}

TEST(ExportFile, FollowsALinkToReplaceItsTarget) {
    TempDir dir;
    fs::create_directory(dir / "real");
    write_file(dir / "real" / "log.csv", "old");
    fs::create_symlink(dir / "real" / "log.csv", dir / "link.csv");
    // The link must stay a link; renaming a new file onto link.csv itself would replace it.
    write_export_file((dir / "link.csv").string(), "new");
    EXPECT_TRUE(fs::is_symlink(dir / "link.csv"));
    EXPECT_EQ(read_file(dir / "real" / "log.csv"), "new");
}

TEST(ExportFile, FailuresNameThePathAndTheSystemError) {
    TempDir dir;
    write_file(dir / "plain", "");
    struct Case {
        std::string path;
        std::string want;
    } cases[] = {
        {(dir / "missing" / "log.adi").string(), ": No such file or directory"},
        {(dir / "plain" / "log.adi").string(), ": Not a directory"},
        {dir.str(), ": Is a directory"},
        {"/dev/full", ": No space left on device"},
    };
    // Writes to /dev/full fail with the expected error, so no disk has to be filled.
    for (const auto& c : cases) EXPECT_EQ(error_of(c.path), c.path + c.want);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"plain"});
}

TEST(ExportFile, RefusedFolderLeavesTheOldFileUntouched) {
    if (::geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind the superuser";
    TempDir dir;
    fs::create_directory(dir / "ro");
    write_file(dir / "ro" / "log.adi", "old");
    // Read and execute without write lets files be opened, but no entry can be created or renamed.
    fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    std::string p = (dir / "ro" / "log.adi").string();
    EXPECT_EQ(error_of(p), p + ": Permission denied");
    // Write permission returns so that the folder can be emptied when the test ends.
    fs::permissions(dir / "ro", fs::perms::owner_all);
    EXPECT_EQ(read_file(p), "old");
}
