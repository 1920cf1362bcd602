// The "same contact" rule: one callsign, band and mode within two minutes.
#include <gtest/gtest.h>

#include "contacts/same_contact.h"

TEST(SameContact, OneCallBandAndModeWithinTwoMinutes) {
    const ContactKey logged{"K1ABC", "20m", "CW", "2026-03-14 15:08"};
    struct Case {
        ContactKey fresh;
        std::optional<int64_t> seconds;
    } cases[] = {
        {{"K1ABC", "20m", "CW", "2026-03-14 15:09"}, 60},
        {{"k1abc", "20M", "cw", "2026-03-14 15:10:00"}, 120},
        {{"K1ABC", "20m", "CW", "2026-03-14 15:06"}, -120},
        {{"K1ABC", "20m", "CW", "2026-03-14 15:10:01"}, std::nullopt},
        {{"K1ABC", "40m", "CW", "2026-03-14 15:09"}, std::nullopt},
        {{"K1ABC", "20m", "SSB", "2026-03-14 15:09"}, std::nullopt},
        {{"K1ABC/P", "20m", "CW", "2026-03-14 15:09"}, std::nullopt},
        {{"K1ABC", "20m", "CW", "not a time"}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(same_contact_seconds(c.fresh, logged), c.seconds) << c.fresh.qso_utc;
    EXPECT_EQ(same_contact_question("K1ABC", "20m", "CW", 90), "K1ABC was logged on 20m CW 1 min ago. Save it again?");
}
