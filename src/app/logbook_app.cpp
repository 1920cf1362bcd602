#include "app/logbook_app.h"

#include "domain/settings_keys.h"
#include "store/lookup_cache.h"
#include "store/spot_needs.h"
#include "spots/cluster_line.h"
#include "station/rig_tune.h"
#include "platform/credentials.h"
#include "platform/background.h"
#include "spots/spot_overlay.h"
#include "spots/spots_window.h"
#include "dxcc/resolver.h"

#include <cmath>
#include <filesystem>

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
#include "store/country_fill.h"
#include "maps/boundary_sets.h"
#include "maps/day_night.h"
#include "maps/dx_plot.h"
#include "maps/map_view.h"
#include "parks/park_directory.h"
#include "platform/theme.h"
#include "platform/ui_fonts.h"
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

LogbookApp::LogbookApp(Services svc) : services(std::move(svc)) {
    if (!services.dialogs) services.dialogs = std::make_unique<TkDialogs>(interp);
    if (!services.clock) services.clock = std::make_unique<Clock>();
    if (!services.browser) services.browser = std::make_unique<Browser>();

    interp.call({"wm", "title", ".", std::string(APP_NAME) + " v" + VERSION});
    interp.call({"wm", "geometry", ".", "1280x820"});
    interp.call({"wm", "minsize", ".", 980, 650});

    settings = WebSettings::from_environment();
    paths = DataPaths::from_environment();
    db = std::make_unique<Database>(paths.DB_PATH);
    // The window's writes wait for the start-up work's short transactions, never behind them.
    store::wait_for_locks_in_steps(db->conn(), kStoreWaitMs);

    _load_branding();

    // What every feature gets: the status line, the seams and the options of its requests.
    status = std::make_unique<StatusBar>(interp);
    interp.set_error_handler([this](const std::string& m) { status->report_failure(m); });
    HttpOptions http;
    http.ca_bundle = settings.ca_bundle;
    http.user_agent = user_agent();
    ui = std::make_unique<Ui>(Ui{interp, *services.dialogs, *services.clock, *services.browser,
                                 [this](const std::string& text) { status->show(text); }, http,
                                 services.start_timers});

    // The features.
    lookup_cache = std::make_unique<LookupCache>(db->connection());
    log = std::make_unique<LogTab>(*ui, db->contacts(), db->parks(), db->settings(),
                                   LogTabConfig{settings.CALLOOK_URL, settings.FCC_CENSUS_URL, APP_NAME, paths.DB_PATH,
                                                [this] { return _callbook_account(); }, lookup_cache.get()});
    log_import = std::make_unique<LogImport>(*ui, db->connection(), db->contacts(), LogImportConfig{paths.DB_PATH, paths.APP_DIR, APP_NAME});
    parks = std::make_unique<ParkDirectory>(*ui, db->parks(), db->settings(), settings.POTA_PARKS_URL);
    parks->use_log_file(paths.DB_PATH);
    boundaries = std::make_unique<maps::BoundarySets>(
        *ui, maps::BoundaryConfig{{settings.COUNTY_URL, paths.COUNTY_CACHE},
                                  {settings.STATE_URL, paths.STATE_CACHE},
                                  {settings.WORLD_URL, paths.WORLD_CACHE}});
    map = std::make_unique<maps::MapView>(*ui, db->map_state(), db->contacts(), *boundaries);
    propagation = std::make_unique<PropagationFeed>(*ui, settings.PROPAGATION_URL);
    day_night = std::make_unique<maps::DayNightOverlay>(*services.clock);
    dx_plot = std::make_unique<maps::DxPlotOverlay>(map->contacts());
    propagation_panel = std::make_unique<propagation::PanelOverlay>(*propagation);
    qsl = std::make_unique<QslMaker>(
        *ui, QslPaths{paths.APP_DIR, paths.CUSTOM_QSL_IMAGE, paths.QSL_PRINT_FILE},
        [this] { return log->selected_contact(); },
        [this] { interp.call({pages.tabs, "select", pages.qsl_tab}); });
    band_plan = std::make_unique<BandPlanTab>(*ui, settings.ARRL_CHART_URL, settings.FCC_RULES_URL);
    about = std::make_unique<AboutTab>(*ui, settings.DONATION_URL, logo_about);
    station = std::make_unique<StationLinks>(*ui, db->contacts(), db->settings());
    station_window = std::make_unique<StationWindow>(*ui, *station, db->settings());
    qsl_services = std::make_unique<QslServicesWindow>(*ui, db->confirmations(), db->settings(),
                                                       qslservices::ServiceSettings::from_environment(user_agent()));
    about->set_backups_folder((std::filesystem::path(paths.APP_DIR) / "backups").string());
    prefixes = std::make_unique<dxcc::PrefixTable>();
    awards = std::make_unique<dxcc::AwardWindow>(*ui, db->contacts(), [this] { return static_cast<long long>(boundaries->features().size()); });

    // How they meet.
    log->contacts_changed.connect([this] { map->redraw_when_shown(); });
    log->on_select_park = [this](const std::string& target) {
        parks->open_pota_selector(target, [this](const std::string& which, const std::string& reference, bool append) {
            log->set_park_field(which, reference, append);
        });
    };
    log_import->fips_source = [this] { return county_fips_lookup(boundaries->features()); };
    log_import->entity_source = [this]() -> std::function<void(Contact&)> {
        std::shared_ptr<const dxcc::CtyTable> table = prefixes->table();
        if (!table) return {};
        return [table](Contact& c) {
            dxcc::set_entity(c, dxcc::resolve(*table, c.callsign));
            // A record without a country gets its entity's, the name the world map colours.
            if (c.country.empty() && !c.entity.empty()) c.country = dxcc::world_country_name(c.entity);
        };
    };
    log_import->on_imported = [this] {
        log->refresh_log();
        log->contacts_changed.emit();
    };
    parks->parks_changed.connect([this] { log->update_pota_db_status(); });
    boundaries->loaded.connect([this](maps::SetKind kind) { map->boundaries_loaded(kind); });
    map->set_overlay(maps::OverlaySlot::DayNight, day_night.get());
    map->set_overlay(maps::OverlaySlot::Dx, dx_plot.get());
    map->set_overlay(maps::OverlaySlot::Propagation, propagation_panel.get());
    map->on_refresh_propagation = [this] { propagation->refresh_propagation(); };
    propagation->updated.connect([this] { map->draw_map(); });
    log->on_station_settings = [this] { station_window->open_station_settings(); };
    log->on_qsl_services = [this] { qsl_services->open_qsl_services(); };
    log->contact_updated.connect([this](long long id) { qsl_services->contact_edited(id); });
    log->contacts_changed.connect([this] { qsl_services->contacts_saved(); });
    qsl_services->on_confirmations_changed = [this] {
        log->refresh_log();
        awards->refresh();
    };
    station->on_follow = [this](const FormFollow& f) { log->follow_station(f); };
    log->station_now = [this] { return station->current_follow(); };
    log->keep_frequency_after_save = [this] { return station->settings().keep_frequency; };
    ui->keep_message = [this](const std::string& key, const std::string& text) { log->messages().keep(key, text); };
    ui->resolve_message = [this](const std::string& key) { log->messages().resolve(key); };
    station->contacts_logged.connect([this](const std::vector<long long>& ids) { log->contacts_added(ids); });
    station->form_accepts_rig_values = [this] { return !log->editing(); };
    station->fill_entity = [this](Contact& c) {
        log->fill_entity(c);
        if (c.country.empty() && !c.entity.empty()) c.country = dxcc::world_country_name(c.entity);
    };
    station->station_call_changed.connect([this](const std::string& call) { qsl->use_station_call(call); });
    log->set_prefix_table(prefixes.get());
    log->list().locked_now = [path = paths.DB_PATH] { return store::log_locked_now(path); };
    log->contacts_changed.connect([this] { awards->refresh(); });
    map->on_award_progress = [this] { awards->open_award_progress(); };
    boundaries->loaded.connect([this](maps::SetKind kind) {
        if (kind == maps::SetKind::Counties) awards->refresh();
    });

    // Spots: the window, the map's markers, the picks into the form.
    spots = std::make_unique<spots::SpotsWindow>(
        *ui, spots::SpotsConfig{settings.POTA_SPOTS_URL},
        [this](const std::string& call) -> std::optional<dxcc::Entity> {
            std::shared_ptr<const dxcc::CtyTable> table = prefixes->table();
            if (!table) return std::nullopt;
            return dxcc::resolve(*table, call);
        },
        [this] {
            spots::NeedIndex index;
            for (const NeedRow& r : spot_need_rows(db->connection()))
                index.add(r.dxcc, r.band, spots::mode_group(r.mode), r.confirmed, r.their_pota_ref);
            return index;
        });
    spot_overlay = std::make_unique<spots::SpotOverlay>(*spots);
    map->set_overlay(maps::OverlaySlot::Spots, spot_overlay.get());
    map->spots_switched.connect([this](bool on) { spot_overlay->set_shown(on); });
    spots->changed.connect([this] {
        spot_overlay->spots_changed();
        if (!spot_overlay->shown() || spots_redraw_pending_) return;
        spots_redraw_pending_ = true;  // a busy cluster redraws the map at most every two seconds
        interp.after(2000, [this] {
            spots_redraw_pending_ = false;
            map->redraw_overlay(maps::OverlaySlot::Spots);
        });
    });
    spots->picked.connect([this](const spots::ListedSpot& s) {
        log->fill_from_spot(s.spot.call, s.spot.kind == spots::SpotSource::Park ? s.spot.park_reference : "");
    });
    spots->tune.connect([this](const spots::ListedSpot& s) {
        const StationSettings& st = station->settings();
        if (!st.rig_enabled) {
            ui->status("Rig control off");
            return;
        }
        const RigTuneRequest r = rig_tune_request(st, s.spot.mode, s.spot.frequency_khz);
        const std::string what = s.spot.call + ": " + spots::khz_text(s.spot.frequency_khz) + " kHz" +
                                 (r.mode.empty() ? "" : " " + r.mode);
        ui->status("Tuning the rig to " + what + "\u2026");
        start_task(
            interp.poster(), [r] { return tune_rig(r); },
            [this, what](std::string problem) {
                ui->status(problem.empty() ? "Rig tuned to " + what : "Rig not tuned to " + what + ": " + problem);
            },
            [this](std::string err) { ui->status("Rig not tuned: " + err); });
    });
    spots->propagation_line.connect([this](const std::string& line) {
        propagation_panel->set_footer(line);
        map->redraw_when_shown();
    });
    log->contacts_changed.connect([this] { spots->log_changed(); });
    station_window->services_saved.connect([this](const ServiceSettings& s, const std::optional<std::string>& password) {
        if (password) {
            callbook_password = *password;
            // Into the system's credential store, on a worker (a D-Bus round trip); when none
            // answers the password stays for this run only and the status says so.
            const std::string secret = *password;
            start_task(
                interp.poster(), [secret] { return credentials::store(kCallbookPasswordName, secret); },
                [this](credentials::Outcome out) {
                    if (!out.ok)
                        ui->keep("callbook_password", "No credential store answered; the callbook password is kept "
                                                      "for this run only (" + out.error + ")");
                    else ui->resolve("callbook_password");
                },
                [](std::string) {});
        }
        log->callbook_changed();
        _apply_services(s);
    });

    _style();
    _build_ui();
    log->add_toolbar_button("spots", "Spots\u2026", [this] { spots->open_spots(); });
    interp.call({"bind", ".", "<F3>", interp.action("open_spots", [this] { spots->open_spots(); })});
    _load_prefixes();
    log->refresh_log();
    _start_startup_work();
    if (db->read_only(paths.DB_PATH)) log->set_read_only(paths.DB_PATH);
    station->use_log_file(paths.DB_PATH);
    station->start();
    _apply_services(station_window->services());
    // The callbook password from the system's credential store, read once on a worker.
    start_task(
        interp.poster(),
        [] {
            credentials::Outcome out;
            return credentials::lookup(kCallbookPasswordName, out).value_or("");
        },
        [this](std::string secret) {
            if (callbook_password.empty()) callbook_password = secret;
        },
        [](std::string) {});

    if (services.start_timers) {
        interp.after(200, [this] { boundaries->load_counties(); });
        interp.after(400, [this] { boundaries->load_world(); });
        interp.after(800, [this] { propagation->refresh_propagation(); });
        interp.after(60000, [this] { map->refresh_time_layers(); });
        interp.after(propagation->period_ms(), [this] { propagation->scheduled_propagation(); });
    }
}

