// The main window: owns the interpreter, the store, every widget, Tk variable and piece of
// state, and every handler. UI thread only; workers reach it solely through interp.post.
// Its operations are defined in the feature folders, one group per feature (see each section).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/constants.h"
#include "platform/browser.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/tk.h"
#include "contacts/lookup_parse.h"
#include "maps/canvas_items.h"
#include "maps/geodata.h"
#include "maps/projection.h"
#include "parks/park_search.h"
#include "propagation/feed.h"
#include "store/database.h"

namespace qsl {
struct CardSettings;
class CardImage;
class Draw;
class Font;
}  // namespace qsl

// Facilities the window uses that tests replace. Null members get the real implementation.
struct Services {
    std::unique_ptr<Dialogs> dialogs;
    std::unique_ptr<Clock> clock;
    std::unique_ptr<Browser> browser;
    bool start_timers = true;  // arm the start-up and periodic timers
    std::string logo_path;     // branding image; "" for the packaged asset
};

// Every factor-th pixel keeps the About logo at most 320 pixels wide.
int branding_factor(long long width);

class LogbookApp {
public:
    explicit LogbookApp(Services services = {});
    ~LogbookApp();
    LogbookApp(const LogbookApp&) = delete;
    LogbookApp& operator=(const LogbookApp&) = delete;

    void mainloop() { interp.mainloop(); }

    // ---- shell (app/) ----
    tk::Interp interp;
    WebSettings settings;
    DataPaths paths;
    Services services;
    std::unique_ptr<Database> db;
    std::string logo_full;   // Tk photo image name, "" when absent
    std::string logo_about;  // reduced branding image, "" when absent
    tk::Var status;
    tk::Var worked_before;
    tk::Var map_view;
    tk::Var map_scope;
    tk::Var show_day_night;
    tk::Var show_dx;
    tk::Var show_propagation;
    tk::Var filter_value;
    std::string tabs, log_tab, map_tab, band_tab, qsl_tab, about_tab;  // widget paths

    void _load_branding();
    void _style();
    void _build_ui();
    // Registers a Tcl command ::lb::<name> running fn; returns the command name.
    std::string action(const std::string& name, std::function<void()> fn);
    // Reports a failed action in the status bar (the background-error path).
    void report_failure(const std::string& message);
    Dialogs& dialogs() { return *services.dialogs; }
    std::chrono::system_clock::time_point now() const { return services.clock->now(); }

    // ---- About tab (app/about_tab.cpp) ----
    void _build_about();
    void open_donation_page();
    // A web address without its scheme, credentials, port, query and fragment, and without a
    // trailing "/" ("https://example.org/donate?x" -> "example.org/donate").
    static std::string short_web_address(const std::string& url);

    // ---- contact form and log list (contacts/log_tab.cpp) ----
    std::map<std::string, tk::Var> vars;
    std::string notes;           // entry path
    std::string worked_label;    // label path
    std::string pota_db_status;  // label path
    std::string count_label;     // label path
    std::string tree;            // tree view path
    void _build_log_tab();
    void save_qso();
    void check_worked_before(bool show_dialog = true);
    void refresh_log();
    void delete_selected();
    void _update_pota_db_status();  // "Park database: {count} parks"
    std::string callsign_entry;      // entry path
    std::map<std::string, std::string> form_values() const;

    // ---- callsign lookup (contacts/lookup.cpp) ----
    int lookup_timeout_seconds = lookup::TIMEOUT_SECONDS;  // per wait of each request
    void lookup_callsign();
    // Worker body: no member is read; the addresses and time-out come in by value.
    static lookup::LookupOutcome _lookup_worker(const std::string& call, const lookup::LookupEndpoints& where);
    void _apply_lookup(const lookup::LookupResult& values, const std::string& source);
    void _lookup_failed(const std::string& err);

    // ---- export (contacts/export.cpp) ----
    void export_adif();
    void export_csv();

    // ---- park directory (parks/park_selector.cpp) ----
    std::string pota_window;             // selector toplevel path; check _pota_selector_open()
    std::string pota_tree;               // the selector's park list
    tk::Var pota_search_var;             // the selector's search text (made with the window)
    std::string pota_selector_status;    // the selector's status label
    std::string pota_selector_target = "my";  // "my" or "their": the form field a selection fills
    parks::ParkIndex pota_index;         // copy of the park table the selector searches
    bool pota_index_stale = true;        // set by every park write made here
    void open_pota_selector(const std::string& target = "my");
    void refresh_pota_results();
    void select_pota_park();
    void add_manual_pota_park();
    void download_pota_database();
    // Worker thread: downloads and parses the park list; throws on failure or an unusable list.
    static std::vector<ParkRecord> _pota_download_worker(const std::string& url, const std::string& ca_bundle);
    void _apply_pota_records(const std::vector<ParkRecord>& records);
    void _pota_download_failed(const std::string& error);
    bool _pota_selector_open();

