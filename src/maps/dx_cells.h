// The DX plot's markers: which marker and label each plotted contact gets, in plot order.
// Pure (no Tk), any thread. It exists so a log of 200,000 contacts plots as one marker per
// locator square and kind instead of 200,000 canvas items, while a small log plots as before.
//
// Rules:
// - Plotted contacts are those with a usable locator (maidenhead_to_latlon) and, in the county
//   scope, a cell centre inside the county-scope window (lon -180..-65, lat 17..72).
// - Up to kDxMergeAbove plotted contacts: one marker per contact at its finest cell centre,
//   labelled "{callsign}" or "{callsign}\nPOTA {parks}" exactly as the plot always did.
// - Above it: contacts of one kind (POTA or not) in one 4-character square (2° x 1°) share one
//   marker at the square's centre. Its label is the label of the first contact of the group in
//   plot order, with " +{n}" after the callsign when n further contacts share the marker; a
//   POTA label keeps the park line of that first contact: "K1ABC +3\nPOTA US-1234".
//   Markers come in the order of their first contact. The header then tells the merge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t kDxMergeAbove = 2000;

// One contact of the plot, as the store returns it (views: the caller keeps the text alive).
struct DxContact {
    std::string_view callsign, grid, my_pota_ref, their_pota_ref;
};

struct DxMarker {
    double lat = 0, lon = 0;
    bool is_pota = false;
    std::string label;      // one or two lines joined by "\n"
    uint32_t contacts = 1;  // contacts behind the marker
};

struct DxPlot {
    std::vector<DxMarker> markers;  // in drawing order
    size_t contacts = 0;            // plotted contacts
    size_t squares = 0;             // distinct 4-character squares among them
    bool merged = false;            // more than kDxMergeAbove contacts: one marker per square and kind
};

// county_scope: apply the county-scope window.
DxPlot plan_dx_plot(std::span<const DxContact> contacts, bool county_scope);

// A POTA contact: either park number is non-empty after trimming.
bool dx_is_pota(const DxContact& c);
// "{callsign}" or "{callsign}\nPOTA {own} → {other}" (parks trimmed and upper-cased).
std::string dx_label(const DxContact& c);
// Whether a marker's label is drawn at this zoom: POTA labels always, others from 1.35.
inline bool dx_label_shown(bool is_pota, double zoom) { return is_pota || zoom >= 1.35; }

// What the header's second line gains: " • DX plot: {contacts} contacts in {squares} squares"
// for a merged plot, else "".
std::string dx_plot_header_text(const DxPlot& plot);
