#include "app/logbook_app.h"

#include "domain/settings_keys.h"
#include "store/lookup_cache.h"
#include "store/queued_writes.h"
#include "store/spot_needs.h"
#include "spots/cluster_line.h"
#include "station/rig_tune.h"
#include "platform/credentials.h"
#include "platform/background.h"
#include "spots/spot_overlay.h"
#include "spots/spots_window.h"
#include "dxcc/resolver.h"

#include <cctype>
#include <cmath>
#include <filesystem>
#include <tuple>

#include "app/about_tab.h"
#include "app/startup_recovery.h"
#include "app/startup_work.h"
#include "app/status_bar.h"
#include "bandplan/band_plan_tab.h"
#include "maps/county_fips.h"
#include "log/log_import.h"
#include "log/log_list_view.h"
#include "log/log_tab.h"
#include "dxcc/award_window.h"
#include "dxcc/contact_entity.h"
#include "dxcc/prefix_table.h"
#include "dxcc/world_names.h"
#include "log/standing_messages.h"
#include "maps/boundary_sets.h"
#include "maps/day_night.h"
#include "maps/dx_plot.h"
#include "maps/map_view.h"
#include "parks/park_directory.h"
#include "platform/theme.h"
#include "platform/ui_fonts.h"
#include "platform/window_icon.h"
#include "propagation/panel.h"
#include "propagation/propagation_feed.h"
#include "qsl/qsl_maker.h"
#include "station/station_links.h"
#include "station/station_window.h"
#include "qslservices/qsl_services_window.h"
#include "store/backup.h"
#include "store/lock_wait.h"
#include "store/log_probe.h"

namespace {
constexpr int kStoreWaitMs = 5000;  // how long a store operation waits for a lock: a save's wait
}  // namespace

// The callbook password's name in the system's credential store.
static constexpr const char* kCallbookPasswordName = "Halvoran Logbook callbook password";