LogbookApp::~LogbookApp() {
    startup_work.reset();  // stops the worker between steps and waits for it
    interp.close_posts();
}

void LogbookApp::_apply_services(const ServiceSettings& s) {
    const std::string login = s.cluster_call.empty() ? station->settings().my_call : s.cluster_call;
    spots->apply_cluster({s.cluster_node, login, s.cluster_connect});
}

lookup::CallbookAccount LogbookApp::_callbook_account() {
    lookup::CallbookAccount a;
    a.kind = lookup::callbook_from_name(db->get_setting(settings_keys::callbook, "US only"));
    a.user = db->get_setting(settings_keys::callbook_user, "");
    a.password = callbook_password;
    a.qrz_url = settings.QRZXML_URL;
    a.hamqth_url = settings.HAMQTH_URL;
    a.agent = user_agent();
    return a;
}

int branding_factor(long long width) { return static_cast<int>(std::max<long long>(1, (width + 319) / 320)); }

void LogbookApp::_load_branding() {
    logo_full.clear();
    logo_about.clear();
    try {
        const std::string file =
            services.logo_path.empty() ? resource_path("halvoran_logbook_logo.png") : services.logo_path;
        std::string full = interp.str({"image", "create", "photo", "::lb::logo_full", "-file", file});
        interp.call({"wm", "iconphoto", ".", "-default", full});
        long long width = interp.call({"image", "width", full}).as_int();
        int factor = branding_factor(width);
        std::string about = interp.str({"image", "create", "photo", "::lb::logo_about"});
        interp.call({about, "copy", full, "-subsample", factor, factor});
        logo_full = full;
        logo_about = about;
    } catch (const tk::Error&) {
        for (const char* name : {"::lb::logo_full", "::lb::logo_about"}) {
            try {
                interp.call({"image", "delete", name});
            } catch (const tk::Error&) {
            }
        }
        logo_full.clear();
        logo_about.clear();
    }
}

