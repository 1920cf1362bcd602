#include "app/logbook_app.h"

#include <cmath>

#include "platform/theme.h"
#include "platform/ui_fonts.h"

LogbookApp::LogbookApp(Services svc) : services(std::move(svc)) {
    if (!services.dialogs) services.dialogs = std::make_unique<TkDialogs>(interp);
    if (!services.clock) services.clock = std::make_unique<Clock>();
    if (!services.browser) services.browser = std::make_unique<Browser>();
    interp.set_error_handler([this](const std::string& m) { report_failure(m); });

    interp.call({"wm", "title", ".", std::string(APP_NAME) + " v" + VERSION});
    interp.call({"wm", "geometry", ".", "1280x820"});
    interp.call({"wm", "minsize", ".", 980, 650});

    settings = WebSettings::from_environment();
    paths = DataPaths::from_environment();
    db = std::make_unique<Database>(paths.DB_PATH);

    _load_branding();

    status = tk::Var(interp, "::lb::status", "Ready");
    worked_before = tk::Var(interp, "::lb::worked_before", "Enter a callsign to check previous contacts.");
    map_view = tk::Var(interp, "::lb::map_view", "Worked areas");
    map_scope = tk::Var(interp, "::lb::map_scope", "USA Counties");
    show_day_night = tk::Var(interp, "::lb::show_day_night", "1");
    show_dx = tk::Var(interp, "::lb::show_dx", "1");
    show_propagation = tk::Var(interp, "::lb::show_propagation", "1");
    filter_value = tk::Var(interp, "::lb::filter_value", "");

    _style();
    _build_ui();
    refresh_log();

    if (services.start_timers) {
        interp.after(200, [this] { load_counties(); });
        interp.after(400, [this] { load_world(); });
        interp.after(800, [this] { refresh_propagation(); });
        interp.after(60000, [this] { _refresh_time_layers(); });
        interp.after(propagation_period_ms, [this] { _scheduled_propagation(); });
    }
}

LogbookApp::~LogbookApp() { interp.close_posts(); }

std::string LogbookApp::action(const std::string& name, std::function<void()> fn) {
    std::string cmd = "::lb::" + name;
    interp.command(cmd, [fn = std::move(fn)](tk::CommandArgs&) { fn(); });
    return cmd;
}

void LogbookApp::report_failure(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", APP_NAME, message.c_str());
    try {
        status.set("Action failed: " + message);
    } catch (...) {
    }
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
    interp.call({"ttk::label", ".status", "-textvariable", status.name(), "-relief", "sunken", "-anchor", "w",
                 "-padding", 4});

    tabs = ".tabs";
    interp.call({"ttk::notebook", tabs});
    log_tab = tabs + ".log";
    map_tab = tabs + ".map";
    band_tab = tabs + ".band";
    qsl_tab = tabs + ".qsl";
    about_tab = tabs + ".about";
    const std::pair<std::string*, const char*> pages[] = {
        {&log_tab, " Log Contacts "},   {&map_tab, " USA / Worldwide Maps "}, {&band_tab, " Band Plan "},
        {&qsl_tab, " QSL Card Maker "}, {&about_tab, " About "}};
    for (const auto& [path, caption] : pages) {
        interp.call({"ttk::frame", *path});
        interp.call({tabs, "add", *path, "-text", caption});
    }
    interp.call({"pack", ".status", "-side", "bottom", "-fill", "x"});
    interp.call({"pack", tabs, "-side", "top", "-fill", "both", "-expand", 1, "-padx", 10, "-pady", tk::list({0, 4})});

    _build_log_tab();
    _build_map_tab();
    _build_band_plan();
    _build_qsl_maker();
    _build_about();
}
