// The "what is new" texts after the worked-before line.
#include <gtest/gtest.h>

#include "dxcc/new_one.h"

namespace {

// Continent and CQ zone reach the text only while the entity is new, as in "(AS, CQ 25)". The ITU
// zone is set but appears in no expected text.
dxcc::Entity japan() {
    dxcc::Entity e;
    e.dxcc = 339;
    e.name = "Japan";
    e.continent = "AS";
    e.cq_zone = 25;
    e.itu_zone = 45;
    return e;
}

dxcc::Entity usa() {
    dxcc::Entity e;
    e.dxcc = dxcc::DXCC_USA;
    e.name = "United States of America";
    e.continent = "NA";
    e.cq_zone = 5;
    return e;
}

TEST(NewOneText, EntityAndBand) {
    struct Case {
        long long contacts;
        std::set<std::string> bands;
        std::string band;
        std::string text;
    };
    // The number of contacts decides first: with 0 the text is the new-entity one whatever the
    // band. With contacts, ", new on" follows only for a named band missing from the set: 15m
    // against {20m, 40m} gives it, 15m against {20m, 15m} does not. A blank band and "Other" say
    // nothing about bands, and 1 contact reads "1 time".
    const Case cases[] = {
        {0, {}, "15m", " • Japan (AS, CQ 25) — new DXCC entity"},
        {0, {}, "", " • Japan (AS, CQ 25) — new DXCC entity"},
        {14, {"20m", "40m"}, "15m", " • Japan: worked 14 times, new on 15m"},
        {14, {"20m", "15m"}, "15m", " • Japan: worked 14 times"},
        {1, {"20m"}, "20m", " • Japan: worked 1 time"},
        {1, {"20m"}, "", " • Japan: worked 1 time"},
        {3, {"20m"}, "Other", " • Japan: worked 3 times"},
    };
    for (const Case& c : cases) {
        dxcc::EntityHistory h;
        h.contacts = c.contacts;
        h.bands = c.bands;
        // State and county stay blank here, so only the entity and band parts can appear.
        EXPECT_EQ(dxcc::new_one_text(japan(), h, {c.band, "", ""}), c.text) << c.contacts << " " << c.band;
    }
}

TEST(NewOneText, UsStateAndCounty) {
    dxcc::EntityHistory h;
    h.contacts = 120;
    h.bands = {"20m"};
    h.states = {"OH", "TX"};
    h.counties = {"39049"};
    struct Case {
        dxcc::FormArea form;
        std::string text;
    };
    // The history holds OH, TX and county 39049, so OH with 39035 is new by county alone. The
    // form's state is trimmed and its case ignored: "vt " counts as VT. ON is no US state and adds
    // nothing, though it is missing from the history too.
    const Case cases[] = {
        {{"20m", "OH", "39049"}, " • United States of America: worked 120 times"},
        {{"20m", "VT", ""}, " • United States of America: worked 120 times — new state"},
        {{"20m", "vt ", ""}, " • United States of America: worked 120 times — new state"},
        {{"20m", "OH", "39035"}, " • United States of America: worked 120 times — new county"},
        {{"40m", "VT", "50007"}, " • United States of America: worked 120 times, new on 40m — new state, new county"},
        {{"20m", "DC", ""}, " • United States of America: worked 120 times"},      // not one of the 50
        {{"20m", "ON", ""}, " • United States of America: worked 120 times"},
    };
    for (const Case& c : cases) EXPECT_EQ(dxcc::new_one_text(usa(), h, c.form), c.text) << c.form.state;

    // Alaska and Hawaii are states too; other entities never get the note.
    dxcc::Entity alaska = usa();
    alaska.dxcc = dxcc::DXCC_ALASKA;
    alaska.name = "Alaska";
    EXPECT_EQ(dxcc::new_one_text(alaska, h, {"20m", "AK", ""}), " • Alaska: worked 120 times — new state");
    EXPECT_EQ(dxcc::new_one_text(japan(), h, {"20m", "VT", "50007"}), " • Japan: worked 120 times");
    // A new entity says only that.
    dxcc::EntityHistory none;
    // A default EntityHistory has zero contacts, which takes the new-entity branch before band,
    // state or county are looked at.
    EXPECT_EQ(dxcc::new_one_text(usa(), none, {"20m", "VT", "50007"}),
              " • United States of America (NA, CQ 5) — new DXCC entity");
}

}  // namespace