void LogbookApp::_style() {
    alias_windows_ui_font();
    ensure_vista_theme(interp);
    try {
        interp.call({"ttk::style", "theme", "use", "vista"});
    } catch (const tk::Error&) {
        // no such theme here: keep the current one
    }
    interp.call({"ttk::style", "configure", "Title.TLabel", "-font", tk::list({"Segoe UI", 18, "bold"}),
                 "-foreground", "#17324d"});
    interp.call({"ttk::style", "configure", "Accent.TButton", "-font", tk::list({"Segoe UI", 10, "bold"})});
}

void LogbookApp::_build_ui() {
    interp.call({"ttk::frame", ".header", "-padding", tk::list({14, 10, 14, 10})});
    interp.call({"pack", ".header", "-side", "top", "-fill", "x"});
    interp.call({"ttk::label", ".header.title", "-text", APP_NAME, "-style", "Title.TLabel"});
    interp.call({"pack", ".header.title", "-side", "left"});
    interp.call({"ttk::label", ".header.credit", "-text",
                 "Halvoran Software \u2022 Q7PLX \u2022 Made for operators who log every contact",
                 "-foreground", "#607080"});
    interp.call({"pack", ".header.credit", "-side", "right"});

    // The status bar is packed before the notebook so it keeps its line at the bottom when the
    // window shrinks; it is the last item in the stacking order either way.
    interp.call({"ttk::label", ".status", "-textvariable", status->var().name(), "-relief", "sunken", "-anchor", "w",
                 "-padding", 4});

    Pages& p = pages;
    p.tabs = ".tabs";
    const std::string& tabs = p.tabs;
    interp.call({"ttk::notebook", tabs});
    p.log_tab = tabs + ".log";
    p.map_tab = tabs + ".map";
    p.band_tab = tabs + ".band";
    p.qsl_tab = tabs + ".qsl";
    p.about_tab = tabs + ".about";
    const std::pair<std::string*, const char*> captions[] = {
        {&p.log_tab, " Log Contacts "},   {&p.map_tab, " USA / Worldwide Maps "}, {&p.band_tab, " Band Plan "},
        {&p.qsl_tab, " QSL Card Maker "}, {&p.about_tab, " About "}};
    for (const auto& [path, caption] : captions) {
        interp.call({"ttk::frame", *path});
        interp.call({tabs, "add", *path, "-text", caption});
    }
    interp.call({"pack", ".status", "-side", "bottom", "-fill", "x"});
    interp.call({"pack", tabs, "-side", "top", "-fill", "both", "-expand", 1, "-padx", 10, "-pady", tk::list({0, 4})});

    log->build_log_tab(p.log_tab);
    log_import->build(log->toolbar(), [this](const std::string& button) { log->place_after_exports(button); });
    map->build_map_tab(p.map_tab);
    band_plan->build_band_plan(p.band_tab);
    qsl->build_qsl_maker(p.qsl_tab);
    about->build_about(p.about_tab);
}

