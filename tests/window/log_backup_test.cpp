// The log's backups in the real window: the copy once a day at start-up, the About tab's
// "Backups…" button, and starting from the newest backup when the log file is damaged.
#include "support/app_fixture.h"

#include <filesystem>

#include "app/startup_recovery.h"
#include "store/backup.h"

namespace fs = std::filesystem;

namespace {

// Stands in for the real browser: it notes each folder it is asked to open and returns the fixed
// answer. The opened vector stays the test's own, so it must outlive every browser that points to
// it.
struct FolderBrowser : Browser {
    bool answer;
    std::vector<std::string>* opened;
    FolderBrowser(bool a, std::vector<std::string>* o) : answer(a), opened(o) {}
    bool open_folder(const std::string& folder) override {
        opened->push_back(folder);
        return answer;
    }
};

// The error_code form gives an empty list when the folder cannot be opened, instead of throwing.
// Directory order is unspecified, so the names are sorted to let tests compare whole lists.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; ++it) out.push_back(it->path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST_F(AppTest, StartUpBacksTheLogUpOnceADay) {
    start();  // 2026-03-14 15:09:26 UTC
    const fs::path folder = fs::path(data_dir()) / "backups";
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"logbook-20260314-150926.db"});
    stop();
    instant += std::chrono::hours(5);  // the same UTC day
    start();
    EXPECT_EQ(names_in(folder).size(), 1u);
    stop();
    // 15:09:26 plus 5 hours and then 24 is 20:09:26 on the next day, hence 200926 in the second
    // name. The first copy stays beside it.
    instant += std::chrono::hours(24);
    start();
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"logbook-20260314-150926.db", "logbook-20260315-200926.db"}));
}

TEST_F(AppTest, BackupsButtonOpensTheFolderOrNamesIt) {
    std::vector<std::string> opened;
    // True goes first, so the check for no info box cannot meet one left by the false round.
    for (bool started : {true, false}) {
        browser = std::make_unique<FolderBrowser>(started, &opened);
        start();
        show_page(app->pages().about_tab);
        const std::string button = app->pages().about_tab + ".page.backups";
        EXPECT_EQ(ip().str({button, "cget", "-text"}), "Backups\u2026");
        ip().call({button, "invoke"});
        const std::string folder = (fs::path(data_dir()) / "backups").string();
        ASSERT_FALSE(opened.empty());
        EXPECT_EQ(opened.back(), folder);
        const ShownDialog* box = dialogs->last("info");
        if (started) {
            EXPECT_EQ(box, nullptr);
        } else {
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->title, "Backups");
            EXPECT_EQ(box->message, "Open this folder in your file manager:\n\n" + folder);
        }
        stop();
    }
}

TEST_F(AppTest, ADamagedLogStartsFromTheNewestBackupAndIsKeptAside) {
    start();
    Contact c;
    c.qso_utc = "2024-05-01 14:32";
    c.callsign = "K1SAFE";
    app->db().add(c);
    // Stamped 15:10:26, one minute after the start-up copy, which was made before K1SAFE was
    // added. Only this newer copy holds the contact, so the row found at the end proves which
    // backup was used.
    backup::backup_log(app->db().conn(), data_dir(), instant + std::chrono::minutes(1));
    const std::string db_path = app->paths().DB_PATH;
    stop();
    // An SQLite file begins with a fixed header text; 4096 letters G lack it, so SQLite does not
    // accept the file as a database.
    const std::string garbage(4096, 'G');
    write_file(db_path, garbage);

    // The window cannot open the damaged file.
    EXPECT_THROW(start(), StoreError);
    // No answer is queued here, and the offer comes back refused: the question was shown once, and
    // the damaged file is left byte for byte as it was.
    FakeDialogs no;
    EXPECT_FALSE(offer_backup_restore(no, "T", "damaged", data_dir(), db_path, instant));
    ASSERT_EQ(no.shown.size(), 1u);
    EXPECT_EQ(no.shown[0].kind, "yes_no");
    EXPECT_NE(no.shown[0].message.find("logbook-20260314-151026.db"), std::string::npos) << no.shown[0].message;
    EXPECT_EQ(read_file(db_path), garbage);

    FakeDialogs yes;
    yes.yes_no_answers.push_back(true);
    ASSERT_TRUE(offer_backup_restore(yes, "T", "damaged", data_dir(), db_path, instant));
    // The file set aside carries the time passed in, 15:09:26, not the time of the backup that
    // replaces it.
    EXPECT_EQ(read_file(fs::path(data_dir()) / "logbook-damaged-20260314-150926.db"), garbage);
    start();
    auto rows = app->db().rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].str("callsign"), "K1SAFE");
}

TEST_F(AppTest, NoBackupMeansNothingIsOffered) {
    FakeDialogs d;
    // start() is not called in this test, so no start-up copy exists under home.
    EXPECT_FALSE(backup_available(home.str()));
    EXPECT_FALSE(offer_backup_restore(d, "T", "damaged", home.str(), (home / "logbook.db").string(), instant));
    EXPECT_TRUE(d.shown.empty());
}
