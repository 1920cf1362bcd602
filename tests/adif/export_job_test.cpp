// The exports as their worker runs them: page by page from the log's own connection, the same
// bytes as the whole-log documents, no lock held between pages, the final name only when complete.
#include <gtest/gtest.h>

#include <filesystem>

#include <sqlite3.h>

#include "adif/adif.h"
#include "adif/csv_export.h"
#include "adif/export_job.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// 4,500 contacts (more than two pages), many sharing a minute, in an order unlike their times.
void fill(Database& db) {
    sqlite3_exec(db.conn(), "BEGIN", nullptr, nullptr, nullptr);  // one commit: a quick fixture
    for (int i = 0; i < 4500; ++i) {
        Contact c;
        const int minute = (i * 7919) % 1500;
        char utc[32];
        std::snprintf(utc, sizeof utc, "2024-05-%02d %02d:%02d", 1 + minute / 1440, minute % 1440 / 60, minute % 60);
        c.qso_utc = utc;
        c.callsign = "K" + std::to_string(i) + "AB";
        c.mode = i % 3 ? "FT8" : "=1+1";
        c.band = "20m";
        c.notes = i % 5 ? "" : "a, \"b\"";
        db.add(c);
    }
    sqlite3_exec(db.conn(), "COMMIT", nullptr, nullptr, nullptr);
}

}  // namespace

TEST(ExportJob, PagesGiveTheSameBytesAsTheWholeLogDocuments) {
    TempDir dir;
    const std::string db_path = (dir / "log.db").string();
    Database db(db_path);
    fill(db);
    const std::atomic<bool> no(false);
    std::vector<adif::ExportProgress> seen;
    const auto adif_out = adif::run_adif_export(db_path, (dir / "log.adi").string(), "Halvoran Amateur Radio Logbook", no,
                                                [&](const adif::ExportProgress& p) { seen.push_back(p); });
    EXPECT_EQ(adif_out.contacts, 4500u);
    EXPECT_EQ(adif_out.report.without_mode, 1500u);  // "=1+1" is no ADIF mode
    EXPECT_EQ(read_file(dir / "log.adi"), adif::document(db.rows(), adif::kLineEnd, "Halvoran Amateur Radio Logbook"));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].done, 2000u);
    EXPECT_EQ(seen[0].total, 4500u);
    EXPECT_EQ(seen[2].done, 4500u);

    const auto csv_out = adif::run_csv_export(db_path, (dir / "log.csv").string(), no);
    EXPECT_EQ(csv_out.contacts, 4500u);
    EXPECT_EQ(read_file(dir / "log.csv"), csv_export::document(db.rows()));
    EXPECT_NE(read_file(dir / "log.csv").find(",'=1+1,"), std::string::npos);

    // An empty log: the header alone, as the documents write it.
    TempDir empty;
    const std::string empty_db = (empty / "log.db").string();
    { Database create(empty_db); }
    adif::run_csv_export(empty_db, (empty / "e.csv").string(), no);
    EXPECT_EQ(read_file(empty / "e.csv"), csv_export::document({}));
    adif::run_adif_export(empty_db, (empty / "e.adi").string(), "P", no);
    EXPECT_EQ(read_file(empty / "e.adi"), adif::document({}, adif::kLineEnd, "P"));

    EXPECT_EQ(adif::export_progress_text({120000, 200000}), "Exporting 120,000 of 200,000 contacts\u2026");
}

TEST(ExportJob, NoLockIsHeldBetweenPagesAndRowsSavedMeanwhileAreWritten) {
    TempDir dir;
    const std::string db_path = (dir / "log.db").string();
    {
        Database db(db_path);
        fill(db);
    }
    // Another connection that never waits: a write between two pages must go through at once.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db_path.c_str(), &other), SQLITE_OK);
    sqlite3_busy_timeout(other, 0);
    const std::atomic<bool> no(false);
    int writes = 0;
    const auto o = adif::run_adif_export(db_path, (dir / "log.adi").string(), "P", no, [&](const adif::ExportProgress& p) {
        if (p.done != 2000) return;
        const int rc = sqlite3_exec(other,
                                    "INSERT INTO qsos (qso_utc, callsign, band, mode) VALUES"
                                    " ('2024-06-01 00:00', 'N0LATE', '20m', 'CW')",
                                    nullptr, nullptr, nullptr);
        EXPECT_EQ(rc, SQLITE_OK) << sqlite3_errmsg(other);
        ++writes;
    });
    sqlite3_close(other);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(o.contacts, 4501u);  // saved after the read position: in the file, last
    const std::string text = read_file(dir / "log.adi");
    EXPECT_NE(text.find("<CALL:6>N0LATE<BAND:3>20m<MODE:2>CW<EOR>" + std::string(adif::kLineEnd)),
              std::string::npos);
    EXPECT_EQ(text.size() - text.rfind("N0LATE"), std::string("N0LATE<BAND:3>20m<MODE:2>CW<EOR>").size() +
                                                      adif::kLineEnd.size());
}

TEST(ExportJob, FinalNameAppearsOnlyWhenComplete) {
    TempDir dir;
    const std::string db_path = (dir / "log.db").string();
    {
        Database db(db_path);
        fill(db);
    }
    write_file(dir / "old.adi", "the previous export");
    std::atomic<bool> cancel(false);
    bool partial_seen = false;
    const auto o = adif::run_adif_export(db_path, (dir / "old.adi").string(), "P", cancel, [&](const adif::ExportProgress&) {
        // Half way: the old file is as it was, the new text grows under a temporary name.
        EXPECT_EQ(read_file(dir / "old.adi"), "the previous export");
        partial_seen = listing(dir.path()).size() == 3;  // log.db, old.adi, the temporary file
        cancel = true;
    });
    EXPECT_TRUE(partial_seen);
    EXPECT_TRUE(o.cancelled);
    EXPECT_EQ(read_file(dir / "old.adi"), "the previous export");
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"log.db", "old.adi"}));

    cancel = false;
    adif::run_csv_export(db_path, (dir / "new.csv").string(), cancel, [&](const adif::ExportProgress& p) {
        EXPECT_TRUE(p.done == 4500 || !fs::exists(dir / "new.csv")) << p.done;
    });
    EXPECT_TRUE(fs::exists(dir / "new.csv"));
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"log.db", "new.csv", "old.adi"}));
}