LogbookApp::LogbookApp(Services svc) : services_(std::move(svc)) {
    if (!services_.dialogs) services_.dialogs = std::make_unique<TkDialogs>(interp_);
    if (!services_.clock) services_.clock = std::make_unique<Clock>();
    if (!services_.browser) services_.browser = std::make_unique<Browser>();

    interp_.call({"wm", "title", ".", std::string(APP_NAME) + " v" + VERSION});
    interp_.call({"wm", "geometry", ".", "1280x820"});
    interp_.call({"wm", "minsize", ".", 980, 650});

    settings_ = WebSettings::from_environment();
    paths_ = DataPaths::from_environment();
    db_ = std::make_unique<Database>(paths_.DB_PATH);
    // The window's writes wait for the start-up work's short transactions, never behind them.
    store::wait_for_locks_in_steps(db_->conn(), kStoreWaitMs);

    _load_branding();

    // What every feature gets: the status line, the seams and the options of its requests.
    status_ = std::make_unique<StatusBar>(interp_);
    interp_.set_error_handler([this](const std::string& m) { status_->report_failure(m); });
    HttpOptions http;
    http.ca_bundle = settings_.ca_bundle;
    http.user_agent = user_agent();
    ui_ = std::make_unique<Ui>(Ui{interp_, *services_.dialogs, *services_.clock, *services_.browser,
                                 [this](const std::string& text) { status_->show(text); }, http,
                                 services_.start_timers});

    // Settings, parks by hand and map state that waited for another program's lock: stored, or
    // a line that stays when they finally failed.
    static constexpr const char* kQueuedWriteMessage = "queued_write";  // the standing message's key
    db_->settings().notify_writes(
        {[poster = interp_.poster(), ui = ui_.get()](const std::vector<std::string>& labels) {
             poster.post([ui, labels] {
                 ui->resolve(kQueuedWriteMessage);
                 ui->status("Saved " + store::labels_text(labels));
             });
         },
         [poster = interp_.poster(), ui = ui_.get()](const std::vector<std::string>& labels, const std::string& why) {
             poster.post([ui, labels, why] {
                 std::string what = labels.empty() ? std::string("settings") : store::labels_text(labels);
                 what[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(what[0])));
                 ui->keep(kQueuedWriteMessage, what + " NOT saved: " + why);
             });
         }});

    // The features.
    lookup_cache_ = std::make_unique<LookupCache>(db_->connection());
    log_ = std::make_unique<LogTab>(*ui_, db_->contacts(), db_->parks(), db_->settings(),
                                   LogTabConfig{settings_.CALLOOK_URL, settings_.FCC_CENSUS_URL, APP_NAME, paths_.DB_PATH,
                                                [this] { return _callbook_account(); }, lookup_cache_.get(),
                                                [this] { return station_->current_follow(); },
                                                [this] { return station_->settings().keep_frequency; }});
    log_import_ = std::make_unique<LogImport>(
        *ui_, db_->connection(), db_->contacts(),
        LogImportConfig{paths_.DB_PATH, paths_.APP_DIR, APP_NAME,
                        [this] { return county_fips_lookup(boundaries_->features()); },
                        [this]() -> std::function<void(Contact&)> {
                            std::shared_ptr<const dxcc::CtyTable> table = prefixes_->table();
                            if (!table) return {};
                            return [table](Contact& c) {
                                dxcc::set_entity(c, dxcc::resolve(*table, c.callsign));
                                // A record without a country gets its entity's, the name the world map colours.
                                if (c.country.empty() && !c.entity.empty()) c.country = dxcc::world_country_name(c.entity);
                            };
                        }});
    parks_ = std::make_unique<ParkDirectory>(*ui_, db_->parks(), db_->settings(), settings_.POTA_PARKS_URL);
    parks_->use_log_file(paths_.DB_PATH);
    boundaries_ = std::make_unique<maps::BoundarySets>(
        *ui_, maps::BoundaryConfig{{settings_.COUNTY_URL, paths_.COUNTY_CACHE},
                                  {settings_.STATE_URL, paths_.STATE_CACHE},
                                  {settings_.WORLD_URL, paths_.WORLD_CACHE}});
    map_ = std::make_unique<maps::MapView>(*ui_, db_->map_state(), db_->contacts(), *boundaries_);
    propagation_ = std::make_unique<PropagationFeed>(*ui_, settings_.PROPAGATION_URL);
    day_night_ = std::make_unique<maps::DayNightOverlay>(*services_.clock);
    dx_plot_ = std::make_unique<maps::DxPlotOverlay>(map_->contacts());
    propagation_panel_ = std::make_unique<propagation::PanelOverlay>(*propagation_);
    qsl_ = std::make_unique<QslMaker>(*ui_, QslPaths{paths_.APP_DIR, paths_.CUSTOM_QSL_IMAGE, paths_.QSL_PRINT_FILE},
                                      [this] { return log_->selected_contact(); });
    band_plan_ = std::make_unique<BandPlanTab>(*ui_, settings_.ARRL_CHART_URL, settings_.FCC_RULES_URL);
    about_ = std::make_unique<AboutTab>(*ui_, settings_.DONATION_URL, logo_about_);
    station_ = std::make_unique<StationLinks>(*ui_, db_->contacts(), db_->settings(),
                                              StationQueries{[this] { return !log_->editing(); },
                                                             [this](Contact& c) {
                                                                 log_->fill_entity(c);
                                                                 if (c.country.empty() && !c.entity.empty())
                                                                     c.country = dxcc::world_country_name(c.entity);
                                                             }});
    station_window_ = std::make_unique<StationWindow>(*ui_, *station_, db_->settings());
    qsl_services_ = std::make_unique<QslServicesWindow>(*ui_, db_->confirmations(), db_->settings(),
                                                       qslservices::ServiceSettings::from_environment(user_agent()));
    about_->set_backups_folder((std::filesystem::path(paths_.APP_DIR) / "backups").string());
    prefixes_ = std::make_unique<dxcc::PrefixTable>();
    awards_ = std::make_unique<dxcc::AwardWindow>(*ui_, db_->contacts(), [this] { return static_cast<long long>(boundaries_->features().size()); });

    // How they meet: each notification is a Signal connected here; what a component asks of
    // the others (queries returning a value) was handed to its constructor above.
    log_->contacts_changed.connect([this] { map_->redraw_when_shown(); });
    log_->select_park_asked.connect([this](ParkField target) { parks_->open_pota_selector(target); });
    parks_->park_chosen.connect([this](ParkField target, const std::string& reference, bool append) {
        log_->set_park_field(target, reference, append);
    });
    qsl_->show_page_asked.connect([this] { interp_.call({pages_.tabs, "select", pages_.qsl_tab}); });
    log_import_->imported.connect([this] { log_->contacts_imported(); });
    parks_->parks_changed.connect([this] { log_->update_pota_db_status(); });
    // A boundary set builds the map page, still hidden: making its thousands of items is the
    // long part of the map's first showing, and done here the first switch to the page only lays
    // it out and draws (49 ms on Linux with the county set, against 84-109 ms built on the switch).
    boundaries_->loaded.connect([this](maps::SetKind kind) {
        ensure_built(pages_.map_tab);
        map_->boundaries_loaded(kind);
    });
    map_->set_overlay(maps::OverlaySlot::DayNight, day_night_.get());
    map_->set_overlay(maps::OverlaySlot::Dx, dx_plot_.get());
    map_->set_overlay(maps::OverlaySlot::Propagation, propagation_panel_.get());
    map_->refresh_propagation_asked.connect([this] { propagation_->refresh_propagation(); });
    propagation_->updated.connect([this] { map_->draw_map(); });
    log_->station_settings_asked.connect([this] { station_window_->open_station_settings(); });
    log_->qsl_services_asked.connect([this] { qsl_services_->open_qsl_services(); });
    log_->contact_updated.connect([this](long long id) { qsl_services_->contact_edited(id); });
    log_->contacts_changed.connect([this] { qsl_services_->contacts_saved(); });
    qsl_services_->confirmations_changed.connect([this] {
        log_->refresh_log();
        awards_->refresh();
    });
    station_->follow.connect([this](const FormFollow& f) { log_->follow_station(f); });
    ui_->message_kept.connect([this](const std::string& key, const std::string& text) { log_->messages().keep(key, text); });
    ui_->message_resolved.connect([this](const std::string& key) { log_->messages().resolve(key); });
    station_->contacts_logged.connect([this](const std::vector<long long>& ids) { log_->contacts_added(ids); });
    station_->station_call_changed.connect([this](const std::string& call) { qsl_->use_station_call(call); });
    log_->set_prefix_table(prefixes_.get());
    log_->contacts_changed.connect([this] { awards_->refresh(); });
    map_->award_progress_asked.connect([this] { awards_->open_award_progress(); });
    boundaries_->loaded.connect([this](maps::SetKind kind) {
        if (kind == maps::SetKind::Counties) awards_->refresh();
    });

    // Spots: the window, the map's markers, the picks into the form.
    spots_ = std::make_unique<spots::SpotsWindow>(
        *ui_, spots::SpotsConfig{settings_.POTA_SPOTS_URL},
        [this](const std::string& call) -> std::optional<dxcc::Entity> {
            std::shared_ptr<const dxcc::CtyTable> table = prefixes_->table();
            if (!table) return std::nullopt;
            return dxcc::resolve(*table, call);
        },
        [this] {
            spots::NeedIndex index;
            for (const NeedRow& r : spot_need_rows(db_->connection()))
                index.add(r.dxcc, r.band, spots::mode_group(r.mode), r.confirmed, r.their_pota_ref);
            return index;
        });
    spot_overlay_ = std::make_unique<spots::SpotOverlay>(*spots_);
    map_->set_overlay(maps::OverlaySlot::Spots, spot_overlay_.get());
    map_->spots_switched.connect([this](bool on) { spot_overlay_->set_shown(on); });
    spots_->changed.connect([this] {
        spot_overlay_->spots_changed();
        if (!spot_overlay_->shown() || spots_redraw_pending_) return;
        spots_redraw_pending_ = true;  // a busy cluster redraws the map at most every two seconds
        interp_.after(2000, [this] {
            spots_redraw_pending_ = false;
            map_->redraw_overlay(maps::OverlaySlot::Spots);
        });
    });
    spots_->picked.connect([this](const spots::ListedSpot& s) {
        log_->fill_from_spot(s.spot.call, s.spot.kind == spots::SpotSource::Park ? s.spot.park_reference : "");
    });
    spots_->tune.connect([this](const spots::ListedSpot& s) {
        const StationSettings& st = station_->settings();
        if (!st.rig_enabled) {
            ui_->status("Rig control off");
            return;
        }
        const RigTuneRequest r = rig_tune_request(st, s.spot.mode, s.spot.frequency_khz);
        const std::string what = s.spot.call + ": " + spots::khz_text(s.spot.frequency_khz) + " kHz" +
                                 (r.mode.empty() ? "" : " " + r.mode);
        ui_->status("Tuning the rig to " + what + "\u2026");
        start_task(
            interp_.poster(), [r] { return tune_rig(r); },
            [this, what, r, spot_mode = s.spot.mode](std::string problem) {
                if (problem.empty()) log_->take_spot_mode(spot_mode, r.mode);
                ui_->status(problem.empty() ? "Rig tuned to " + what : "Rig not tuned to " + what + ": " + problem);
            },
            [this](std::string err) { ui_->status("Rig not tuned: " + err); });
    });
    spots_->propagation_line.connect([this](const std::string& line) {
        propagation_panel_->set_footer(line);
        map_->redraw_when_shown();
    });
    log_->contacts_changed.connect([this] { spots_->log_changed(); });
    station_window_->services_saved.connect([this](const ServiceSettings& s, const std::optional<std::string>& password) {
        if (password) {
            callbook_password_ = *password;
            // Into the system's credential store, on a worker (a D-Bus round trip); when none
            // answers the password stays for this run only and the status says so.
            const std::string secret = *password;
            start_task(
                interp_.poster(), [secret] { return credentials::store(kCallbookPasswordName, secret); },
                [this](credentials::Outcome out) {
                    if (!out.ok)
                        ui_->keep("callbook_password", "No credential store answered; the callbook password is kept "
                                                      "for this run only (" + out.error + ")");
                    else ui_->resolve("callbook_password");
                },
                [](std::string) {});
        }
        log_->callbook_changed();
        _apply_services(s);
    });

    _style();
    _build_ui();
    log_->add_toolbar_button("spots", "Spots\u2026", [this] { spots_->open_spots(); });
    interp_.call({"bind", ".", "<F3>", interp_.action("open_spots", [this] { spots_->open_spots(); })});
    _load_prefixes();
    log_->refresh_log();
    _start_startup_work();
    if (db_->read_only(paths_.DB_PATH)) log_->set_read_only(paths_.DB_PATH);
    station_->use_log_file(paths_.DB_PATH);
    station_->start();
    _apply_services(station_window_->services());
    // The callbook password from the system's credential store, read once on a worker.
    start_task(
        interp_.poster(),
        [] {
            credentials::Outcome out;
            return credentials::lookup(kCallbookPasswordName, out).value_or("");
        },
        [this](std::string secret) {
            if (callbook_password_.empty()) callbook_password_ = secret;
        },
        [](std::string) {});

    if (services_.start_timers) {
        interp_.after(200, [this] { boundaries_->load_counties(); });
        interp_.after(400, [this] { boundaries_->load_world(); });
        interp_.after(800, [this] { propagation_->refresh_propagation(); });
        interp_.after(60000, [this] { map_->refresh_time_layers(); });
        interp_.after(propagation_->period_ms(), [this] { propagation_->scheduled_propagation(); });
    }
}

