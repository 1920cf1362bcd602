#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "maps/dx_cells.h"
#include "maps/maidenhead.h"

namespace {

// Owns the texts the DxContact views point at.
struct Log {
    std::vector<std::string> text;
    std::vector<DxContact> contacts;
    Log() { text.reserve(40000); }
    void add(std::string call, std::string grid, std::string my = "", std::string their = "") {
        for (std::string* s : {&call, &grid, &my, &their}) text.push_back(std::move(*s));
        const size_t b = text.size() - 4;
        contacts.push_back({text[b], text[b + 1], text[b + 2], text[b + 3]});
    }
};

TEST(DxCells, SmallLogKeepsOneMarkerPerContact) {
    Log log;
    log.add("W1AW", "FN31pr");
    log.add("K1ABC", " fn31 ", "", "us-1234 ");
    log.add("N1XYZ", "FN31PR12", " US-1 ", "US-2");
    log.add("BAD", "FN3");
    log.add("JA1XYZ", "PM95", " ", "\t");  // blank parks: not POTA
    log.add("KH6A", "BL11");
    log.add("OH1A", "KP20");

    const DxPlot world = plan_dx_plot(log.contacts, false);
    EXPECT_FALSE(world.merged);
    EXPECT_EQ(world.contacts, 6u);
    EXPECT_EQ(world.squares, 4u);
    EXPECT_EQ(dx_plot_header_text(world), "");
    ASSERT_EQ(world.markers.size(), 6u);
    const char* labels[] = {"W1AW", "K1ABC\nPOTA US-1234", "N1XYZ\nPOTA US-1 \u2192 US-2", "JA1XYZ", "KH6A", "OH1A"};
    const char* grids[] = {"FN31pr", "fn31", "FN31PR12", "PM95", "BL11", "KP20"};
    const bool pota[] = {false, true, true, false, false, false};
    for (size_t i = 0; i < 6; ++i) {
        const auto pos = maidenhead_to_latlon(grids[i]);
        EXPECT_EQ(world.markers[i].label, labels[i]);
        EXPECT_EQ(world.markers[i].is_pota, pota[i]) << i;
        EXPECT_DOUBLE_EQ(world.markers[i].lat, pos->first);
        EXPECT_DOUBLE_EQ(world.markers[i].lon, pos->second);
        EXPECT_EQ(world.markers[i].contacts, 1u);
    }

    // The county scope keeps Hawaii, drops Japan and Finland.
    const DxPlot county = plan_dx_plot(log.contacts, true);
    ASSERT_EQ(county.markers.size(), 4u);
    EXPECT_EQ(county.markers[3].label, "KH6A");
    EXPECT_EQ(county.contacts, 4u);
    EXPECT_EQ(county.squares, 2u);

    EXPECT_TRUE(dx_label_shown(true, 1.0));
    EXPECT_FALSE(dx_label_shown(false, 1.3));
    EXPECT_TRUE(dx_label_shown(false, 1.35));
}

TEST(DxCells, AboveTheLimitOneMarkerPerSquareAndKind) {
    Log log;
    log.add("K1FIRST", "FN31pr");                 // first standard contact of FN31
    log.add("K1POTA", "FN31", "US-1", "us-2");    // first POTA contact of FN31
    log.add("DL1A", "JO62");                      // alone in its square: no " +0"
    log.add("BAD", "ZZ99");                       // unusable, never counted
    for (int i = 0; i < 1997; ++i) log.add("N" + std::to_string(i), i % 2 ? "FN31AA" : "fn31");
    // Exactly 2000 plotted: still one marker each.
    DxPlot plot = plan_dx_plot(log.contacts, false);
    EXPECT_EQ(plot.contacts, 2000u);
    EXPECT_FALSE(plot.merged);
    EXPECT_EQ(plot.markers.size(), 2000u);

    log.add("W1POTA2", "FN31XX", "", "US-9");
    log.add("KH6B", "BL11bh");
    plot = plan_dx_plot(log.contacts, false);
    EXPECT_TRUE(plot.merged);
    EXPECT_EQ(plot.contacts, 2002u);
    EXPECT_EQ(plot.squares, 3u);
    ASSERT_EQ(plot.markers.size(), 4u);
    const DxMarker& standard = plot.markers[0];
    EXPECT_EQ(standard.label, "K1FIRST +1997");
    EXPECT_FALSE(standard.is_pota);
    EXPECT_EQ(standard.contacts, 1998u);
    EXPECT_DOUBLE_EQ(standard.lat, 41.5);  // the square's centre
    EXPECT_DOUBLE_EQ(standard.lon, -73.0);
    EXPECT_EQ(plot.markers[1].label, "K1POTA +1\nPOTA US-1 \u2192 US-2");
    EXPECT_TRUE(plot.markers[1].is_pota);
    EXPECT_EQ(plot.markers[1].contacts, 2u);
    EXPECT_EQ(plot.markers[2].label, "DL1A");
    EXPECT_EQ(plot.markers[3].label, "KH6B");
    EXPECT_DOUBLE_EQ(plot.markers[3].lat, 21.5);
    EXPECT_DOUBLE_EQ(plot.markers[3].lon, -157.0);
    EXPECT_EQ(dx_plot_header_text(plot), " \u2022 DX plot: 2002 contacts in 3 squares");

    // The county scope counts only its window (DL1A drops out) before deciding to merge.
    const DxPlot county = plan_dx_plot(log.contacts, true);
    EXPECT_TRUE(county.merged);
    EXPECT_EQ(county.contacts, 2001u);
    EXPECT_EQ(county.markers.size(), 3u);
    EXPECT_EQ(dx_plot_header_text(county), " \u2022 DX plot: 2001 contacts in 2 squares");
}

// The square cut by the -65° meridian (FK.., lon -66..-64) is decided by each contact's own
// cell centre, in both modes; squares beyond the window's edges are dropped whole.
TEST(DxCells, CountyWindowEdges) {
    Log log;
    log.add("WEST", "FK77AA");   // lon -65.96: inside
    log.add("EAST", "FK77XA");   // lon -64.04: outside
    log.add("NORTH", "CQ42");    // lat 72.5: outside
    log.add("SOUTH", "EK56");    // lat 16.5: outside
    log.add("EDGE", "FK77LA");   // lon -65.04: inside
    log.add("EDGE2", "FK77MA");  // lon -64.96: outside
    const DxPlot small = plan_dx_plot(log.contacts, true);
    ASSERT_EQ(small.markers.size(), 2u);
    EXPECT_EQ(small.markers[0].label, "WEST");
    EXPECT_EQ(small.markers[1].label, "EDGE");
    EXPECT_EQ(plan_dx_plot(log.contacts, false).contacts, 6u);

    for (int i = 0; i < 2000; ++i) log.add("N" + std::to_string(i), "FN31");
    const DxPlot big = plan_dx_plot(log.contacts, true);
    EXPECT_EQ(big.contacts, 2002u);
    ASSERT_EQ(big.markers.size(), 2u);
    EXPECT_EQ(big.markers[0].label, "WEST +1");
    EXPECT_EQ(big.markers[1].label, "N0 +1999");
}

}  // namespace
