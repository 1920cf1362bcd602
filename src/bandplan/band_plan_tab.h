// The Band Plan tab: a read-only, searchable list of BAND_PLAN and two reference-page buttons.
// UI thread only. It owns its widgets and search text and offers nothing to other features. The
// search text exists from the start; the list is filled when the page is built.
#pragma once

#include <string>

#include "platform/ui.h"

class BandPlanTab {
public:
    // The two reference pages the buttons open.
    BandPlanTab(Ui& ui, std::string arrl_chart_url, std::string fcc_rules_url);
    void build_band_plan(const std::string& page);
    void filter_band_plan();

    // Read by tests.
    const tk::Var& band_search() const { return band_search_; }
    const std::string& band_tree() const { return band_tree_; }

private:
    Ui& ui_;
    std::string arrl_chart_url_, fcc_rules_url_;
    tk::Var band_search_;
    std::string band_tree_;  // "" until built
};
