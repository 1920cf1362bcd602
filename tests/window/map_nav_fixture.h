// Shared set-up of the map navigation, DX plot and day/night window tests: small boundary sets,
// a canvas of a chosen size, contacts, and readers of canvas items and scrollbars.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "maps/geodata.h"
#include "support/app_fixture.h"

// Counties as squares: 48001 around canvas point (200, 300) of a 1000 x 600 canvas, 06037 in
// California, 02020 in Alaska and 15003 in Hawaii (both drawn in their insets), 01001 by number.
inline const char* kNavCounties = R"({"type":"FeatureCollection","features":[
 {"type":"Feature","id":"48001","properties":{"NAME":"Anderson"},"geometry":{"type":"Polygon",
  "coordinates":[[[-116,35],[-113,35],[-113,38],[-116,38],[-116,35]]]}},
 {"type":"Feature","id":"06037","properties":{"NAME":"Los Angeles"},"geometry":{"type":"Polygon",
  "coordinates":[[[-119,33],[-117,33],[-117,35],[-119,35],[-119,33]]]}},
 {"type":"Feature","id":"02020","properties":{"NAME":"Anchorage"},"geometry":{"type":"Polygon",
  "coordinates":[[[-150,60],[-148,60],[-148,62],[-150,62],[-150,60]]]}},
 {"type":"Feature","id":"15003","properties":{"NAME":"Honolulu"},"geometry":{"type":"Polygon",
  "coordinates":[[[-158,21],[-157,21],[-157,22],[-158,22],[-158,21]]]}},
 {"type":"Feature","id":1001,"properties":{"NAME":"Autauga"},"geometry":{"type":"Polygon",
  "coordinates":[[[-88,32],[-86,32],[-86,34],[-88,34],[-88,32]]]}}]})";

// One square state, 48, which encloses the squares of counties 48001 and 06037. Its properties are
// empty, so it has no name.
inline const char* kNavStates = R"({"type":"FeatureCollection","features":[
 {"type":"Feature","id":"48","properties":{},"geometry":{"type":"Polygon",
  "coordinates":[[[-120,30],[-110,30],[-110,40],[-120,40],[-120,30]]]}}]})";

// Each country gives its name under a different key: name, NAME or ADMIN. Gamma has two separate
// parts, and the ring of the second does not repeat its first point, so both closed and open rings
// are covered.
inline const char* kNavWorld = R"({"type":"FeatureCollection","features":[
 {"type":"Feature","properties":{"name":"Alpha"},"geometry":{"type":"Polygon",
  "coordinates":[[[-20,-10],[20,-10],[20,10],[-20,10],[-20,-10]]]}},
 {"type":"Feature","properties":{"NAME":"Beta"},"geometry":{"type":"Polygon",
  "coordinates":[[[-120,20],[-60,20],[-60,50],[-120,50],[-120,20]]]}},
 {"type":"Feature","properties":{"ADMIN":"Gamma"},"geometry":{"type":"MultiPolygon",
  "coordinates":[[[[10,40],[30,40],[30,60],[10,60],[10,40]]],[[[140,-40],[150,-40],[150,-30],[140,-30]]]]}}]})";

// Helpers for tests that read the map back from the canvas itself. A test calls start_map() first,
// because the other helpers need the running application. It then changes contacts, scope, zoom or
// clock, draws, and compares the items found with what it expects.
class MapNavTest : public AppTest {
protected:
    // The tab must be showing and laid out before size_canvas() can measure a canvas that has its
    // real size.
    void show_map_tab() {
        ip().call({app->pages().tabs, "select", app->pages().map_tab});
        ip().update();
    }
    // Parses the two strings above and hands them over directly. The update runs what the setters
    // have queued before the caller goes on.
    void load_counties() {
        app->boundaries()._set_geojson(maps::parse_boundaries(kNavCounties, maps::SetKind::Counties));
        app->boundaries()._set_state_geojson(maps::parse_boundaries(kNavStates, maps::SetKind::States));
        ip().update();
    }
    void load_world() {
        app->boundaries()._set_world_geojson(maps::parse_boundaries(kNavWorld, maps::SetKind::Countries));
        ip().update();
    }
    // Resizes the main window until the canvas has exactly this size.
    void size_canvas(int w, int h) {
        // The canvas can be sized only through the window around it, and a resize may take effect
        // late or not exactly, so this measures and corrects up to five times.
        for (int i = 0; i < 5; ++i) {
            ip().update();
            const long long cw = ip().call({"winfo", "width", app->map().canvas()}).as_int();
            const long long ch = ip().call({"winfo", "height", app->map().canvas()}).as_int();
            if (cw == w && ch == h) break;
            const long long ww = ip().call({"winfo", "width", "."}).as_int();
            const long long wh = ip().call({"winfo", "height", "."}).as_int();
            // Grows or shrinks the window by what the canvas lacks: a 1200 x 800 window with a 900
            // x 500 canvas becomes 1300 x 900 when 1000 x 600 is wanted.
            ip().call({"wm", "geometry", ".", std::to_string(ww + w - cw) + "x" + std::to_string(wh + h - ch)});
            pump(50);
        }
        // A failed ASSERT_EQ leaves only this helper, not the test that called it.
        ASSERT_EQ(ip().call({"winfo", "width", app->map().canvas()}).as_int(), w);
        ASSERT_EQ(ip().call({"winfo", "height", app->map().canvas()}).as_int(), h);
        // Draws once more so that the items on the canvas belong to the final size.
        app->map().draw_map();
    }
    // The usual start: window, map tab shown, counties and states loaded, canvas 1000 x 600.
    void start_map() {
        start();
        show_map_tab();
        load_counties();
        size_canvas(1000, 600);
    }
    void settle() { ip().update(); }