LogbookApp::~LogbookApp() {
    startup_work_.reset();  // stops the worker between steps and waits for it
    interp_.close_posts();
}

void LogbookApp::_apply_services(const ServiceSettings& s) {
    const std::string login = s.cluster_call.empty() ? station_->settings().my_call : s.cluster_call;
    spots_->apply_cluster({s.cluster_node, login, s.cluster_connect});
}

lookup::CallbookAccount LogbookApp::_callbook_account() {
    lookup::CallbookAccount a;
    a.kind = lookup::callbook_from_name(db_->get_setting(settings_keys::callbook, "US only"));
    a.user = db_->get_setting(settings_keys::callbook_user, "");
    a.password = callbook_password_;
    a.qrz_url = settings_.QRZXML_URL;
    a.hamqth_url = settings_.HAMQTH_URL;
    a.agent = user_agent();
    return a;
}

int branding_factor(long long width) { return static_cast<int>(std::max<long long>(1, (width + 319) / 320)); }

void LogbookApp::_load_branding() {
    logo_full_.clear();
    logo_about_.clear();
    try {
        const std::string file =
            services_.logo_path.empty() ? resource_path("halvoran_logbook_logo.png") : services_.logo_path;
        std::string full = interp_.str({"image", "create", "photo", "::lb::logo_full", "-file", file});
        long long width = interp_.call({"image", "width", full}).as_int();
        int factor = branding_factor(width);
        std::string reduced = interp_.str({"image", "create", "photo", "::lb::logo_about"});
        interp_.call({reduced, "copy", full, "-subsample", factor, factor});
        // The window icon from the reduced image: title bars and task bars show at most 256
        // pixels, and the full image cost several milliseconds to hand over at each start (a
        // 700-pixel icon is 840 KB for the X server, a Windows icon built from every pixel).
        // On Windows the windows have the program file's icon already (the same logo).
        if (!program_file_gives_window_icon()) interp_.call({"wm", "iconphoto", ".", "-default", reduced});
        logo_full_ = full;
        logo_about_ = reduced;
    } catch (const tk::Error&) {
        for (const char* name : {"::lb::logo_full", "::lb::logo_about"}) {
            try {
                interp_.call({"image", "delete", name});
            } catch (const tk::Error&) {
            }
        }
        logo_full_.clear();
        logo_about_.clear();
    }
}

