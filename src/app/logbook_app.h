// The main window: the owner of the interpreter, the services, the settings and paths, the store,
// the notebook and one component per feature. UI thread only. Its constructor builds the
// components and wires them together: that is where the features meet.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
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

// The notebook and its five pages. The Log page is built with the window; the other four the
// first time they are shown (a user's click or a program's `select` maps the page, and its <Map>
// event builds it), the map also when a boundary set arrives, so start-up makes only the windows
// of the page on screen.
struct Pages {
    std::string tabs, log_tab, map_tab, band_tab, qsl_tab, about_tab;
};

class LogbookApp {
public:
    explicit LogbookApp(Services services = {});
    ~LogbookApp();
    LogbookApp(const LogbookApp&) = delete;
    LogbookApp& operator=(const LogbookApp&) = delete;

    void mainloop() { interp_.mainloop(); }

    // The window's parts, for the entry point, the tests and the benchmarks. The components are
    // built by the constructor and live as long as the window.
    tk::Interp& interp() { return interp_; }
    const WebSettings& settings() const { return settings_; }
    const DataPaths& paths() const { return paths_; }
    Database& db() const { return *db_; }
    const std::string& logo_full() const { return logo_full_; }    // Tk photo image name, "" when absent
    const std::string& logo_about() const { return logo_about_; }  // reduced branding image, "" when absent
    const Pages& pages() const { return pages_; }
    // Whether a page's widgets exist.
    bool page_built(const std::string& page) const { return !unbuilt_pages_.contains(page); }
    // Builds a page now unless it was built: what its first showing does, for code that reaches
    // into a page's widgets without showing it.
    void ensure_built(const std::string& page);

    StatusBar& status() const { return *status_; }
    Ui& ui() const { return *ui_; }
    LogTab& log() const { return *log_; }
    LogImport& log_import() const { return *log_import_; }
    ParkDirectory& parks() const { return *parks_; }
    maps::BoundarySets& boundaries() const { return *boundaries_; }
    maps::MapView& map() const { return *map_; }
    maps::DayNightOverlay& day_night() const { return *day_night_; }
    maps::DxPlotOverlay& dx_plot() const { return *dx_plot_; }
    PropagationFeed& propagation() const { return *propagation_; }
    propagation::PanelOverlay& propagation_panel() const { return *propagation_panel_; }
    QslMaker& qsl() const { return *qsl_; }
    BandPlanTab& band_plan() const { return *band_plan_; }
    AboutTab& about() const { return *about_; }
    StationLinks& station() const { return *station_; }
    StationWindow& station_window() const { return *station_window_; }
    QslServicesWindow& qsl_services() const { return *qsl_services_; }
    dxcc::PrefixTable& prefixes() const { return *prefixes_; }
    dxcc::AwardWindow& awards() const { return *awards_; }
    StartupWork& startup_work() const { return *startup_work_; }
    spots::SpotsWindow& spots() const { return *spots_; }
    spots::SpotOverlay& spot_overlay() const { return *spot_overlay_; }
    LookupCache& lookup_cache() const { return *lookup_cache_; }

    // Whether the start-up work has ended and its outcome was shown; then its outcome.
    bool startup_work_done() const;
    const StartupWorkOutcome* startup_work_outcome() const { return startup_outcome_.get(); }
    // Set when the operator chose to start from this backup in place of a damaged log; the
    // window is then closed (the entry point restores it and opens a new window).
    const std::optional<std::filesystem::path>& restore_requested() const { return restore_requested_; }
    // The callbook password for this run, when no credential store answers.
    const std::string& callbook_password() const { return callbook_password_; }
    void set_callbook_password(std::string password) { callbook_password_ = std::move(password); }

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

    tk::Interp interp_;
    WebSettings settings_;
    DataPaths paths_;
    Services services_;
    std::unique_ptr<Database> db_;
    std::string logo_full_;
    std::string logo_about_;
    Pages pages_;
    std::map<std::string, std::function<void()>> unbuilt_pages_;  // page -> what builds it

    std::unique_ptr<StatusBar> status_;
    std::unique_ptr<Ui> ui_;
    std::unique_ptr<LogTab> log_;
    std::unique_ptr<LogImport> log_import_;
    std::unique_ptr<ParkDirectory> parks_;
    std::unique_ptr<maps::BoundarySets> boundaries_;
    std::unique_ptr<maps::MapView> map_;
    std::unique_ptr<maps::DayNightOverlay> day_night_;
    std::unique_ptr<maps::DxPlotOverlay> dx_plot_;
    std::unique_ptr<PropagationFeed> propagation_;
    std::unique_ptr<propagation::PanelOverlay> propagation_panel_;
    std::unique_ptr<QslMaker> qsl_;
    std::unique_ptr<BandPlanTab> band_plan_;
    std::unique_ptr<AboutTab> about_;
    std::unique_ptr<StationLinks> station_;
    std::unique_ptr<StationWindow> station_window_;
    std::unique_ptr<QslServicesWindow> qsl_services_;
    std::unique_ptr<dxcc::PrefixTable> prefixes_;  // the country-prefix table, loaded at start-up
    std::unique_ptr<dxcc::AwardWindow> awards_;
    std::unique_ptr<StartupWork> startup_work_;  // the daily backup and the entity fill, on a worker
    std::optional<std::filesystem::path> restore_requested_;
    std::unique_ptr<spots::SpotsWindow> spots_;
    std::unique_ptr<spots::SpotOverlay> spot_overlay_;
    std::unique_ptr<LookupCache> lookup_cache_;  // callbook answers kept in the log file
    std::string callbook_password_;              // for this run, when no credential store answers
};