// The country-prefix table (a cty.dat in the data folder wins over the package's). A file that
// cannot be read leaves the last good table (or none) and says so once; saving goes on with the
// entity left empty.
void LogbookApp::_load_prefixes() {
    std::string failure = prefixes->reload(paths.APP_DIR);
    if (!failure.empty()) ui->keep("prefixes", failure);
    else ui->resolve("prefixes");
}

// The once-a-day copy of the log and the entity fill of contacts stored without one, on a worker
// (StartupWork), so the window answers while they run however large the log.
void LogbookApp::_start_startup_work() {
    StartupWork::Job job;
    job.db_path = paths.DB_PATH;
    job.data_folder = paths.APP_DIR;
    job.now = ui->now();
    job.backup_due = !backup::backed_up_today(paths.APP_DIR, job.now);
    std::shared_ptr<const dxcc::CtyTable> table = prefixes->table();
    if (table && !db->read_only(paths.DB_PATH))  // a read-only log keeps its contacts as they are
        job.fill = [table](Contact& c) { dxcc::set_entity(c, dxcc::resolve(*table, c.callsign)); };
    startup_work = std::make_unique<StartupWork>(interp.poster(), std::move(job),
                                                 [this](const StartupWorkOutcome& out) { _startup_work_done(out); });
}

