// The Band Plan tab: a read-only, searchable list of BAND_PLAN and two reference-page buttons.
#include "app/logbook_app.h"

#include "bandplan/band_plan.h"

void LogbookApp::_build_band_plan() {
    tk::Interp& ip = interp;
    band_search = tk::Var(ip, "::lb::band_search", "");

    const std::string header = band_tab + ".header";
    ip.call({"ttk::frame", header, "-padding", 10});
    ip.call({"pack", header, "-fill", "x"});
    ip.call({"ttk::label", header + ".title", "-text", "U.S. Amateur Radio Band Plan", "-style", "Title.TLabel"});
    ip.call({"pack", header + ".title", "-side", "left"});
    // The browser's outcome is not checked here: these are convenience links only.
    ip.call({"ttk::button", header + ".arrl", "-text", "Current ARRL Chart", "-command",
             action("open_arrl_chart", [this] { services.browser->open(settings.ARRL_CHART_URL); })});
    ip.call({"pack", header + ".arrl", "-side", "right"});
    ip.call({"ttk::button", header + ".fcc", "-text", "FCC \u00a797.301", "-command",
             action("open_fcc_rules", [this] { services.browser->open(settings.FCC_RULES_URL); })});
    ip.call({"pack", header + ".fcc", "-side", "right", "-padx", 6});

    const std::string bar = band_tab + ".search";
    ip.call({"ttk::frame", bar, "-padding", tk::list({10, 0, 10, 8})});
    ip.call({"pack", bar, "-fill", "x"});
    ip.call({"ttk::label", bar + ".label", "-text", "Search:"});
    ip.call({"pack", bar + ".label", "-side", "left"});
    const std::string filter = action("filter_band_plan", [this] { filter_band_plan(); });
    ip.call({"ttk::entry", bar + ".entry", "-textvariable", band_search.name(), "-width", 30});
    ip.call({"pack", bar + ".entry", "-side", "left", "-padx", 6});
    ip.call({"bind", bar + ".entry", "<KeyRelease>", filter});
    ip.call({"ttk::button", bar + ".clear", "-text", "Clear", "-command", action("clear_band_search", [this] {
                 band_search.set("");
                 filter_band_plan();
             })});
    ip.call({"pack", bar + ".clear", "-side", "left"});
    ip.call({"ttk::label", bar + ".caution", "-text",
             "Reference only\u2014always follow current FCC rules and local coordination.", "-foreground",
             "#8a4f00"});
    ip.call({"pack", bar + ".caution", "-side", "right"});

    const std::string tree = band_tab + ".tree";
    const std::string vbar = band_tab + ".vbar", hbar = band_tab + ".hbar";
    ip.call({"ttk::treeview", tree, "-show", "headings", "-columns",
             tk::list({"band", "range", "license", "modes", "notes"}), "-yscrollcommand", tk::list({vbar, "set"}),
             "-xscrollcommand", tk::list({hbar, "set"})});
    const std::tuple<const char*, const char*, int> columns[] = {{"band", "Band", 70},
                                                                 {"range", "U.S. Allocation", 170},
                                                                 {"license", "License Privileges", 220},
                                                                 {"modes", "Modes / Segments", 260},
                                                                 {"notes", "Calling / Notes", 260}};
    for (const auto& [id, heading, width] : columns) {
        ip.call({tree, "heading", id, "-text", heading, "-anchor", "w"});
        ip.call({tree, "column", id, "-width", width, "-anchor", "w"});
    }
    ip.call({"ttk::scrollbar", vbar, "-orient", "vertical", "-command", tk::list({tree, "yview"})});
    ip.call({"ttk::scrollbar", hbar, "-orient", "horizontal", "-command", tk::list({tree, "xview"})});
    ip.call({"pack", hbar, "-side", "bottom", "-fill", "x", "-padx", 10, "-pady", tk::list({0, 10})});
    ip.call({"pack", vbar, "-side", "right", "-fill", "y", "-padx", tk::list({0, 10}), "-pady", tk::list({0, 4})});
    ip.call({"pack", tree, "-side", "left", "-fill", "both", "-expand", 1, "-padx", tk::list({10, 0}), "-pady",
             tk::list({0, 4})});
    band_tree = tree;

    filter_band_plan();
}

void LogbookApp::filter_band_plan() {
    if (band_tree.empty() || !interp.call({"winfo", "exists", band_tree}).as_bool()) return;
    const std::string term = band_search.get();
    interp.call({band_tree, "delete", interp.call({band_tree, "children", ""})});
    for (std::size_t i : band_plan_matches(term)) {
        const BandPlanRow& r = BAND_PLAN[i];
        interp.call({band_tree, "insert", "", "end", "-values",
                     tk::list({r.band, r.range, r.license, r.modes, r.notes})});
    }
}
