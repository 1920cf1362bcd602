/*
 * Turns a list of contacts into the markers of the DX plot. plan_dx_plot numbers the grid square
 * of each contact, drops contacts without a usable locator or, in the county scope, outside the
 * window, and counts the rest. That count picks one of two ways: a marker per contact, or one per
 * square and kind whose label is written after the grouping. The window test reads a table that is
 * built once and then shared; the rest works on the caller's data and local buffers.
 */
#include "maps/dx_cells.h"

#include "platform/text.h"

#include <string>

#include "maps/maidenhead.h"

namespace {


std::string_view trimmed(std::string_view s) { return text::trim_ascii(s); }

std::string trim_upper(std::string_view s) { return text::upper_ascii(text::trim_ascii(s)); }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

constexpr int kSquares = 18 * 18 * 10 * 10;

// The 4-character square of a usable locator, numbered field by field; -1 when
// maidenhead_to_latlon would give nothing (same rule: trimmed, at least 4 characters, A-R, 0-9).
int square_of(std::string_view grid) {
    grid = trimmed(grid);
    if (grid.size() < 4) return -1;
    const char a = upper(grid[0]), b = upper(grid[1]), c = grid[2], d = grid[3];
    if (a < 'A' || a > 'R' || b < 'A' || b > 'R' || c < '0' || c > '9' || d < '0' || d > '9') return -1;
    // JN58 gives ((9 * 18 + 13) * 10 + 5) * 10 + 8 = 17558; square_west and square_south undo this
    // and return 10 and 48.
    return (((a - 'A') * 18 + (b - 'A')) * 10 + (c - '0')) * 10 + (d - '0');
}

// South-west corner of a square in degrees.
double square_west(int sq) { return (sq / 1800) * 20 - 180 + (sq / 10 % 10) * 2; }
double square_south(int sq) { return (sq / 100 % 18) * 10 - 90 + sq % 10; }

bool in_county_window(double lon, double lat) { return lon >= -180 && lon <= -65 && lat >= 17 && lat <= 72; }

// Whether a contact of this square lies in the county-scope window. Only the squares cut by the
// -65° meridian depend on the finer characters; every other square is wholly in or out,
// because cell centres never lie on a whole degree of latitude.
enum : uint8_t { kOut, kIn, kEdge };
const std::vector<uint8_t>& county_squares() {
    // Built on the first call; the language initialises a static local once even when several
    // threads arrive together.
    static const std::vector<uint8_t> table = [] {
        std::vector<uint8_t> t(kSquares);
        for (int sq = 0; sq < kSquares; ++sq) {
            const double west = square_west(sq), south = square_south(sq);
            // Squares start on even longitudes, so the one at -66 spans -66 to -64 and is the edge
            // case, while the one at -68 ends at -66 and is in. No square starts west of -180, so
            // that bound needs no test.
            t[static_cast<size_t>(sq)] = (south < 17 || south + 1 > 72 || west > -66) ? kOut
                                         : west + 2 <= -66                            ? kIn
                                                                                      : kEdge;
        }
        return t;
    }();
    return table;
}

// sq must come from a successful square_of, since it is used as an index unchecked.
bool county_plotted(const std::vector<uint8_t>& squares, int sq, std::string_view grid) {
    const uint8_t s = squares[static_cast<size_t>(sq)];
    if (s != kEdge) return s == kIn;
    // The position is latitude first, while in_county_window takes the longitude first.
    const auto pos = maidenhead_to_latlon(grid);
    return pos && in_county_window(pos->second, pos->first);
}

// With one park the text is that park alone; with none it is empty, and label_with then leaves out
// the POTA line.
std::string park_text(const DxContact& c) {
    const std::string own = trim_upper(c.my_pota_ref), other = trim_upper(c.their_pota_ref);
    if (!own.empty() && !other.empty()) return own + " \u2192 " + other;
    return own.empty() ? other : own;
}

std::string label_with(const DxContact& c, uint32_t others) {
    std::string text(c.callsign);
    if (others > 0) text += " +" + std::to_string(others);
    const std::string parks = park_text(c);
    if (!parks.empty()) text += "\nPOTA " + parks;
    return text;
}

}  // namespace

bool dx_is_pota(const DxContact& c) { return !trimmed(c.my_pota_ref).empty() || !trimmed(c.their_pota_ref).empty(); }

std::string dx_label(const DxContact& c) { return label_with(c, 0); }

DxPlot plan_dx_plot(std::span<const DxContact> contacts, bool county_scope) {
    DxPlot plot;
    // -1 marks a contact that is not plotted, so the later passes need not test locator and window
    // again.
    std::vector<int32_t> square(contacts.size(), -1);
    std::vector<uint8_t> seen(kSquares, 0);
    const std::vector<uint8_t>& county = county_squares();
    for (size_t i = 0; i < contacts.size(); ++i) {
        const int sq = square_of(contacts[i].grid);
        if (sq < 0 || (county_scope && !county_plotted(county, sq, contacts[i].grid))) continue;
        square[i] = sq;
        ++plot.contacts;
        if (!seen[static_cast<size_t>(sq)]) {
            seen[static_cast<size_t>(sq)] = 1;
            ++plot.squares;
        }
    }
    // Exactly 2000 contacts still get a marker each, 2001 are merged. The choice needs the full
    // count, hence the separate first pass.
    plot.merged = plot.contacts > kDxMergeAbove;

    if (!plot.merged) {
        plot.markers.reserve(plot.contacts);
        for (size_t i = 0; i < contacts.size(); ++i) {
            if (square[i] < 0) continue;
            // Dereferenced below without a test, relying on square_of having turned away locators
            // that give no position.
            const auto pos = maidenhead_to_latlon(contacts[i].grid);
            plot.markers.push_back({pos->first, pos->second, dx_is_pota(contacts[i]), dx_label(contacts[i]), 1});
        }
        return plot;
    }

    // Two slots per square, the odd one for POTA, holding a marker index or -1: square 17558 uses
    // slots 35116 and 35117.
    std::vector<int32_t> marker_of(static_cast<size_t>(kSquares) * 2, -1);
    std::vector<size_t> first_contact;
    for (size_t i = 0; i < contacts.size(); ++i) {
        const int sq = square[i];
        if (sq < 0) continue;
        const bool pota = dx_is_pota(contacts[i]);
        int32_t& m = marker_of[static_cast<size_t>(sq) * 2 + (pota ? 1 : 0)];
        if (m >= 0) {
            ++plot.markers[static_cast<size_t>(m)].contacts;
            continue;
        }
        m = static_cast<int32_t>(plot.markers.size());
        plot.markers.push_back({square_south(sq) + 0.5, square_west(sq) + 1.0, pota, {}, 1});
        first_contact.push_back(i);
    }
    // Labels wait until the counts are final: 4 contacts behind a marker show "+3", as the first
    // is the one named. first_contact runs parallel to plot.markers.
    for (size_t k = 0; k < plot.markers.size(); ++k)
        plot.markers[k].label = label_with(contacts[first_contact[k]], plot.markers[k].contacts - 1);
    return plot;
}

std::string dx_plot_header_text(const DxPlot& plot) {
    if (!plot.merged) return "";
    return " \u2022 DX plot: " + std::to_string(plot.contacts) + " contacts in " + std::to_string(plot.squares) +
           " squares";
}
