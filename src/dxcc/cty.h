// The country-prefix table: reader of the field's "Big CTY" cty.dat (entities, prefixes, exact calls
// and their overrides) and of cty.csv (ADIF DXCC numbers), and the choice of which file to load.
// Pure data and file reading, no Tk, no SQL; a loaded table is immutable and safe to share.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dxcc {

// Where the Debian package hamradio-files puts the files.
inline constexpr std::string_view PACKAGE_CTY_DAT = "/usr/share/hamradio-files/cty.dat";
inline constexpr std::string_view PACKAGE_CTY_CSV = "/usr/share/hamradio-files/cty.csv";

// One entity line of cty.dat. cty.dat writes longitude and time offset with west positive;
// here both are converted to the usual sign: longitude east-positive degrees, utc_offset in
// hours east of UTC (Japan +9, the USA -5).
struct CtyEntity {
    std::string name;
    int cq_zone = 0;
    int itu_zone = 0;
    std::string continent;  // two letters: AF AN AS EU NA OC SA
    double lat = 0;         // north-positive degrees
    double lon = 0;         // east-positive degrees
    double utc_offset = 0;  // hours east of UTC
    std::string primary_prefix;  // without the leading "*"
    bool wae_only = false;       // "*" before the primary prefix: counts for WAE/CQ, not for DXCC
    int dxcc = 0;                // ADIF DXCC number from cty.csv; 0 when unknown
};

// One prefix or exact call of an entity's list with the overrides written after it.
struct PrefixRule {
    uint32_t entity = 0;      // index into CtyTable::entities()
    int16_t cq_zone = -1;     // (n): -1 when not overridden
    int16_t itu_zone = -1;    // [n]
    bool has_latlon = false;  // <lat/lon>, converted like the entity's
    bool has_utc_offset = false;  // ~n~
    char continent[3] = {0, 0, 0};  // {aa}; empty when not overridden
    float lat = 0, lon = 0, utc_offset = 0;
};

struct TransparentHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

class CtyTable {
public:
    const std::vector<CtyEntity>& entities() const { return entities_; }
    // The exact-call rule for a whole callsign ("=" entries), or null.
    const PrefixRule* exact(std::string_view call) const;
    // The rule of the prefix of exactly this text, or null.
    const PrefixRule* prefix(std::string_view text) const;
    size_t longest_prefix_length() const { return longest_prefix_; }
    size_t prefix_count() const { return prefixes_.size(); }
    size_t exact_count() const { return exact_.size(); }
    // The file's release from its "=VERyyyymmdd" entry ("20230502"), empty when it has none.
    const std::string& version() const { return version_; }
    // The entity whose primary prefix (without "*") is `primary`, or -1.
    int find_entity(std::string_view primary) const;
    // For a WAE-only entity: the DXCC entity with the same DXCC number (Sicily -> Italy); the
    // entity itself otherwise or when there is none.
    uint32_t dxcc_parent(uint32_t entity) const;

    // ADIF DXCC numbers keyed by the primary prefix as cty.csv writes it ("K", "*4U1V").
    void apply_dxcc_numbers(const std::map<std::string, int>& by_prefix);

private:
    friend std::optional<CtyTable> parse_cty_dat(std::string_view, std::string*);
    void finish();

    std::vector<CtyEntity> entities_;
    std::vector<uint32_t> parent_;
    std::unordered_map<std::string, uint32_t, TransparentHash, std::equal_to<>> by_primary_;  // first of each
    std::unordered_map<std::string, PrefixRule, TransparentHash, std::equal_to<>> prefixes_;
    std::unordered_map<std::string, PrefixRule, TransparentHash, std::equal_to<>> exact_;
    size_t longest_prefix_ = 0;
    std::string version_;
};

// Parses cty.dat text. A missing ";" at the end, a header line without its eight fields, a zone
// or coordinate that is not a number, a bad override or a character outside the format gives
// nullopt and a reason naming the line ("line 12: CQ zone \"x\" is not a number").
std::optional<CtyTable> parse_cty_dat(std::string_view text, std::string* error);

// Parses cty.csv: primary prefix -> ADIF DXCC number. Malformed lines give nullopt and a reason.
std::optional<std::map<std::string, int>> parse_cty_csv(std::string_view text, std::string* error);

// Reads and parses one cty.dat file; with `csv_path` non-empty also its DXCC numbers (a csv that
// cannot be read leaves the numbers 0 and says so in *csv_error when given).
std::optional<CtyTable> read_cty_file(const std::string& dat_path, const std::string& csv_path,
                                      std::string* error, std::string* csv_error = nullptr);

// The table to use: `{data_dir}/cty.dat` when the user dropped one there that is at least as new
// as the package's (by its VER entry, else by file time), else the package file. DXCC numbers come
// from `{data_dir}/cty.csv` when present, else the package's. When a file that was tried could not
// be read, *error holds the reason even if another file served; nullopt when none could be read.
// Paths may be overridden for tests.
std::optional<CtyTable> load_cty(const std::string& data_dir, std::string* error,
                                 std::string_view package_dat = PACKAGE_CTY_DAT,
                                 std::string_view package_csv = PACKAGE_CTY_CSV);

}  // namespace dxcc
