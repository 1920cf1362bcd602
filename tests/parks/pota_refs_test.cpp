// Park reference fields: splitting and storing, the shape check, appending from the selector.
#include <gtest/gtest.h>

#include "contacts/pota_refs.h"

using namespace parks;

// Each row checks one field as a list, as joined text, and with that text fed back in. Commas
// alone separate: "US-1234,,\t, US-5678 ," gives five pieces, and the three that are blank after
// trimming are dropped. Repeats are found after upper-casing, so "us-1234" and "Us-1234" merge
// into one.
TEST(PotaRefs, FieldsSplitIntoStoredText) {
    struct Case {
        std::string field;
        std::vector<std::string> refs;
        std::string stored;
    } cases[] = {
        {"us-1234, US-5678", {"US-1234", "US-5678"}, "US-1234,US-5678"},
        {"  US-1234  ", {"US-1234"}, "US-1234"},
        {"US-1234,,\t, US-5678 ,", {"US-1234", "US-5678"}, "US-1234,US-5678"},
        {"", {}, ""},
        {" , ,", {}, ""},
        {"us-1234,US-1234, Us-1234", {"US-1234"}, "US-1234"},  // one park once
        {"ve-12345,k-0001,9a-0042", {"VE-12345", "K-0001", "9A-0042"}, "VE-12345,K-0001,9A-0042"},
        {"US 1234", {"US 1234"}, "US 1234"},  // inner blanks are the reference's own; the shape check refuses it
        {"us-1234;us-5678", {"US-1234;US-5678"}, "US-1234;US-5678"},
        {"caf\xC3\xA9-1234", {"CAF\xC3\xA9-1234"}, "CAF\xC3\xA9-1234"},  // only ASCII letters change case
    };
    for (const auto& c : cases) {
        EXPECT_EQ(split_refs(c.field), c.refs) << c.field;
        EXPECT_EQ(normalize_refs(c.field), c.stored) << c.field;
        // Normalising twice must equal normalising once, or saving an untouched field again would
        // change it.
        EXPECT_EQ(normalize_refs(c.stored), c.stored) << "stored text is its own normal form: " << c.stored;
    }
}

TEST(PotaRefs, ShapeIsOneToFourLettersOrDigitsDashFourOrFiveDigits) {
    for (const char* good : {"US-1234", "US-12345", "K-0001", "9A-0042", "ABCD-0001", "3D2-1234", "us-1234"})
        EXPECT_TRUE(is_park_ref(good)) << good;
    // The explicit length of 8 keeps the trailing NUL. Built from the bare literal, the string
    // would stop there and be the valid US-1234.
    const std::string nul_inside("US-1234\0", 8);
    // Near misses on each part of the shape, then path, script and SQL text, then non-ASCII
    // look-alikes. The literal is split before "234" because a hex escape would otherwise swallow
    // those digits.
    for (std::string bad : {"", "US", "US-", "-1234", "US-123", "US-123456", "ABCDE-1234", "US1234", "US--1234",
                            "US-12A4", "U S-1234", "US-1234-5", "US-1234,", "US/1234", "../US-1234",
                            "US-1234/..", "..", "US-1234\\x", "US-1234]; exec ls", "'; DROP TABLE qsos;--",
                            "[exec rm -rf /]", "$env(HOME)", "US-\xEF\xBC\x91""234", "\xC3\x89U-1234"})
        EXPECT_FALSE(is_park_ref(bad)) << bad;
    EXPECT_FALSE(is_park_ref(nul_inside));
    EXPECT_FALSE(is_park_ref(std::string("US\0-1234", 8)));
}

// nullopt means nothing blocks the save. A blank field passes because it splits into no references
// at all.
TEST(PotaRefs, FirstUnrecognisedReferenceStopsTheSave) {
    EXPECT_EQ(first_unrecognised_ref("us-1234, US-5678"), std::nullopt);
    EXPECT_EQ(first_unrecognised_ref(""), std::nullopt);
    EXPECT_EQ(first_unrecognised_ref(" , "), std::nullopt);
    EXPECT_EQ(first_unrecognised_ref("US-1234, us-12, XX"), "US-12");  // upper-cased as it would be stored
    EXPECT_EQ(first_unrecognised_ref("[exec ls]"), "[EXEC LS]");

    auto problem = check_refs("US-1234, park 5");
    // Stops the test here when there is no problem, since the next lines dereference it.
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->title, "POTA");
    EXPECT_EQ(problem->message, "Park reference not recognised: PARK 5");
    EXPECT_FALSE(check_refs("US-1234,US-5678"));
}

// The field is normalised while appending: "us-1234 ," plus US-5678 becomes "US-1234,US-5678". A
// field of commas and blanks holds no park, so the result is the selected one alone.
TEST(PotaRefs, SelectorAppendsWithShiftWhenTheFieldHoldsAPark) {
    struct Case {
        std::string field, ref;
        bool shift;
        std::string result;
    } cases[] = {
        {"US-1234", "US-5678", true, "US-1234,US-5678"},
        {"us-1234 ,", "US-5678", true, "US-1234,US-5678"},
        {"US-1234,US-5678", "US-5678", true, "US-1234,US-5678"},  // no duplicate
        {"US-1234", "us-1234", true, "US-1234"},
        {"US-1234", "US-5678", false, "US-5678"},  // without Shift: replace
        {"", "US-5678", true, "US-5678"},          // nothing to append to
        {" , ", "US-5678", true, "US-5678"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(use_selected_park(c.field, c.ref, c.shift), c.result) << c.field << " + " << c.ref;
    // An empty reference adds nothing, not even a trailing comma.
    EXPECT_EQ(append_ref("US-1234", ""), "US-1234");
    EXPECT_EQ(append_ref("", "US-1"), "US-1");  // appending does not check the shape; saving does
}
