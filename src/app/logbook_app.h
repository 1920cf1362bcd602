// The main window: the owner of the interpreter, the services, the settings and paths, the store,
// the notebook and one component per feature. UI thread only. Its constructor builds the
// components and wires them together: that is where the features meet.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/constants.h"
#include "platform/browser.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/tk.h"
#include "platform/ui.h"
#include "lookup/callbook_client.h"
#include "station/service_settings.h"
#include "store/database.h"

class AboutTab;
class BandPlanTab;
class LogTab;
class LookupCache;
class LogImport;
class ParkDirectory;
class PropagationFeed;
class QslMaker;
class StatusBar;
class StationLinks;
class StationWindow;
class QslServicesWindow;
class StartupWork;
struct StartupWorkOutcome;
namespace maps {
class BoundarySets;
class DayNightOverlay;
class DxPlotOverlay;
class MapView;
}  // namespace maps
namespace propagation {
class PanelOverlay;
}
namespace spots {
class SpotsWindow;
class SpotOverlay;
}  // namespace spots
namespace dxcc {
class AwardWindow;
class PrefixTable;
}  // namespace dxcc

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

// The notebook and its five pages.
struct Pages {
    std::string tabs, log_tab, map_tab, band_tab, qsl_tab, about_tab;
};

class LogbookApp {
public:
    explicit LogbookApp(Services services = {});
    ~LogbookApp();
    LogbookApp(const LogbookApp&) = delete;
    LogbookApp& operator=(const LogbookApp&) = delete;

    void mainloop() { interp.mainloop(); }

    tk::Interp interp;
    WebSettings settings;
    DataPaths paths;
    Services services;
    std::unique_ptr<Database> db;
    std::string logo_full;   // Tk photo image name, "" when absent
    std::string logo_about;  // reduced branding image, "" when absent
    Pages pages;

    std::unique_ptr<StatusBar> status;
    std::unique_ptr<Ui> ui;
    std::unique_ptr<LogTab> log;
    std::unique_ptr<LogImport> log_import;
    std::unique_ptr<ParkDirectory> parks;
    std::unique_ptr<maps::BoundarySets> boundaries;
    std::unique_ptr<maps::MapView> map;
    std::unique_ptr<maps::DayNightOverlay> day_night;
    std::unique_ptr<maps::DxPlotOverlay> dx_plot;
    std::unique_ptr<PropagationFeed> propagation;
    std::unique_ptr<propagation::PanelOverlay> propagation_panel;
    std::unique_ptr<QslMaker> qsl;
    std::unique_ptr<BandPlanTab> band_plan;
    std::unique_ptr<AboutTab> about;
    std::unique_ptr<StationLinks> station;
    std::unique_ptr<StationWindow> station_window;
    std::unique_ptr<QslServicesWindow> qsl_services;
    std::unique_ptr<dxcc::PrefixTable> prefixes;  // the country-prefix table, loaded at start-up
    std::unique_ptr<dxcc::AwardWindow> awards;
    std::unique_ptr<StartupWork> startup_work;  // the daily backup and the entity fill, on a worker

    // Whether the start-up work has ended and its outcome was shown; then its outcome.
    bool startup_work_done() const;
    const StartupWorkOutcome* startup_work_outcome() const { return startup_outcome_.get(); }
    // Set when the operator chose to start from this backup in place of a damaged log; the
    // window is then closed (the entry point restores it and opens a new window).
    std::optional<std::filesystem::path> restore_requested;
    std::unique_ptr<spots::SpotsWindow> spots;
    std::unique_ptr<spots::SpotOverlay> spot_overlay;
    std::unique_ptr<LookupCache> lookup_cache;  // callbook answers kept in the log file
    std::string callbook_password;              // for this run, when no credential store answers

private:
    void _load_branding();
    void _style();
    void _build_ui();
    void _load_prefixes();
    void _start_startup_work();
    void _startup_work_done(const StartupWorkOutcome& out);
    std::shared_ptr<const StartupWorkOutcome> startup_outcome_;
    lookup::CallbookAccount _callbook_account();
    void _apply_services(const ServiceSettings& s);
    bool spots_redraw_pending_ = false;
};
