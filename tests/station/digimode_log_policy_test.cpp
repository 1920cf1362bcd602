// Which digital-mode contacts are saved: the contact key and the hold-then-save rule.
#include <gtest/gtest.h>

#include "digimode_samples.h"
#include "station/digimode_log_policy.h"

using namespace digimode;
using namespace station_test;
using std::chrono::milliseconds;

TEST(DigimodeContactKey, SameContactSameKeyFromEitherMessage) {
    QsoLogged q = sample_qso();
    std::string key = contact_key(q);
    EXPECT_EQ(key, "K1ABC|20m|FT8|2024-05-01 12:34");
    // The ADIF copy of the same contact, as the programs write it.
    EXPECT_EQ(adif_contact_key("k1abc", "14.075234", "20m", "FT8", "", "20240501", "123400"), key);
    EXPECT_EQ(adif_contact_key("K1ABC", "", "20M", "FT8", "", "20240501", "1234"), key);
    // FT4 is MFSK with submode FT4 in ADIF, plain FT4 in QSO Logged.
    q.mode = "FT4";
    EXPECT_EQ(contact_key(q), adif_contact_key("K1ABC", "14.080", "", "MFSK", "FT4", "20240501", "123459"));

    struct Diff {
        const char* what;
        std::string key;
    };
    for (const Diff& d : std::vector<Diff>{
             {"other call", adif_contact_key("K1ABD", "14.074", "", "FT8", "", "20240501", "1234")},
             {"other band", adif_contact_key("K1ABC", "7.074", "", "FT8", "", "20240501", "1234")},
             {"other mode", adif_contact_key("K1ABC", "14.074", "", "FT4", "", "20240501", "1234")},
             {"other minute", adif_contact_key("K1ABC", "14.074", "", "FT8", "", "20240501", "1235")}})
        EXPECT_NE(d.key, key) << d.what;
    EXPECT_EQ(adif_contact_key("K1ABC", "14.074", "", "FT8", "", "2024-05-01", "1234"), "");
    EXPECT_EQ(adif_contact_key("", "14.074", "", "FT8", "", "20240501", "1234"), "");
    EXPECT_EQ(contact_key("K1ABC", "3400.1", "", "FT8", "", "2024-05-01 12:34"), "K1ABC|kHz3400100|FT8|2024-05-01 12:34");
}

TEST(DigimodeLogPolicy, QsoLoggedAloneIsSavedAfterTheHold) {
    LogPolicy p(milliseconds(100));
    auto t0 = LogPolicy::Clock::now();
    QsoLogged q = sample_qso();
    q.id = "JTDX";
    EXPECT_TRUE(p.on_qso_logged(q, t0));
    EXPECT_TRUE(p.take_due(t0 + milliseconds(99)).empty());
    EXPECT_EQ(p.next_due(), t0 + milliseconds(100));
    auto due = p.take_due(t0 + milliseconds(100));
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0], q);
    EXPECT_FALSE(p.next_due());
    // A resend later is a copy.
    EXPECT_FALSE(p.on_qso_logged(q, t0 + milliseconds(5000)));
    EXPECT_FALSE(p.sends_adif("JTDX"));
}

TEST(DigimodeLogPolicy, AdifCopyReplacesTheHeldQsoLogged) {
    LogPolicy p;
    auto t0 = LogPolicy::Clock::now();
    QsoLogged q = sample_qso();
    std::string key = adif_contact_key("K1ABC", "14.075234", "20m", "FT8", "", "20240501", "123400");
    EXPECT_TRUE(p.on_qso_logged(q, t0));
    EXPECT_TRUE(p.on_logged_adif("WSJT-X", key));  // save the ADIF record
    EXPECT_EQ(p.held(), 0u);
    EXPECT_TRUE(p.take_due(t0 + std::chrono::seconds(1)).empty());
    EXPECT_TRUE(p.sends_adif("WSJT-X"));
    // Both kinds sent again (a resend): nothing saved.
    EXPECT_FALSE(p.on_qso_logged(q, t0 + std::chrono::seconds(2)));
    EXPECT_FALSE(p.on_logged_adif("WSJT-X", key));

    // ADIF first, then QSO Logged: the second is a copy.
    QsoLogged r = sample_qso("W1AW", 40);
    EXPECT_TRUE(p.on_logged_adif("WSJT-X", contact_key(r)));
    EXPECT_FALSE(p.on_qso_logged(r, t0));
}

TEST(DigimodeLogPolicy, AdifWithAnUnmatchedKeyStillReplacesItsProgramsHeldMessage) {
    LogPolicy p;
    auto t0 = LogPolicy::Clock::now();
    QsoLogged mine = sample_qso("K1ABC");
    QsoLogged other = sample_qso("K2XYZ");
    other.id = "JS8Call";
    p.on_qso_logged(mine, t0);
    p.on_qso_logged(other, t0);
    EXPECT_TRUE(p.on_logged_adif("WSJT-X", "K1ABC|20m|FT8|2024-05-01 12:33"));
    auto due = p.take_due(t0 + std::chrono::seconds(1));
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].id, "JS8Call");
    // A resent ADIF does not cancel a new held message of the same program.
    p.on_qso_logged(sample_qso("K3NEW"), t0);
    EXPECT_FALSE(p.on_logged_adif("WSJT-X", "K1ABC|20m|FT8|2024-05-01 12:33"));
    EXPECT_EQ(p.held(), 1u);
}

TEST(DigimodeLogPolicy, RemembersABoundedNumberOfKeys) {
    LogPolicy p(milliseconds(0), 3);
    for (int i = 0; i < 4; ++i) {
        p.on_logged_adif("X", "K" + std::to_string(i));
        p.stored("K" + std::to_string(i));
    }
    EXPECT_TRUE(p.on_logged_adif("X", "K0"));  // forgotten, the oldest of four
    EXPECT_FALSE(p.on_logged_adif("X", "K3"));
}

// A contact handed out for saving is only remembered once its commit is done: while queued a
// resend is dropped (the queue stores it), once given up a resend is saved, once stored not.
TEST(DigimodeLogPolicy, RemembersAContactAsSavedOnlyAfterItsCommit) {
    LogPolicy p(milliseconds(0));
    auto t0 = LogPolicy::Clock::now();
    const std::string key = contact_key(sample_qso());
    ASSERT_TRUE(p.on_logged_adif("WSJT-X", key));
    EXPECT_EQ(p.queued_count(), 1u);
    EXPECT_FALSE(p.on_logged_adif("WSJT-X", key));
    EXPECT_FALSE(p.on_qso_logged(sample_qso(), t0));
    p.given_up(key);
    EXPECT_EQ(p.queued_count(), 0u);
    EXPECT_TRUE(p.on_logged_adif("WSJT-X", key));
    p.stored(key);
    EXPECT_EQ(p.queued_count(), 0u);
    EXPECT_FALSE(p.on_logged_adif("WSJT-X", key));
    // A QSO Logged alone, taken after its hold: queued until stored.
    QsoLogged q = sample_qso("W1AW", 40);
    q.id = "JTDX";
    ASSERT_TRUE(p.on_qso_logged(q, t0));
    ASSERT_EQ(p.take_due(t0).size(), 1u);
    EXPECT_FALSE(p.on_qso_logged(q, t0));
    p.given_up(contact_key(q));
    EXPECT_TRUE(p.on_qso_logged(q, t0));
    // The journal's contacts read at start count as queued.
    p.queued("K9JRN|20m|FT8|2024-05-01 12:00");
    EXPECT_FALSE(p.on_logged_adif("WSJT-X", "K9JRN|20m|FT8|2024-05-01 12:00"));
}
