// Colour view and band/mode filter, per-area colours, the selection by click, custom area colours
// and "Clear Map / Start Over". UI thread.
#include "maps/colors.h"
#include "app/logbook_app.h"

void LogbookApp::update_filter() {
    std::vector<std::string> entries = maps::filter_entries(map_view.get());
    interp.call({filter_box, "configure", "-values", tk::list(entries)});
    filter_value.set(entries.front());
    interp.call({filter_box, "configure", "-state", entries.size() > 1 ? "readonly" : "disabled"});
    draw_map();
}

std::string LogbookApp::_county_color(const std::string& fips, const std::vector<Row>& worked) {
    maps::AreaColors colors(map_view.get(), filter_value.get(), db->custom_colors());
    for (const Row& r : worked)
        if (r.str("fips") == fips) colors.add_worked(fips, r.str("band"), r.str("mode"));
    return colors.color(fips);
}

std::string LogbookApp::_world_color(const std::string& country, const std::vector<Row>& worked) {
    std::string key = maps::country_area_key(country);
    maps::AreaColors colors(map_view.get(), filter_value.get(), db->custom_colors());
    for (const Row& r : worked)
        if (maps::country_area_key(r.str("country")) == key) colors.add_worked(key, r.str("band"), r.str("mode"));
    return colors.color(key);
}

void LogbookApp::map_click(double x, double y) {
    if (canvas.empty()) return;
    std::vector<tk::Obj> hits = interp.call({canvas, "find", "overlapping", x, y, x, y}).elements();
    for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
        std::vector<tk::Obj> tags = interp.call({canvas, "gettags", *it}).elements();
        std::string country, fips;
        bool has_country = false, has_fips = false;
        for (const tk::Obj& t : tags) {
            std::string s = t.text();
            if (!has_country && s.rfind("country:", 0) == 0) {
                has_country = true;
                country = s.substr(8);
            } else if (!has_fips && s.rfind("fips:", 0) == 0) {
                has_fips = true;
                fips = s.substr(5);
            }
        }
        if (has_country) {
            selected_area_key = maps::country_area_key(country);
            interp.call({map_info, "configure", "-text", "Selected country: " + country});
            return;
        }
        if (has_fips) {
            selected_fips = fips;
            selected_area_key = fips;
            std::string name = "County";
            if (auto f = feature_by_fips.find(fips); f != feature_by_fips.end() && features.list[f->second].has_name)
                name = features.list[f->second].name;
            interp.call({map_info, "configure", "-text", "Selected: " + name + " \u2022 FIPS " + fips});
            return;
        }
    }
}

void LogbookApp::choose_county_color() {
    if (selected_area_key.empty()) {
        dialogs().info("Area color", "Click a county or country on the map first.");
        return;
    }
    std::optional<std::string> color = dialogs().choose_color("", "Choose map area color");
    if (!color) return;
    db->set_color(selected_area_key, *color);
    draw_map();
}

void LogbookApp::clear_map() {
    if (!dialogs().yes_no("Clear Map / Start Over",
                          "Clear all worked-county progress and custom county colors from the map?\n\n"
                          "Your saved contact log will NOT be deleted. New contacts will begin a fresh map."))
        return;
    db->clear_map_progress();
    selected_fips.clear();
    selected_area_key.clear();
    interp.call({map_info, "configure", "-text", "Map cleared \u2022 new contacts will start fresh"});
    reset_map();
    status.set("Map progress cleared. Contact history was preserved.");
}