    // ---- maps (maps/) ----
    // Boundary sets (maps/boundary_load.cpp) and the layers prepared from them for drawing.
    maps::BoundarySet features, state_features, world_features;
    std::unordered_map<std::string, uint32_t> feature_by_fips;  // county key -> index in features
    maps::Layer county_layer, state_layer, world_layer;
    uint64_t boundary_generation = 0;  // bumped whenever a boundary set is applied
    void load_counties();
    void load_states();
    void load_world();
    void _set_geojson(maps::BoundarySet data);
    void _set_state_geojson(maps::BoundarySet data);
    void _set_world_geojson(maps::BoundarySet data);
    // Map tab controls (maps/map_tab.cpp).
    std::string canvas, map_hscroll, map_vscroll, map_info, filter_box;  // widget paths
    void _build_map_tab();
    void change_map_scope();
    // Drawing (maps/draw.cpp). map_items tracks the area and border items kept between redraws.
    maps::CanvasItems map_items;
    maps::View _map_view_now();
    void draw_map();
    void draw_world_map();
    void _draw_header(bool worldwide, double w, double h);
    // Colouring and selection (maps/selection.cpp).
    std::string selected_fips, selected_area_key;
    void update_filter();
    std::string _county_color(const std::string& fips, const std::vector<Row>& worked);
    std::string _world_color(const std::string& country, const std::vector<Row>& worked);
    void map_click(double x, double y);
    void choose_county_color();
    void clear_map();

    // ---- map navigation, DX plot, day/night (maps/navigation.cpp, dx_plot.cpp, day_night.cpp) ----
    double map_zoom = 1.0, map_pan_x = 0.0, map_pan_y = 0.0;
    std::optional<std::array<double, 4>> pan_start;
    void zoom_map(double factor, std::optional<std::pair<double, double>> at = std::nullopt);
    void map_wheel(int delta, double x, double y);
    void pan_begin(double x, double y);
    void pan_move(double x, double y);
    void reset_map();
    void map_scroll_x(const std::vector<std::string>& args);
    void map_scroll_y(const std::vector<std::string>& args);
    void _refresh_time_layers();
    void _draw_day_night(const maps::Projection& transform);
    void _draw_dx_points(const maps::Projection& transform, bool worldwide);
    void update_scrollbars();
    double _pan_limit(const std::string& axis);
    void _map_scroll(const std::string& axis, const std::vector<std::string>& args);
    // View changes are merged: each handler updates the view state at once and asks for one
    // picture update at the next turn of the event loop. That update moves the drawn map layers
    // when only the pan changed since the last complete redraw, and runs draw_map otherwise.
    struct DrawnMapView {
        bool valid = false;
        std::string scope;
        double zoom = 1.0, pan_x = 0.0, pan_y = 0.0;
        long long w = 0, h = 0;
        bool night = false;  // the day/night layer is part of the picture
    };
    DrawnMapView _drawn_view;          // the view of the picture on the canvas
    bool _view_update_pending = false;
    std::vector<int> _night_drawn;     // night cells of the last overlay, column * 45 + row
    std::string _night_label;          // its terminator time text
    void _request_view_update();
    void _update_view();
    void _pan_view(double dx, double dy);
    bool _zoom_view();  // false when the picture is not one this can rescale
    maps::Projection _current_projection();
    void _place_sun_marker();
    void _place_scrollbars();
    bool _map_loaded();
    long long _canvas_extent(const std::string& axis);

    // ---- propagation (propagation/) ----
    std::optional<PropagationRecord> propagation;  // the last good fetch; empty until the first
    int propagation_period_ms = 1800000;           // period of the scheduled fetch
    void refresh_propagation();
    void _scheduled_propagation();
    // Worker thread: fetches and parses the feed; throws with a readable text on any failure.
    static PropagationRecord _propagation_worker(const std::string& url, const std::string& ca_bundle);
    void _apply_propagation(PropagationRecord data);
    void _propagation_failed(const std::string& error);
    void _draw_propagation_panel(double width, double height);

    // ---- band plan (bandplan/) ----
    tk::Var band_search;    // the search text
    std::string band_tree;  // tree view path; "" until built
    void _build_band_plan();
    void filter_band_plan();

    // ---- QSL card maker (qsl/qsl_tab.cpp, qsl/qsl_actions.cpp; renderer in qsl/card_render.*) ----
    std::map<std::string, tk::Var> qsl_vars;  // card settings by key (my_call ... background)
    tk::Var qsl_bold;
    tk::Var qsl_italic;
    std::string qsl_canvas;         // preview canvas path; "" without the imaging facility
    std::string qsl_preview_image;  // photo shown on the canvas; "" until the first preview
    void _build_qsl_maker();
    qsl::CardSettings qsl_settings() const;  // the card settings as the controls hold them
    std::shared_ptr<const qsl::Font> _qsl_font(int size, bool bold = false, bool italic = false) const;
    void _draw_qsl_clipart(qsl::Draw& draw, const std::string& kind, const std::string& accent) const;
    void _apply_custom_qsl_image(qsl::CardImage& image) const;  // in place
    std::unique_ptr<qsl::CardImage> render_qsl_card() const;   // null without the imaging facility
    void choose_qsl_image();
    void update_qsl_preview();
    void choose_qsl_text_color();
    void choose_qsl_background();
    void load_qsl_from_selected();
    void save_qsl_card();
    void print_qsl_card();
};
