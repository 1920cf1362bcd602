// The one "same contact" rule against a table of pairs.
#include <gtest/gtest.h>

#include "contacts/same_contact.h"

TEST(SameContact, TableOfPairs) {
    struct Case {
        const char* what;
        ContactIdentity a, b;
        bool same;
    };
    const ContactIdentity base{"K1ABC", "20m", "FT8", "2026-03-14 12:00:00"};
    // The time window includes its ends: 120 seconds apart matches, 121 does not. Missing seconds
    // count as zero. The midnight pair is 90 seconds apart on different dates, so whole instants
    // have to be compared. If neither time is valid, equal texts match, even empty ones; a valid
    // time never matches an invalid one here.
    const Case cases[] = {
        {"identical", base, base, true},
        {"letter case and blanks aside", base, {" k1abc ", "20M", "ft8", "2026-03-14 12:00:00"}, true},
        {"minutes only against seconds", base, {"K1ABC", "20m", "FT8", "2026-03-14 12:00"}, true},
        {"two minutes later", base, {"K1ABC", "20m", "FT8", "2026-03-14 12:02:00"}, true},
        {"two minutes earlier", base, {"K1ABC", "20m", "FT8", "2026-03-14 11:58:00"}, true},
        {"a second past two minutes", base, {"K1ABC", "20m", "FT8", "2026-03-14 12:02:01"}, false},
        {"a second past two minutes before", base, {"K1ABC", "20m", "FT8", "2026-03-14 11:57:59"}, false},
        {"across midnight", {"K1ABC", "20m", "FT8", "2026-03-14 23:59:30"}, {"K1ABC", "20m", "FT8", "2026-03-15 00:01:00"}, true},
        {"other callsign", base, {"K1ABD", "20m", "FT8", "2026-03-14 12:00:00"}, false},
        {"portable callsign", base, {"K1ABC/P", "20m", "FT8", "2026-03-14 12:00:00"}, false},
        {"other band", base, {"K1ABC", "40m", "FT8", "2026-03-14 12:00:00"}, false},
        {"other mode", base, {"K1ABC", "20m", "FT4", "2026-03-14 12:00:00"}, false},
        {"no valid time, same text", {"K1ABC", "20m", "FT8", "sometime"}, {"K1ABC", "20m", "FT8", "sometime"}, true},
        {"no valid time, other text", {"K1ABC", "20m", "FT8", "sometime"}, {"K1ABC", "20m", "FT8", "later"}, false},
        {"no valid time against a valid one", {"K1ABC", "20m", "FT8", "2026-02-30 12:00"}, base, false},
        {"empty times", {"K1ABC", "20m", "FT8", ""}, {"K1ABC", "20m", "FT8", ""}, true},
    };
    // Both orders are checked because the rule must be symmetric. It is not transitive, though:
    // 11:58 and 12:02 each match 12:00 but lie four minutes apart, so grouping contacts by it
    // depends on which one is compared.
    for (const Case& c : cases) {
        EXPECT_EQ(same_contact(c.a, c.b), c.same) << c.what;
        EXPECT_EQ(same_contact(c.b, c.a), c.same) << c.what << " (the other way)";
    }
}