void LogbookApp::_style() {
    alias_windows_ui_font();
    ensure_vista_theme(interp_);
    try {
        interp_.call({"ttk::style", "theme", "use", "vista"});
    } catch (const tk::Error&) {
        // no such theme here: keep the current one
    }
    interp_.call({"ttk::style", "configure", "Title.TLabel", "-font", tk::list({"Segoe UI", 18, "bold"}),
                 "-foreground", "#17324d"});
    interp_.call({"ttk::style", "configure", "Accent.TButton", "-font", tk::list({"Segoe UI", 10, "bold"})});
}

void LogbookApp::_build_ui() {
    interp_.call({"ttk::frame", ".header", "-padding", tk::list({14, 10, 14, 10})});
    interp_.call({"pack", ".header", "-side", "top", "-fill", "x"});
    interp_.call({"ttk::label", ".header.title", "-text", APP_NAME, "-style", "Title.TLabel"});
    interp_.call({"pack", ".header.title", "-side", "left"});
    interp_.call({"ttk::label", ".header.credit", "-text",
                 "Halvoran Software \u2022 Q7PLX \u2022 Made for operators who log every contact",
                 "-foreground", "#607080"});
    interp_.call({"pack", ".header.credit", "-side", "right"});

    // The status bar is packed before the notebook so it keeps its line at the bottom when the
    // window shrinks; it is the last item in the stacking order either way.
    interp_.call({"ttk::label", ".status", "-textvariable", status_->var().name(), "-relief", "sunken", "-anchor", "w",
                 "-padding", 4});

    Pages& p = pages_;
    p.tabs = ".tabs";
    const std::string& tabs = p.tabs;
    interp_.call({"ttk::notebook", tabs});
    p.log_tab = tabs + ".log";
    p.map_tab = tabs + ".map";
    p.band_tab = tabs + ".band";
    p.qsl_tab = tabs + ".qsl";
    p.about_tab = tabs + ".about";
    const std::pair<std::string*, const char*> captions[] = {
        {&p.log_tab, " Log Contacts "},   {&p.map_tab, " USA / Worldwide Maps "}, {&p.band_tab, " Band Plan "},
        {&p.qsl_tab, " QSL Card Maker "}, {&p.about_tab, " About "}};
    for (const auto& [path, caption] : captions) {
        interp_.call({"ttk::frame", *path});
        interp_.call({tabs, "add", *path, "-text", caption});
    }
    interp_.call({"pack", ".status", "-side", "bottom", "-fill", "x"});
    interp_.call({"pack", tabs, "-side", "top", "-fill", "both", "-expand", 1, "-padx", 10, "-pady", tk::list({0, 4})});

    log_->build_log_tab(p.log_tab);
    log_import_->build(log_->toolbar(), [this](const std::string& button) { log_->place_after_exports(button); });
    // The other pages when first shown: Tk maps a notebook page, and delivers its <Map> at once,
    // inside the `select` that shows it (or when the notebook itself is mapped), so the page is
    // built before anything of it is drawn.
    const std::tuple<const std::string*, const char*, std::function<void()>> later[] = {
        {&p.map_tab, "map", [this] { map_->build_map_tab(pages_.map_tab); }},
        {&p.band_tab, "band", [this] { band_plan_->build_band_plan(pages_.band_tab); }},
        {&p.qsl_tab, "qsl", [this] { qsl_->build_qsl_maker(pages_.qsl_tab); }},
        {&p.about_tab, "about", [this] { about_->build_about(pages_.about_tab); }}};
    for (const auto& [page, name, build] : later) {
        unbuilt_pages_.emplace(*page, build);
        interp_.call({"bind", *page, "<Map>",
                      interp_.action(std::string("build_page_") + name, [this, page = *page] { ensure_built(page); })});
    }
}

