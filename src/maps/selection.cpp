// Colour view and band/mode filter, per-area colours, the selection by click, custom area colours
// and "Clear Map / Start Over". UI thread.
#include "maps/map_view.h"

#include "maps/canvas_tags.h"
#include "maps/colors.h"

namespace maps {

// Rebuilds the entries for the present colour view and goes back to the first one, since the old
// choice may not exist in the new list. The list must not be empty, because front() is taken
// unchecked. The value is set even while there is no filter box.
void MapView::update_filter() {
    filter_entries_ = filter_entries(color_view());
    filter_value_.set(filter_entries_->front());
    if (!filter_box_.empty()) _show_filter_entries();
    draw_map();
}

void MapView::_show_filter_entries() {
    tk::Interp& interp = ui_.interp;
    interp.call({filter_box_, "configure", "-values", tk::list(*filter_entries_)});
    // With a single entry there is nothing to choose; "readonly" lets the user pick from the list
    // but not type.
    interp.call({filter_box_, "configure", "-state", filter_entries_->size() > 1 ? "readonly" : "disabled"});
}

void MapView::map_click(double x, double y) {
    tk::Interp& interp = ui_.interp;
    if (canvas_.empty()) return;
    const std::string_view country_prefix = tags::kCountryPrefix, fips_prefix = tags::kFipsPrefix;
    std::vector<tk::Obj> hits = interp.call({canvas_, "find", "overlapping", x, y, x, y}).elements();
    // Tk lists the hits from the lowest item up, so walking backwards tries the topmost first.
    // Items with neither prefix are passed over, which lets a click on a marker reach the area
    // beneath it. If no area is hit, the selection stays.
    for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
        std::vector<tk::Obj> item_tags = interp.call({canvas_, "gettags", *it}).elements();
        std::string country, fips;
        bool has_country = false, has_fips = false;
        for (const tk::Obj& t : item_tags) {
            std::string s = t.text();
            if (!has_country && s.starts_with(country_prefix)) {
                has_country = true;
                country = s.substr(country_prefix.size());
            } else if (!has_fips && s.starts_with(fips_prefix)) {
                has_fips = true;
                fips = s.substr(fips_prefix.size());
            }
        }
        if (has_country) {
            // Countries and counties share this one key, which choose_county_color stores the
            // colour under; a county's key is its bare FIPS text.
            selected_area_key_ = country_area_key(country);
            _show_info("Selected country: " + country);
            return;
        }
        if (has_fips) {
            selected_fips_ = fips;
            selected_area_key_ = fips;
            std::string name = "County";
            if (const Feature* f = boundaries_.county(fips); f && f->has_name) name = f->name;
            _show_info("Selected: " + name + " \u2022 FIPS " + fips);
            return;
        }
    }
}

void MapView::choose_county_color() {
    if (selected_area_key_.empty()) {
        ui_.dialogs.info("Area color", "Click a county or country on the map first.");
        return;
    }
    std::optional<std::string> color = ui_.dialogs.choose_color("", "Choose map area color");
    if (!color) return;
    // A false result is reported to the user, and the map is redrawn either way.
    if (!db_.set_color(selected_area_key_, *color)) ui_.write_waits("map colour");
    draw_map();
}

void MapView::clear_map() {
    if (!ui_.dialogs.yes_no("Clear Map / Start Over",
                          "Clear all worked-county progress and custom county colors from the map?\n\n"
                          "Your saved contact log will NOT be deleted. New contacts will begin a fresh map."))
        return;
    // The result is kept for the closing message only: the selection, view and picture start over
    // even when it is false.
    const bool cleared = db_.clear_map_progress();
    selected_fips_.clear();
    // An empty key makes choose_county_color ask for a click again.
    selected_area_key_.clear();
    _show_info("Map cleared \u2022 new contacts will start fresh");
    // This only sets the zoom and pan numbers, so it has to come before the redraw that shows
    // them.
    _reset_view();
    draw_map();  // the fills and plot without the cleared progress, at the start view
    if (cleared)
        ui_.status("Map progress cleared. Contact history was preserved.");
    else
        ui_.write_waits("\"Clear Map\"");
}

}  // namespace maps