void LogbookApp::_startup_work_done(const StartupWorkOutcome& out) {
    startup_outcome_ = std::make_shared<const StartupWorkOutcome>(out);
    if (!out.backup_failure.empty()) ui->keep("backup", "Daily backup of the log failed: " + out.backup_failure);
    if (!out.fill_failure.empty()) status->show("DXCC entities of older contacts not filled: " + out.fill_failure);
    long long countries = 0;
    if (!out.damaged && !db->read_only(paths.DB_PATH)) {
        try {
            // Once for the contacts stored with an entity and no country (the entities just filled too).
            countries = fill_missing_countries(db->connection(),
                                               [](const std::string& entity) { return dxcc::world_country_name(entity); });
        } catch (const StoreError& e) {
            status->show(std::string("Countries of older contacts not filled: ") + e.what());
        }
    }
    if (out.filled > 0 || countries > 0) log->contacts_changed.emit();  // the award window and the map count them now
    if (!out.damaged) return;
    const std::string failure = "The log " + paths.DB_PATH + " is damaged (" + *out.damaged +
                                "), so today's backup was not made.";
    if (!out.offer) {
        services.dialogs->error(APP_NAME, failure + "\n\nNo backup that passes the check was found in " +
                                              (std::filesystem::path(paths.APP_DIR) / "backups").string() + ".");
        status->show("The log is damaged: no backup was made.");
        return;
    }
    if (!services.dialogs->yes_no(APP_NAME, restore_question(failure, *out.offer, ui->now()))) {
        status->show("The log is damaged: no backup was made.");
        return;
    }
    // The window closes; the entry point puts the backup in place and opens the window again.
    restore_requested = out.offer->file;
    interp.call({"destroy", "."});
}

bool LogbookApp::startup_work_done() const { return !startup_work || startup_work->finished(); }
