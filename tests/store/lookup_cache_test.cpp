// The callbook answers kept in the log file for seven days, on a real SQLite file.
#include <chrono>

#include <gtest/gtest.h>

#include "store/database.h"
#include "store/lookup_cache.h"
#include "support/temp_dir.h"

TEST(LookupCache, AnswersStayFreshForSevenDaysAndSurviveAReopen) {
    TempDir dir;
    const std::string path = (dir.path() / "logbook.db").string();
    using namespace std::chrono;
    const system_clock::time_point t0 = sys_days{year{2026} / 12 / 1};
    {
        Database db(path);
        LookupCache cache(db.connection());
        cache.put("QRZ.com", "G4ABC", "call=G4ABC\n", t0);
        EXPECT_EQ(cache.fresh("QRZ.com", "G4ABC", t0 + hours(1)), "call=G4ABC\n");
        EXPECT_FALSE(cache.fresh("HamQTH", "G4ABC", t0 + hours(1)));  // kept per callbook
    }
    Database db(path);
    LookupCache cache(db.connection());
    EXPECT_TRUE(cache.fresh("QRZ.com", "G4ABC", t0 + days(7) - seconds(1)));
    EXPECT_FALSE(cache.fresh("QRZ.com", "G4ABC", t0 + days(7)));
    EXPECT_FALSE(cache.fresh("QRZ.com", "G4ABC", t0 - hours(1)));  // a clock set back does not trust it
    cache.put("QRZ.com", "G4ABC", "call=G4ABC\nname=New\n", t0 + days(8));
    EXPECT_EQ(cache.fresh("QRZ.com", "G4ABC", t0 + days(8)), "call=G4ABC\nname=New\n");
    cache.forget("QRZ.com", "G4ABC");
    EXPECT_FALSE(cache.fresh("QRZ.com", "G4ABC", t0 + days(8)));
}
