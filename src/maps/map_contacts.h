// What the map shows of the log, kept in memory between redraws: per contact its county,
// country, band and mode (as ids of texts stored once) and, for a contact the DX plot may mark,
// its callsign, grid and parks. Read whole once, then patched with the rows this connection
// writes, so a save, a tab switch or a change of view on a 200,000-contact log never reads the
// log again; the map baseline ("Clear Map / Start Over") is applied here. UI thread only.
//
// The same contacts as the store's map queries: worked() counts contacts above the baseline with
// a FIPS code of five characters, countries_worked() those with a country that is not blank
// once trimmed of spaces, map_qsos() those with a grid of at least four characters once trimmed,
// in id order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "maps/dx_cells.h"
#include "store/contact_store.h"
#include "store/map_store.h"

namespace maps {

class MapContacts {
public:
    MapContacts(MapStore& store, ContactStore& contacts);
    ~MapContacts();
    MapContacts(const MapContacts&) = delete;
    MapContacts& operator=(const MapContacts&) = delete;

    // Brings the contacts up to date with the store; returns the version, which changes exactly
    // when what the map shows of the log may have changed.
    uint64_t refresh();
    uint64_t version() const { return version_; }

    // Each distinct (key, band, mode) of the worked contacts above the baseline: the county's
    // FIPS code, or the logged country as stored.
    void each_county_worked(const std::function<void(const std::string& fips, const std::string& band,
                                                     const std::string& mode)>& visit) const;
    void each_country_worked(const std::function<void(const std::string& country, const std::string& band,
                                                      const std::string& mode)>& visit) const;
    // The DX plot's contacts above the baseline, in id order (views into this object, valid until
    // the next refresh).
    std::vector<DxContact> dx_contacts() const;

private:
    struct Pool {
        std::vector<std::string> names;
        std::unordered_map<std::string, uint32_t> index;
        uint32_t intern(std::string_view s);
    };
    static constexpr uint32_t kNone = UINT32_MAX;
    struct Row {
        long long id = 0;
        uint32_t fips = kNone, country = kNone, band = 0, mode = 0;  // fips/country: kNone when not counted
        uint32_t text = 0;                  // callsign, grid and parks in text_, when plotted
        uint32_t lens[4] = {0, 0, 0, 0};
        bool plotted = false;
    };
    Row make_row(long long id, std::string_view fips, std::string_view country, std::string_view band,
                 std::string_view mode, std::string_view callsign, std::string_view grid, std::string_view my_ref,
                 std::string_view their_ref);
    void count(const Row& r, int sign);
    void recount();
    void read_all();
    void patch();
    bool above(long long id) const { return !limited_ || id > baseline_; }
    static uint64_t key(uint32_t area, uint32_t band, uint32_t mode) {
        return (uint64_t(area) << 42) | (uint64_t(band) << 21) | uint64_t(mode);
    }

    MapStore& store_;
    ContactStore& db_;  // the rows written and another connection's writes
    size_t listener_ = 0;
    bool read_ = false, overflow_ = false;
    uint64_t read_version_ = 0, version_ = 0;
    std::string baseline_text_;
    bool limited_ = false;
    long long baseline_ = 0;
    std::vector<long long> dirty_;
    static constexpr size_t kMaxDirty = 20000;

    Pool fips_, countries_, bands_, modes_;
    std::vector<Row> rows_;  // in id order
    std::string text_;       // the plotted rows' texts; rewritten rows leave garbage behind
    size_t live_text_ = 0;
    std::unordered_map<uint64_t, long long> county_worked_, country_worked_;  // key() -> contacts
};

}  // namespace maps