void LogbookApp::ensure_built(const std::string& page) {
    auto it = unbuilt_pages_.find(page);
    if (it == unbuilt_pages_.end()) return;
    const std::function<void()> build = std::move(it->second);
    unbuilt_pages_.erase(it);  // once, even when the build fails part way
    interp_.call({"bind", page, "<Map>", ""});
    build();
}

// The country-prefix table (a cty.dat in the data folder wins over the package's). A file that
// cannot be read leaves the last good table (or none) and says so once; saving goes on with the
// entity left empty.
void LogbookApp::_load_prefixes() {
    std::string failure = prefixes_->reload(paths_.APP_DIR);
    if (!failure.empty()) ui_->keep("prefixes", failure);
    else ui_->resolve("prefixes");
}

// The once-a-day copy of the log and the entity fill of contacts stored without one, on a worker
// (StartupWork), so the window answers while they run however large the log.
void LogbookApp::_start_startup_work() {
    StartupWork::Job job;
    job.db_path = paths_.DB_PATH;
    job.data_folder = paths_.APP_DIR;
    job.now = ui_->now();
    job.backup_due = !backup::backed_up_today(paths_.APP_DIR, job.now);
    std::shared_ptr<const dxcc::CtyTable> table = prefixes_->table();
    if (!db_->read_only(paths_.DB_PATH)) {  // a read-only log keeps its contacts as they are
        if (table) job.fill = [table](Contact& c) { dxcc::set_entity(c, dxcc::resolve(*table, c.callsign)); };
        job.country_of = [](const std::string& entity) { return dxcc::world_country_name(entity); };
    }
    const bool writes = job.backup_due || job.fill;
    startup_work_ = std::make_unique<StartupWork>(interp_.poster(), std::move(job),
                                                 [this](const StartupWorkOutcome& out) { _startup_work_done(out); });
    log_->set_writes_on_worker(writes);
}

