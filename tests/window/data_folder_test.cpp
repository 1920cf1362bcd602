// Where the log lives, when the path is the trouble, on Linux and under Wine alike: a data folder
// that cannot be made (a file stands where a folder of the profile should be, as a read-only or
// broken profile gives) ends start-up with the path and the system's reason, writing nothing; a
// data folder and an export path longer than the 260 characters of old Windows paths work, the
// log opened, saved to, exported and found again there, and nothing written beside them.
#include "support/app_fixture.h"

#include <filesystem>

#include "app/startup_recovery.h"
#include "store/backup.h"

namespace fs = std::filesystem;

namespace {

// A folder below `root` whose own path is longer than `length` characters, in parts a file
// system takes (each under 255).
fs::path long_folder(const fs::path& root, size_t length) {
    fs::path p = root;
    for (int i = 0; p.string().size() <= length; ++i) p /= "part-" + std::to_string(i) + "-" + std::string(40, 'x');
    return p;
}

#define WAIT_FOR_EXPORT() ASSERT_TRUE(ip().pump_until([&] { return !app->log().exporting(); }, 20000))

}  // namespace

TEST_F(AppTest, ADataFolderThatCannotBeMadeEndsStartUpWithItsPathAndWritesNothing) {
    write_file(home / "profile", "a file where a folder of the profile should be");
    EnvGuard blocked("LOCALAPPDATA", (home / "profile").string());
    const DataPaths paths = DataPaths::from_environment();
    FakeDialogs ask;
    InstanceLock lock;
    StartupResult r;
    try {  // as the program's own start does
        r = open_logbook({ask, paths, [&] { return instant; },
                          [&] {
                              start();
                              return std::move(app);
                          }},
                         lock);
    } catch (const std::exception& e) {
        r = {StartupEnd::Failed, nullptr, e.what()};
    }
    EXPECT_EQ(r.end, StartupEnd::Failed);
    EXPECT_EQ(r.app, nullptr);
    const std::string said = "Cannot open the log database " + paths.DB_PATH + ": cannot create the data folder " +
                             fs::path(paths.DB_PATH).parent_path().string() + ": ";
    EXPECT_EQ(r.failure.substr(0, said.size()), said) << r.failure;
    EXPECT_GT(r.failure.size(), said.size()) << "the system's reason is missing";
    EXPECT_TRUE(ask.shown.empty());  // the program's start shows the failure once, in its own box
    EXPECT_FALSE(lock.held());
    EXPECT_EQ(listing(home.path()), std::vector<std::string>{"profile"});
    EXPECT_EQ(read_file(home / "profile"), "a file where a folder of the profile should be");
}

TEST_F(AppTest, ADataFolderAndAnExportPathLongerThan260CharactersWork) {
    const fs::path profile = long_folder(home.path(), 270);
    fs::create_directories(profile);
    EnvGuard deep("LOCALAPPDATA", profile.string());
    ASSERT_GT(DataPaths::from_environment().DB_PATH.size(), 260u);

    start();
    set_field("callsign", "W1AW");
    set_field("frequency", "14.074");
    app->log().save_qso();
    ASSERT_EQ(listed_count(), 1u) << app->status().text();
    const fs::path exported = long_folder(profile, 300) / "log.adi";
    fs::create_directories(exported.parent_path());
    ASSERT_GT(exported.string().size(), 300u);
    dialogs->file_answers.push_back(exported.string());
    app->log().export_adif();
    WAIT_FOR_EXPORT();
    EXPECT_EQ(var("::lb::status"), "ADIF export complete");
    const std::string text = read_file(exported);
    EXPECT_NE(text.find("<CALL:4>W1AW"), std::string::npos) << text;
    EXPECT_NE(text.find("<FREQ:6>14.074"), std::string::npos) << text;
    stop();

    start();  // found again at the same place, and the day's backup found in its folder
    EXPECT_EQ(listed_count(), 1u);
    EXPECT_TRUE(fs::exists(DataPaths::from_environment().DB_PATH));
    stop();
    const fs::path data = DataPaths::from_environment().APP_DIR;
    EXPECT_TRUE(backup::backed_up_today(data, instant)) << "each start would copy the log again";
    const auto newest = backup::newest_backup(data);
    ASSERT_TRUE(newest.has_value());
    EXPECT_EQ(newest->parent_path(), data / "backups");
    EXPECT_EQ(newest->filename().string(), "logbook-20260314-150926.db");
    EXPECT_EQ(backup::check_file(*newest), "ok");
    // Nothing beside the profile: the folders on its way hold only the next one (the C++ library
    // of Windows lists no folder whose path is longer than 260 characters, so only those).
    for (fs::path at = home.path(); at.string().size() <= 260 && at != profile;) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(at)) names.push_back(e.path().filename().string());
        ASSERT_EQ(names.size(), 1u) << at.string();
        at /= names[0];
        EXPECT_EQ(profile.string().rfind(at.string(), 0), 0u) << at.string();
    }
}
