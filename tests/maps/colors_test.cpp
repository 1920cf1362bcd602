/*
 * Checks how country names are reduced to comparable keys, how an area gets its fill colour, and
 * which line widths and header texts the map uses. Contacts are added to an AreaColors object
 * under an area key, and the colour is asked for afterwards, so the result depends on the view,
 * the filter, the custom colours and the contacts added so far. The remaining checks call plain
 * functions with fixed inputs.
 */
#include <gtest/gtest.h>

#include "maps/colors.h"
#include "maps/draw_rules.h"

using namespace maps;

// Dots are dropped, whitespace runs including the no-break space become one space, ends are
// trimmed and letters lowered beyond ASCII too. Aliases apply to the cleaned name: "U.S.A."
// becomes "usa" and then the full name. "Great Britain" is not merged with the United Kingdom.
TEST(NormalizeCountry, CleanUpAndAliases) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"U.S.A.", "united states of america"},
        {"usa", "united states of america"},
        {"US", "united states of america"},
        {"united states of america", "united states of america"},
        {"United  States", "united states of america"},
        {" \tUnited\nStates \r\n", "united states of america"},
        {"UK", "united kingdom"},
        {"u.k.", "united kingdom"},
        {"Great Britain", "great britain"},
        {"", ""},
        {"   ", ""},
        {"ÅLAND Islands", "åland islands"},
        {"ΕΛΛΑΔΑ", "ελλαδα"},
        {"St. Kitts\u00a0and Nevis", "st kitts and nevis"},
        {"[exec ls] {x}", "[exec ls] {x}"},
    };
    for (const Case& c : cases) EXPECT_EQ(normalize_country(c.in), c.out) << c.in;
    EXPECT_EQ(country_area_key("United States of America"), "WORLD:united states of america");
    EXPECT_EQ(country_area_key("USA"), country_area_key("United States of America"));
}

// A custom colour wins over both worked and unworked areas. Otherwise the Band and Mode views need
// an exact match, so a USB contact does not count for the SSB filter.
TEST(AreaColors, ViewsFiltersAndCustomColours) {
    struct Case {
        const char* view;
        const char* filter;
        const char* band;  // the one contact of area 01001, or nullptr for none
        const char* mode;
        const char* custom;  // custom colour of 01001, or nullptr
        const char* expected;
    } cases[] = {
        {"Worked areas", "All", "20m", "SSB", nullptr, "#2eaf62"},
        {"Band", "20m", "20m", "SSB", nullptr, "#f9a825"},
        {"Band", "40m", "20m", "SSB", nullptr, "#f7f3e8"},
        {"Mode", "SSB", "20m", "SSB", nullptr, "#1565c0"},
        {"Mode", "SSB", "20m", "USB", nullptr, "#f7f3e8"},
        {"Mode", "Other", "20m", "Other", nullptr, "#6d4c41"},
        {"Band", "Other", "Other", "CW", nullptr, "#6d4c41"},
        {"Band", "11m", "11m", "CW", nullptr, "#6d4c41"},  // filter not in the table
        {"Worked areas", "All", nullptr, nullptr, nullptr, "#f7f3e8"},
        {"Band", "20m", nullptr, nullptr, "#123456", "#123456"},
        {"Worked areas", "All", "20m", "SSB", "#abcdef", "#abcdef"},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> custom;
        if (c.custom) custom["01001"] = c.custom;
        AreaColors colors(color_view_of(c.view), c.filter, custom);
        if (c.band) colors.add_worked("01001", c.band, c.mode);
        // A neighbour worked on 20m SSB is present in every row and must not colour 01001.
        colors.add_worked("01003", "20m", "SSB");
        EXPECT_EQ(colors.color("01001"), c.expected) << c.view << " " << c.filter;
    }
    // Several contacts: one matching the filter is enough.
    AreaColors colors(ColorView::Band, "40m", {});
    colors.add_worked("01001", "20m", "SSB");
    colors.add_worked("01001", "40m", "CW");
    EXPECT_EQ(colors.color("01001"), "#43a047");
}

// The order matters as well as the content, since the first and last entries are pinned.
TEST(AreaColors, FilterEntriesFollowTheView) {
    EXPECT_EQ(filter_entries(ColorView::Band).front(), "160m");
    EXPECT_EQ(filter_entries(ColorView::Band).size(), 14u);
    EXPECT_EQ(filter_entries(ColorView::Band).back(), "Other");
    EXPECT_EQ(filter_entries(ColorView::Mode).front(), "SSB");
    EXPECT_EQ(filter_entries(ColorView::Mode).size(), 9u);
    EXPECT_EQ(filter_entries(ColorView::WorkedAreas), std::vector<std::string>{"All"});
    // The box's texts and the views, both ways.
    for (ColorView v : {ColorView::WorkedAreas, ColorView::Band, ColorView::Mode})
        EXPECT_EQ(color_view_of(color_view_text(v)), v);
    EXPECT_EQ(color_view_text(ColorView::WorkedAreas), "Worked areas");
}

// A straight line through the first two state widths would reach 5.1 at zoom 12, but 4.0 is
// expected; for countries it would reach 2.1 at zoom 5, not 2.0.
TEST(DrawRules, WidthsAndHeader) {
    EXPECT_DOUBLE_EQ(state_border_width(1.0), 1.8);
    EXPECT_NEAR(state_border_width(2.0), 2.1, 1e-12);
    EXPECT_DOUBLE_EQ(state_border_width(12.0), 4.0);
    EXPECT_DOUBLE_EQ(country_outline_width(1.0), 0.5);
    EXPECT_NEAR(country_outline_width(2.0), 0.9, 1e-12);
    EXPECT_DOUBLE_EQ(country_outline_width(5.0), 2.0);
    // 1.25 is an exact tie in binary and goes to the even digit, 1.2. 1.15 is stored slightly
    // below its decimal value and 0.65 slightly above, giving 1.1 and 0.7.
    EXPECT_EQ(zoom_text(1.25), "1.2");
    EXPECT_EQ(zoom_text(1.15), "1.1");
    EXPECT_EQ(zoom_text(0.65), "0.7");
    EXPECT_EQ(header_line(false, "Worked areas", "All", 1.0), "View: Worked areas  All  \u2022  Zoom 1.0\u00d7");
    EXPECT_EQ(header_line(true, "Band", "20m", 1.25), "Worldwide \u2022 Band  20m  \u2022  Zoom 1.2\u00d7");
}