void LogbookApp::_startup_work_done(const StartupWorkOutcome& out) {
    startup_outcome_ = std::make_shared<const StartupWorkOutcome>(out);
    log_->set_writes_on_worker(false);
    if (!out.backup_failure.empty()) ui_->keep("backup", "Daily backup of the log failed: " + out.backup_failure);
    if (!out.fill_failure.empty()) status_->show("DXCC entities of older contacts not filled: " + out.fill_failure);
    if (!out.country_failure.empty())
        status_->show(std::string("Countries of older contacts not filled: ") + out.country_failure);
    if (out.filled > 0 || out.countries > 0) log_->contacts_filled();  // the award window and the map count them now
    if (!out.damaged) return;
    const std::string failure = "The log " + paths_.DB_PATH + " is damaged (" + *out.damaged +
                                "), so today's backup was not made.";
    if (!out.offer) {
        services_.dialogs->error(APP_NAME, failure + "\n\nNo backup that passes the check was found in " +
                                              (std::filesystem::path(paths_.APP_DIR) / "backups").string() + ".");
        status_->show("The log is damaged: no backup was made.");
        return;
    }
    if (!services_.dialogs->yes_no(APP_NAME, restore_question(failure, *out.offer, ui_->now()))) {
        status_->show("The log is damaged: no backup was made.");
        return;
    }
    // The window closes; the entry point puts the backup in place and opens the window again.
    restore_requested_ = out.offer->file;
    interp_.call({"destroy", "."});
}

bool LogbookApp::startup_work_done() const { return !startup_work_ || startup_work_->finished(); }