    // Only stores the contact; the caller draws the map afterwards.
    void add_contact(const std::string& call, const std::string& grid, const std::string& my_park,
                     const std::string& their_park) {
        Contact c;
        c.qso_utc = "2026-03-14 15:00";
        c.callsign = call;
        c.frequency = "14.074";
        c.band = "20m";
        c.mode = "FT8";
        c.grid = grid;
        c.my_pota_ref = my_park;
        c.their_pota_ref = their_park;
        // Tests for empty strings only, so a park of blanks still gives the role "Hunter". The N0P
        // contact of the marker test relies on this to show that the plot ignores such a park.
        c.pota_role = my_park.empty() && their_park.empty() ? "None" : "Hunter";
        app->db().add(c);
    }

    // A flat list of x and y in turn. For ovals and rectangles these are left, top, right and
    // bottom.
    std::vector<double> coords(const std::string& id) {
        std::vector<double> out;
        for (const tk::Obj& o : ip().call({app->map().canvas(), "coords", id}).elements()) out.push_back(o.as_double());
        return out;
    }
    std::string opt(const std::string& id, const char* option) {
        return ip().str({app->map().canvas(), "itemcget", id, option});
    }
    std::vector<std::string> tags(const std::string& id) {
        std::vector<std::string> out;
        for (const tk::Obj& o : ip().call({app->map().canvas(), "gettags", id}).elements()) out.push_back(o.text());
        return out;
    }
    // The area tag of the topmost area at a canvas point ("" when none).
    std::string topmost_area(double x, double y) {
        // The search area is a single point. Tk lists matches from the bottom up, hence the
        // backward walk; items without an area tag, such as markers, are passed over and the
        // search goes on beneath them.
        auto found = ip().call({app->map().canvas(), "find", "overlapping", x, y, x, y}).elements();
        for (auto it = found.rbegin(); it != found.rend(); ++it)
            for (const std::string& t : tags(it->text()))
                if (t.rfind("fips:", 0) == 0 || t.rfind("country:", 0) == 0) return t;
        return "";
    }
    // Id of the first header line, and its text.
    std::string header_item() {
        // The header is recognised by how its text begins, one form for each scope. Tk does not
        // reuse item ids, so tests also compare the returned id to tell whether the header was
        // moved or rebuilt.
        for (const tk::Obj& o : ip().call({app->map().canvas(), "find", "all"}).elements()) {
            const std::string id = o.text();
            if (ip().str({app->map().canvas(), "type", id}) != "text") continue;
            const std::string text = opt(id, "-text");
            if (text.rfind("View: ", 0) == 0 || text.rfind("Worldwide \u2022 ", 0) == 0) return id;
        }
        return "";
    }
    std::string header_line() {
        const std::string id = header_item();
        return id.empty() ? "" : opt(id, "-text");
    }
    std::pair<double, double> thumb(const std::string& bar) {
        auto v = ip().call({bar, "get"}).elements();
        return {v.at(0).as_double(), v.at(1).as_double()};
    }
    // Compares both ends of the scrollbar's thumb, which Tk reports as fractions of the whole
    // range from 0 to 1.
    void expect_thumb(const std::string& bar, double first, double last) {
        const auto [f, l] = thumb(bar);
        EXPECT_NEAR(f, first, 1e-9) << bar;
        EXPECT_NEAR(l, last, 1e-9) << bar;
    }

    // Every item in stacking order: its kind, tags and look, and its coordinates.
    struct Item {
        // Compared exactly, while the coordinates are kept apart because they need a tolerance.
        std::string desc;
        std::vector<double> xy;
    };
    // The item id is left out of the description, because a redraw gives equal items new ids.
    std::vector<Item> picture() {
        std::vector<Item> out;
        for (const tk::Obj& o : ip().call({app->map().canvas(), "find", "all"}).elements()) {
            const std::string id = o.text();
            Item item{ip().str({app->map().canvas(), "type", id}) + " |" + ip().str({app->map().canvas(), "gettags", id}), coords(id)};
            for (const char* option : {"-fill", "-outline", "-width", "-stipple", "-text", "-anchor", "-font", "-state"}) {
                // Tk raises an error for an option that a kind of item lacks, such as -font on a
                // rectangle. That option is then simply left out, in the same way for both
                // pictures compared.
                try {
                    item.desc += " " + std::string(option) + "=" + opt(id, option);
                } catch (const tk::Error&) {
                }
            }
            out.push_back(std::move(item));
        }
        return out;
    }
    // The picture on the canvas is the one a complete redraw draws now (coordinates to 1e-6 pixel).
    void expect_picture_is_full_redraw() {
        // The present picture must be read before draw_map() replaces it. Afterwards the canvas
        // holds the full redraw, so ids fetched earlier may no longer exist.
        const auto now = picture();
        app->map().draw_map();
        settle();
        const auto full = picture();
        ASSERT_EQ(now.size(), full.size());
        // Stops after five differing items, since one wrong offset would otherwise report every
        // item on the map.
        int reported = 0;
        for (size_t i = 0; i < now.size() && reported < 5; ++i) {
            bool same = now[i].desc == full[i].desc && now[i].xy.size() == full[i].xy.size();
            for (size_t k = 0; same && k < now[i].xy.size(); ++k) same = std::fabs(now[i].xy[k] - full[i].xy[k]) < 1e-6;
            if (!same) {
                ++reported;
                ADD_FAILURE() << "item " << i << ": " << now[i].desc << " " << testing::PrintToString(now[i].xy)
                              << "\n redraw: " << full[i].desc << " " << testing::PrintToString(full[i].xy);
            }
        }
    }
};
