// The Band Plan tab: a read-only, searchable list of BAND_PLAN and two reference-page buttons.
#include "bandplan/band_plan_tab.h"

#include <tuple>

#include "bandplan/band_plan.h"

// Creates the Tcl variable of the search text but no widgets. ui is kept by reference and must
// outlive the tab.
BandPlanTab::BandPlanTab(Ui& ui, std::string arrl_chart_url, std::string fcc_rules_url)
    : ui_(ui), arrl_chart_url_(std::move(arrl_chart_url)), fcc_rules_url_(std::move(fcc_rules_url)),
      band_search_(ui.interp, "::lb::band_search", "") {}

// Builds the page from top to bottom: header, search bar, then the list with its scrollbars. Child
// paths are the parent's path plus a suffix, so band_tab must name an existing widget. The button
// and key actions capture `this`, so the tab must stay alive, at the same address, as long as they
// can fire.
void BandPlanTab::build_band_plan(const std::string& band_tab) {
    tk::Interp& ip = ui_.interp;

    const std::string header = band_tab + ".header";
    ip.call({"ttk::frame", header, "-padding", 10});
    ip.call({"pack", header, "-fill", "x"});
    ip.call({"ttk::label", header + ".title", "-text", "U.S. Amateur Radio Band Plan", "-style", "Title.TLabel"});
    ip.call({"pack", header + ".title", "-side", "left"});
    // The browser's outcome is not checked here: these are convenience links only.
    ip.call({"ttk::button", header + ".arrl", "-text", "Current ARRL Chart", "-command",
             ip.action("open_arrl_chart", [this] { ui_.browser.open(arrl_chart_url_); })});
    // With "-side right" the widget packed first sits outermost, so the ARRL button is at the far
    // right and the FCC button to its left.
    ip.call({"pack", header + ".arrl", "-side", "right"});
    ip.call({"ttk::button", header + ".fcc", "-text", "FCC \u00a797.301", "-command",
             ip.action("open_fcc_rules", [this] { ui_.browser.open(fcc_rules_url_); })});
    ip.call({"pack", header + ".fcc", "-side", "right", "-padx", 6});

    const std::string bar = band_tab + ".search";
    // The padding list reads left, top, right, bottom.
    ip.call({"ttk::frame", bar, "-padding", tk::list({10, 0, 10, 8})});
    ip.call({"pack", bar, "-fill", "x"});
    ip.call({"ttk::label", bar + ".label", "-text", "Search:"});
    ip.call({"pack", bar + ".label", "-side", "left"});
    const std::string filter = ip.action("filter_band_plan", [this] { filter_band_plan(); });
    ip.call({"ttk::entry", bar + ".entry", "-textvariable", band_search_.name(), "-width", 30});
    ip.call({"pack", bar + ".entry", "-side", "left", "-padx", 6});
    // Bound to the release of a key because the entry has taken in the character by then; a
    // binding on the press would run before that and filter by the previous text.
    ip.call({"bind", bar + ".entry", "<KeyRelease>", filter});
    ip.call({"ttk::button", bar + ".clear", "-text", "Clear", "-command", ip.action("clear_band_search", [this] {
                 // Setting the variable from code raises no key event, so the list has to be
                 // refreshed by hand.
                 band_search_.set("");
                 filter_band_plan();
             })});
    ip.call({"pack", bar + ".clear", "-side", "left"});
    ip.call({"ttk::label", bar + ".caution", "-text",
             "Reference only\u2014always follow current FCC rules and local coordination.", "-foreground",
             "#8a4f00"});
    ip.call({"pack", bar + ".caution", "-side", "right"});

    const std::string tree = band_tab + ".tree";
    const std::string vbar = band_tab + ".vbar", hbar = band_tab + ".hbar";
    // "-show headings" hides the treeview's built-in tree column and leaves the five named ones.
    // The scroll commands may name vbar and hbar before they exist, since Tcl looks a command up
    // only when it runs it.
    ip.call({"ttk::treeview", tree, "-show", "headings", "-columns",
             tk::list({"band", "range", "license", "modes", "notes"}), "-yscrollcommand", tk::list({vbar, "set"}),
             "-xscrollcommand", tk::list({hbar, "set"})});
    // The ids must match the "-columns" list above; heading and width can be changed freely.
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
    // The packer hands out space in order: hbar takes the full width at the bottom, vbar the right
    // edge of what is left, and the tree the rest. Packed last, the tree is the one that gives way
    // when the window shrinks.
    ip.call({"pack", hbar, "-side", "bottom", "-fill", "x", "-padx", 10, "-pady", tk::list({0, 10})});
    ip.call({"pack", vbar, "-side", "right", "-fill", "y", "-padx", tk::list({0, 10}), "-pady", tk::list({0, 4})});
    ip.call({"pack", tree, "-side", "left", "-fill", "both", "-expand", 1, "-padx", tk::list({10, 0}), "-pady",
             tk::list({0, 4})});
    // Set only once the widgets exist, because filter_band_plan takes an empty path to mean that
    // the page is not built. It must come before the call below, which would otherwise return
    // without filling the list.
    band_tree_ = tree;

    filter_band_plan();
}

void BandPlanTab::filter_band_plan() {
    tk::Interp& interp = ui_.interp;
    // The path stays stored after the widget is destroyed, so Tk is asked as well whether it still
    // exists.
    if (band_tree_.empty() || !interp.call({"winfo", "exists", band_tree_}).as_bool()) return;
    const std::string term = band_search_.get();
    // The children of "" are the top-level rows. delete takes them as one list argument, and an
    // empty list is fine.
    interp.call({band_tree_, "delete", interp.call({band_tree_, "children", ""})});
    for (std::size_t i : band_plan_matches(term)) {
        const BandPlanRow& r = BAND_PLAN[i];
        // "-values" takes a single list; tk::list keeps each text in its own cell although the
        // texts contain blanks and semicolons.
        interp.call({band_tree_, "insert", "", "end", "-values",
                     tk::list({r.band, r.range, r.license, r.modes, r.notes})});
    }
}
