// The log search: the typed search text read as terms, the test of one contact against them,
// and the filtering of a whole log listing. Pure (no Tk, no SQL), any thread; it exists so the
// log list can narrow 200,000 contacts on every key release without asking the store.
//
// The search language, as operators type it:
// - The text is trimmed and split at blanks (ASCII white space and the Unicode blanks). Every
//   term must hold for a contact to match; an empty search matches every contact.
// - A plain word matches when any searched field contains it: callsign, date/time, band, mode,
//   grid, state, county, FIPS, country, both park numbers, notes.
// - A field term "name:value" narrows to one field. The value is matched against the whole
//   field, so "call:W1AW" finds W1AW but not W1AW/P, "band:2m" never finds 12m:
//     call:  band:  mode:  state:  county:  country:  fips:   the whole value
//     park:  each park of my or their park field ("US-1234,US-5678": either element)
//     date:  a prefix of the UTC date/time ("date:2026-03" is March 2026)
//     grid:  a prefix of the locator ("grid:FN31" finds FN31 and FN31PR)
//     qsl:   a confirmation the contact has: lotw, eqsl, card (an element of the list's "QSL"
//            cell); "qsl:none" finds the contacts with none. Plain words never read that cell.
//   Unknown names ("foo:bar", "12:30") are plain words, colon included. A field term with an
//   empty value ("band:" while typing) narrows nothing.
// - '*' stands for any run of characters (also none), in every term: "call:W1*", "park:US-*".
//   Every other character matches itself: %, _, ?, [, $, {, \, ' and " are not special.
// - A double-quoted run that holds a blank ("New Haven", county:"Saint Louis") is one term
//   without its quotes; a quote anywhere else is an ordinary character.
// - Matching ignores case: ASCII letters, and the letters of Latin-1, Latin Extended-A, Greek
//   and Cyrillic (simple one-to-one folding; no accent folding, no special cases like ß/ss).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "domain/list_order.h"
#include "store/contact_store.h"

// The searched fields of one contact. Plain views: the caller keeps the text alive.
enum class SearchField : uint8_t {
    qso_utc, callsign, band, mode, grid, state, county, fips, country, my_pota_ref, their_pota_ref, notes,
    qsl,  // the list's confirmations cell: only the qsl: term reads it
};
inline constexpr size_t kSearchFieldCount = 13;
inline constexpr size_t kPlainWordFieldCount = 12;  // the fields a plain word looks in (the first ones)
// Column names of the store, in SearchField order.
extern const char* const kSearchFieldColumns[kSearchFieldCount];

struct SearchFields {
    std::string_view values[kSearchFieldCount];
    std::string_view& operator[](SearchField f) { return values[static_cast<size_t>(f)]; }
    std::string_view operator[](SearchField f) const { return values[static_cast<size_t>(f)]; }
};

// One term: where it looks and the case-folded pieces between its '*'.
struct SearchTerm {
    enum class Scope : uint8_t { any_field, call, date, band, mode, grid, state, county, country, fips, park, qsl };
    Scope scope = Scope::any_field;
    std::vector<std::string> pieces;  // folded text between the wildcards, empty pieces dropped
    bool anchored_start = false;      // the first piece must begin the value
    bool anchored_end = false;        // the last piece must end the value
    bool ascii = true;                // no piece holds a byte >= 0x80
    bool none = false;                // "qsl:none": the contact has no confirmation
};

struct LogQuery {
    std::vector<SearchTerm> terms;
    bool empty() const { return terms.empty(); }  // matches every contact
};

LogQuery parse_log_query(std::string_view text);

// The first word of the search text that looks like a field term with a name the search does not
// know ("foo:bar", "dxcc:339": letters, a colon and a value), as "foo"; "" when there is none.
// Such a word would only be searched for as text; the tab says so.
std::string unknown_search_term(std::string_view text);
// "Unknown search term foo: (terms: band, mode, call, date, state, county, country, fips, grid, park, qsl)"
std::string unknown_search_term_text(std::string_view name);

// Whether one contact satisfies every term.
bool matches(const LogQuery& q, const SearchFields& row);

// A table of text cells in one buffer, shaped like LogListing: `bounds` holds columns + 1
// offsets into `data` per row, `order` the row numbers in list order. `column_of` names, for
// each SearchField, the column that holds it (-1: the table lacks it, read as empty).
struct SearchTable {
    std::string_view data;
    std::span<const uint32_t> bounds;
    size_t columns = 0;
    std::span<const uint32_t> order;
    int column_of[kSearchFieldCount];
};

// column_of from the table's column names (any order; missing names give -1).
void map_search_columns(SearchTable& table, std::span<const char* const> column_names);

// The list positions (ascending) of the rows that match.
std::vector<uint32_t> filter_table(const LogQuery& q, const SearchTable& table);
// The same over the store's listing; columns it does not hold read as empty.
std::vector<uint32_t> filter_listing(const LogQuery& q, const LogListing& listing);
// The same over some of the listing's rows (row numbers, in list order); positions into `rows`.
std::vector<uint32_t> filter_listing_rows(const LogQuery& q, const LogListing& listing, std::span<const uint32_t> rows);

// True when every contact `after` matches is sure to match `before` too (a term grown by a
// letter, a term added), so `after` needs to look only at what `before` showed. A sufficient
// test: false when unsure.
bool narrows(const LogQuery& after, const LogQuery& before);

// Counter under a search: "{shown} of {n} contacts" (plain numbers; "1 of 1 contact").
std::string search_count_text(size_t shown, size_t total);

// Simple case folding of UTF-8 text (see above); invalid bytes pass through unchanged.
std::string fold_case(std::string_view text);

// ---- The list order (domain/list_order.h), for incremental updates ----

// Where k goes among keys already in list order, so that inserting there equals a rebuild.
size_t list_position(std::span<const ListKey> sorted, const ListKey& k);
inline size_t list_position(const std::vector<ListKey>& sorted, const ListKey& k) {
    return list_position(std::span<const ListKey>(sorted), k);
}
// The same over a LogListing (its id and qso_utc cells).
size_t list_position(const LogListing& listing, const ListKey& k);
