/*
 * Checks the way from GeoJSON text to points on the canvas. Parsing fills a BoundarySet, whose
 * features refer to rings and whose rings refer to a shared coordinate array; the layer functions
 * turn that set into drawable shapes by filtering positions, moving Alaska and Hawaii into insets
 * or splitting rings at the antimeridian. A Projection then maps longitude and latitude to pixels.
 * Shapes carry the index of their feature, which is how the tests trace a shape back to its
 * source.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "maps/geodata.h"
#include "maps/projection.h"

using namespace maps;

namespace {

std::string fixture(const std::string& name) { return std::string(LOGBOOK_TEST_DATA_DIR) + "/" + name; }

// Coordinates lie in one flat array as longitude, latitude pairs. first and count are in
// positions, not in doubles, hence the factor 2 in the index.
std::vector<std::pair<double, double>> shape_points(const Layer& l, const Shape& s) {
    std::vector<std::pair<double, double>> out;
    for (uint32_t i = s.first; i < s.first + s.count; ++i) out.emplace_back(l.xy[2 * i], l.xy[2 * i + 1]);
    return out;
}

}  // namespace

// Keys are padded with zeros to five characters, so the number 1001 and the text "01001" give the
// same key. A missing id becomes "00000", and a longer id is kept whole instead of being cut.
TEST(CountyKey, IdTextNumberMissingAndLong) {
    struct Case {
        const char* id_json;
        const char* key;
    } cases[] = {
        {R"("id": "01001",)", "01001"}, {R"("id": 1001,)", "01001"}, {"", "00000"},
        {R"("id": "123456",)", "123456"}, {R"("id": "7",)", "00007"},
    };
    for (const Case& c : cases) {
        // Each id_json brings its own trailing comma, so the empty one still leaves valid JSON.
        // The feature has no geometry and is listed all the same.
        std::string doc = std::string(R"({"features": [{)") + c.id_json + R"( "properties": {}}]})";
        BoundarySet set = parse_boundaries(doc, SetKind::Counties);
        ASSERT_EQ(set.size(), 1u) << doc;
        EXPECT_EQ(set.list[0].key, c.key) << doc;
    }
}

// Both features stay in the list; only the index has to choose, and the later one wins.
TEST(CountyKey, LaterFeatureHoldsASharedKey) {
    BoundarySet set = parse_boundaries(
        R"({"features": [{"id": "01001", "properties": {"NAME": "First"}}, {"id": 1001, "properties": {"NAME": "Second"}}]})",
        SetKind::Counties);
    ASSERT_EQ(set.size(), 2u);
    auto index = index_by_key(set);
    EXPECT_EQ(set.list[index.at("01001")].name, "Second");
}

TEST(BoundaryParse, FixtureFeaturesRingsAndNames) {
    BoundarySet set = load_boundary_file(fixture("counties_small.geojson"), SetKind::Counties);
    ASSERT_EQ(set.size(), 7u);
    EXPECT_EQ(set.list[1].key, "01003");
    EXPECT_EQ(set.list[2].name, "[exec ls] {Los $x \\ Angeles");
    EXPECT_EQ(set.list[2].ring_count, 2u);  // MultiPolygon: one outer ring each
    EXPECT_FALSE(set.list[5].has_name);
    EXPECT_EQ(set.list[6].key, "00000");
    EXPECT_EQ(set.list[6].ring_count, 0u);  // a Point draws nothing
    // The third number of a position (altitude) is ignored.
    const Ring& r = set.rings[set.list[2].first_ring];
    EXPECT_EQ(r.count, 5u);
    // Offsets 2 and 3 are the longitude and latitude of the ring's second position. A stored
    // altitude would shift them and these values would no longer match.
    EXPECT_DOUBLE_EQ(set.xy[2 * r.first + 2], -116);
    EXPECT_DOUBLE_EQ(set.xy[2 * r.first + 3], 36);

    BoundarySet states = load_boundary_file(fixture("states_small.geojson"), SetKind::States);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states.list[0].ring_count, 2u);
    // The outer ring comes first and its hole follows with outer set to false.
    EXPECT_TRUE(states.rings[states.list[0].first_ring].outer);
    EXPECT_FALSE(states.rings[states.list[0].first_ring + 1].outer);

    BoundarySet world = load_boundary_file(fixture("world_small.geojson"), SetKind::Countries);
    ASSERT_EQ(world.size(), 5u);
    EXPECT_EQ(world.list[0].name, "United States of America");  // empty "name" passed over
    EXPECT_EQ(world.list[1].name, "United Kingdom");
    EXPECT_EQ(world.list[3].name, "[exec ls] {Ruritania $x \\ Grand");
    EXPECT_EQ(world.list[4].name, "Unknown");
}

// A document without "features" is an empty set, not an error. Text that is not JSON, is cut off
// or is empty, a wrong type at the top or in "features", and a text coordinate each throw
// GeoError, as does a file that cannot be opened.
TEST(BoundaryParse, BadDocuments) {
    EXPECT_EQ(parse_boundaries(R"({"type": "FeatureCollection"})", SetKind::Counties).size(), 0u);
    const char* bad[] = {
        "<html>not json</html>",
        R"({"features": [{"id": "01001", "geometry": {"type": "Polygon", "coordinates": [[[-1, 2], )",
        "[1, 2, 3]",
        R"({"features": 5})",
        R"({"features": [{"geometry": {"type": "Polygon", "coordinates": [[["a", 1]]]}}]})",
        "",
    };
    for (const char* doc : bad) EXPECT_THROW(parse_boundaries(doc, SetKind::Counties), GeoError) << doc;
    EXPECT_THROW(load_boundary_file("/nonexistent/us_counties.geojson", SetKind::Counties), GeoError);
}

TEST(CountyLayer, WindowFilterAndMinimumOfThree) {
    BoundarySet set = load_boundary_file(fixture("counties_small.geojson"), SetKind::Counties);
    Layer layer = county_area_layer(set);
    std::vector<uint32_t> features;
    for (const Shape& s : layer.shapes) features.push_back(s.feature);
    // Feature 2's second polygon lies inside the window (3 positions kept); feature 5 keeps
    // (-80,45), (-78,45), (-80,45) after dropping the two positions at longitude 10.
    EXPECT_EQ(features, (std::vector<uint32_t>{0, 1, 2, 2, 3, 4, 5}));
    // The last shape belongs to feature 5, the one that lost two positions.
    auto pts = shape_points(layer, layer.shapes.back());
    EXPECT_EQ(pts, (std::vector<std::pair<double, double>>{{-80, 45}, {-78, 45}, {-80, 45}}));

    // Four positions go in, but the two at longitude 10 are outside the window. The two left
    // cannot enclose an area, so no shape is made.
    BoundarySet two = parse_boundaries(
        R"({"features": [{"id": "1", "geometry": {"type": "Polygon", "coordinates": [[[-80, 45], [-78, 45], [10, 45], [10, 50]]]}}]})",
        SetKind::Counties);
    EXPECT_TRUE(county_area_layer(two).shapes.empty());
}

TEST(CountyLayer, AlaskaRingStaysWholeInItsInset) {
    // One vertex (-129.981, 55.284) falls outside the per-position Alaska rule; the ring must still be
    // moved into the inset as a whole.
    BoundarySet set = load_boundary_file(fixture("counties_small.geojson"), SetKind::Counties);
    Layer layer = county_area_layer(set);
    // Shape 4 belongs to feature 3 because feature 2 contributes two shapes; the assertion guards
    // that offset.
    const Shape& alaska = layer.shapes[4];
    ASSERT_EQ(alaska.feature, 3u);
    for (auto [lon, lat] : shape_points(layer, alaska)) {
        EXPECT_GT(lon, -125) << lon;  // every position moved into the inset
        EXPECT_LT(lat, 30) << lat;
    }
    auto pts = shape_points(layer, alaska);
    // The inset scales by 0.35 from the corner (-170, 52) to (-124, 25). Longitude -129.981 is
    // 40.019 degrees from the corner and lands near -109.993; latitude 55.284 lands near 26.149.
    EXPECT_NEAR(pts[2].first, -124 + (-129.981 + 170) * 0.35, 1e-9);
    EXPECT_NEAR(pts[2].second, 25 + (55.284 - 52) * 0.35, 1e-9);

    const Shape& hawaii = layer.shapes[5];
    auto hp = shape_points(layer, hawaii);
    // Hawaii has its own origin and scale: (-156, 20) becomes (-114.8, 25.1).
    EXPECT_NEAR(hp[0].first, -117 + (-156 + 160) * 0.55, 1e-9);
    EXPECT_NEAR(hp[0].second, 24 + (20 - 18) * 0.55, 1e-9);

    // The same rule holds for the state borders.
    BoundarySet states = load_boundary_file(fixture("states_small.geojson"), SetKind::States);
    Layer borders = state_border_layer(states);
    ASSERT_EQ(borders.shapes.size(), 3u);  // outer ring and hole of the square, and Alaska
    for (auto [lon, lat] : shape_points(borders, borders.shapes[2])) EXPECT_LT(lat, 30) << lon;
}

TEST(WorldLayer, RingCrossingTheAntimeridianIsSplit) {
    BoundarySet world = load_boundary_file(std::string(LOGBOOK_TEST_DATA_DIR) + "/world_small.geojson",
                                           SetKind::Countries);
    Layer layer = world_area_layer(world);
    // A step of more than 180 degrees between neighbours would be drawn as a line across the whole
    // map.
    for (const Shape& s : layer.shapes) {
        auto pts = shape_points(layer, s);
        for (size_t i = 1; i < pts.size(); ++i)
            EXPECT_LE(std::abs(pts[i].first - pts[i - 1].first), 180) << "feature " << s.feature;
    }
    // Fiji: the piece east of the antimeridian runs on across the ring's closing position.
    std::vector<std::vector<std::pair<double, double>>> fiji;
    for (const Shape& s : layer.shapes)
        if (s.feature == 2) fiji.push_back(shape_points(layer, s));
    ASSERT_EQ(fiji.size(), 2u);
    EXPECT_EQ(fiji[0], (std::vector<std::pair<double, double>>{{179.5, -18}, {179, -17}, {179, -16}, {179.5, -15.8}}));
    EXPECT_EQ(fiji[1], (std::vector<std::pair<double, double>>{{-179.5, -16}, {-179, -16.5}, {-179, -18}, {-179.5, -18.2}}));

    // The ring crosses between 179 and -179 twice, a jump of 358 degrees each time, so two pieces
    // are expected.
    BoundarySet russia = parse_boundaries(R"({"features": [{"properties": {"name": "R"}, "geometry": {"type": "Polygon",
        "coordinates": [[[170, 60], [179, 60], [-179, 61], [-170, 62], [-170, 65], [-179, 65], [179, 66], [170, 66], [170, 60]]]}}]})",
                                          SetKind::Countries);
    Layer r = world_area_layer(russia);
    ASSERT_EQ(r.shapes.size(), 2u);
    // This piece starts after the second crossing and runs over the ring's end to its beginning.
    // The closing position (170, 60) appears once, and no points are added at 180 degrees.
    EXPECT_EQ(shape_points(r, r.shapes[0]),
              (std::vector<std::pair<double, double>>{{179, 66}, {170, 66}, {170, 60}, {179, 60}}));
    EXPECT_EQ(shape_points(r, r.shapes[1]),
              (std::vector<std::pair<double, double>>{{-179, 61}, {-170, 62}, {-170, 65}, {-179, 65}}));
}

// The canvas keeps an 18 pixel margin. The county window spans longitude -126 to -66 over 964
// pixels and latitude 50 to 23 over 564, so (-96, 36.5) lands in the middle at (500, 300).
// Alaska's (-150, 61) is first moved to (-117, 28.15) and then gives (162.6, 474.42). The last
// row, (-140, 40), is not moved into an inset and is not clamped, so its x is negative.
TEST(Projection, CountyAndWorldNumbers) {
    View v;
    v.w = 1000;
    v.h = 600;
    Projection county{Scope::Counties, v}, world{Scope::World, v};
    struct Case {
        const Projection* p;
        double lon, lat, x, y;
    } cases[] = {
        {&county, -126, 50, 18, 18},        {&county, -66, 23, 982, 582},      {&county, -96, 36.5, 500, 300},
        {&county, -150, 61, 162.6, 474.42}, {&county, -157, 21, 189.11, 526.64}, {&world, -180, 90, 18, 18},
        {&world, 180, -90, 982, 582},       {&world, 0, 0, 500, 300},         {&county, -140, 40, -206.93, 226.89},
    };
    for (const Case& c : cases) {
        Point p = (*c.p)(c.lon, c.lat);
        // The table is rounded to two decimals, which sets this tolerance.
        EXPECT_NEAR(p.x, c.x, 0.005) << c.lon << "," << c.lat;
        EXPECT_NEAR(p.y, c.y, 0.005) << c.lon << "," << c.lat;
    }
    v.zoom = 2.0;
    v.pan_x = 10;
    v.pan_y = -20;
    // The window's centre stays at (500, 300) under zoom, so only the pan shows. It is added in
    // pixels and not multiplied by the zoom, which would give 520 and 260.
    Point p = Projection{Scope::Counties, v}(-96, 36.5);
    EXPECT_NEAR(p.x, 510, 1e-9);
    EXPECT_NEAR(p.y, 280, 1e-9);
}
