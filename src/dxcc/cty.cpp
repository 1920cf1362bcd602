// Reader of cty.dat and cty.csv and the choice of the file to load. See cty.h.
#include "dxcc/cty.h"

#include "platform/text.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace dxcc {

namespace {

// Upper bound checked by read_whole before a file is loaded and again by both parsers, since they
// also accept text that did not come through read_whole.
constexpr size_t kMaxFileBytes = 16u << 20;  // the real file is about 330 KB
// Longest key, in characters, that Parser::item accepts; a key of 64 passes and one of 65 fails
// the parse.
constexpr size_t kMaxItemLength = 64;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) { return text::trim_ascii(s); }

// ASCII only and independent of the locale. is_call_char knows capitals only, so callers that
// accept lower case pass each character through here first.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool is_call_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/'; }

// Quotes outside text for a message: printable ASCII kept, the rest as \xNN, cut at 40 bytes.
std::string shown(std::string_view s) {
    // Error messages can carry bytes of a damaged or binary file, so each byte is made printable:
    // 0xC3 becomes the four characters \xC3. The limit of 40 counts input bytes, not output, so an
    // escaped text can grow longer than that.
    std::string out = "\"";
    size_t n = 0;
    for (char c : s) {
        if (++n > 40) {
            out += "…";
            break;
        }
        // Plain char may be signed; without the cast a byte such as 0xC3 would be negative and
        // index outside the hex digits.
        unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f) {
            out.push_back(c);
        } else {
            static const char* hex = "0123456789ABCDEF";
            out += "\\x";
            out.push_back(hex[u >> 4]);
            out.push_back(hex[u & 15]);
        }
    }
    return out + "\"";
}

// Succeeds only when the whole trimmed text is consumed: "12x" fails although its start is a
// number. from_chars rejects a leading '+', so one is dropped first. The output may already hold
// the partial value when false is returned.
bool parse_double(std::string_view s, double& out) {
    s = trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// Same whole-text rule as parse_double, but a leading '+' is refused. Callers check the range
// themselves.
bool parse_int(std::string_view s, int& out) {
    s = trim(s);
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

bool valid_continent(std::string_view c) {
    static constexpr std::string_view kAll[] = {"AF", "AN", "AS", "EU", "NA", "OC", "SA"};
    return std::find(std::begin(kAll), std::end(kAll), c) != std::end(kAll);
}

std::string line_prefix(size_t line) { return "line " + std::to_string(line) + ": "; }

// Cursor over the whole text of a cty.dat. parse_cty_dat alternates between header, which reads at
// pos, and item, which gets a piece already cut out; pos and line must move together or the line
// numbers in messages drift. The text is a view and has to outlive the parser.
struct Parser {
    std::string_view text;
    size_t pos = 0;
    size_t line = 1;
    std::string error;

    // Returns false in every case so that a check can record its message and leave in one
    // statement. The line is a parameter because an item may begin on an earlier line than the one
    // the cursor has reached.
    bool fail(size_t at_line, std::string what) {
        error = line_prefix(at_line) + what;
        return false;
    }

    // Skips white space, counting lines.
    void skip_space() {
        while (pos < text.size() && is_space(text[pos])) {
            // Only '\n' counts, so a CRLF line end advances the number once.
            if (text[pos] == '\n') ++line;
            ++pos;
        }
    }

    // Reads one entity line: eight fields, each ended by a colon, with nothing but white space
    // after the last. It looks no further than the line end, so a truncated line cannot borrow
    // colons from the next one. The first bad field fails the whole parse.
    bool header(CtyEntity& e) {
        size_t start = pos;
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view l = text.substr(start, end - start);
        std::string_view fields[8];
        size_t count = 0;
        size_t from = 0;
        // Stops at the eighth colon or when none is left, so count tells how many complete fields
        // were found; text without a closing colon is not counted and the line is refused as
        // incomplete.
        while (count < 8) {
            size_t colon = l.find(':', from);
            if (colon == std::string_view::npos) break;
            fields[count++] = trim(l.substr(from, colon - from));
            from = colon + 1;
        }
        if (count < 8)
            return fail(line, "entity line " + shown(trim(l)) + " has " + std::to_string(count) +
                                  " of its 8 fields (file truncated or not a cty.dat)");
        if (!trim(l.substr(from)).empty())
            return fail(line, "unexpected text " + shown(trim(l.substr(from))) + " after the primary prefix");
        if (fields[0].empty()) return fail(line, "entity without a name");
        for (char c : fields[0])
            if (static_cast<unsigned char>(c) < 0x20) return fail(line, "control character in the entity name");
        e.name = std::string(fields[0]);
        if (!parse_int(fields[1], e.cq_zone) || e.cq_zone < 1 || e.cq_zone > 40)
            return fail(line, "CQ zone " + shown(fields[1]) + " of " + shown(fields[0]) + " is not 1 to 40");
        if (!parse_int(fields[2], e.itu_zone) || e.itu_zone < 1 || e.itu_zone > 90)
            return fail(line, "ITU zone " + shown(fields[2]) + " of " + shown(fields[0]) + " is not 1 to 90");
        if (!valid_continent(fields[3]))
            return fail(line, "continent " + shown(fields[3]) + " of " + shown(fields[0]) + " is not known");
        e.continent = std::string(fields[3]);
        double west = 0, tz_west = 0;
        if (!parse_double(fields[4], e.lat) || e.lat < -90 || e.lat > 90)
            return fail(line, "latitude " + shown(fields[4]) + " of " + shown(fields[0]) + " is not a number of degrees");
        if (!parse_double(fields[5], west) || west < -180 || west > 180)
            return fail(line, "longitude " + shown(fields[5]) + " of " + shown(fields[0]) + " is not a number of degrees");
        if (!parse_double(fields[6], tz_west) || tz_west < -24 || tz_west > 24)
            return fail(line, "UTC offset " + shown(fields[6]) + " of " + shown(fields[0]) + " is not a number of hours");
        // The file counts west as positive, the table east: 91.87 is stored as -91.87. Zero is
        // handled apart because negating it would give -0.0.
        e.lon = west == 0 ? 0.0 : -west;
        // The offset has the same reversed sign: 5.0 in the file becomes -5.0, five hours behind
        // UTC.
        e.utc_offset = tz_west == 0 ? 0.0 : -tz_west;
        std::string_view primary = fields[7];
        // A leading '*' marks an entity that counts for WAE only. It is kept as a flag and removed
        // from the prefix, and apply_dxcc_numbers puts it back to build its lookup key.
        if (!primary.empty() && primary.front() == '*') {
            e.wae_only = true;
            primary.remove_prefix(1);
        }
        if (primary.empty()) return fail(line, "entity " + shown(fields[0]) + " has no primary prefix");
        for (char c : primary)
            if (!is_call_char(upper(c)))
                return fail(line, "primary prefix " + shown(fields[7]) + " has a character outside A-Z, 0-9 and /");
        // Stored in the case the file uses, unlike the upper-cased keys of the prefix list;
        // find_entity and the CSV lookup compare it exactly.
        e.primary_prefix = std::string(primary);
        // Left on the newline itself, so the next skip_space counts that line.
        pos = end;
        return true;
    }

    // One list item: "=?CALL" followed by overrides.
    bool item(std::string_view raw, size_t at_line, uint32_t entity, std::string& key, bool& exact,
              PrefixRule& rule) {
        // The caller reuses key and passes in its own rule, so everything is reset here; otherwise
        // overrides or characters of one item could leak into the next.
        rule = PrefixRule{};
        rule.entity = entity;
        exact = false;
        key.clear();
        size_t i = 0;
        if (i < raw.size() && raw[i] == '=') {
            exact = true;
            ++i;
        }
        while (i < raw.size() && is_call_char(upper(raw[i]))) key.push_back(upper(raw[i++]));
        if (key.empty()) return fail(at_line, "prefix " + shown(raw) + " is empty or has a character outside A-Z, 0-9 and /");
        if (key.size() > kMaxItemLength) return fail(at_line, "prefix " + shown(raw) + " is too long");
        // Overrides may follow in any order, and a repeated kind replaces the earlier one.
        // "=K1ABC(5)[8]" gives the key K1ABC, exact set, CQ zone 5 and ITU zone 8. Any other
        // character after the call is an error.
        while (i < raw.size()) {
            char open = raw[i];
            char close = open == '(' ? ')' : open == '[' ? ']' : open == '<' ? '>' : open == '{' ? '}' : open == '~' ? '~' : 0;
            if (!close) return fail(at_line, "unexpected " + shown(raw.substr(i, 1)) + " in " + shown(raw));
            // The search begins after the opening character because '~' also closes itself;
            // starting at i would find the opener and give an empty value.
            size_t end = raw.find(close, i + 1);
            if (end == std::string_view::npos) return fail(at_line, "override in " + shown(raw) + " is not closed");
            std::string_view v = raw.substr(i + 1, end - i - 1);
            int n = 0;
            double d = 0;
            if (open == '(') {
                if (!parse_int(v, n) || n < 1 || n > 40) return fail(at_line, "CQ zone override in " + shown(raw) + " is not 1 to 40");
                rule.cq_zone = static_cast<int16_t>(n);
            } else if (open == '[') {
                if (!parse_int(v, n) || n < 1 || n > 90) return fail(at_line, "ITU zone override in " + shown(raw) + " is not 1 to 90");
                rule.itu_zone = static_cast<int16_t>(n);
            } else if (open == '<') {
                size_t slash = v.find('/');
                double lat = 0, west = 0;
                // Latitude is kept as written, while longitude is negated as in header:
                // <40.0/75.0> is stored as 40, -75.
                if (slash == std::string_view::npos || !parse_double(v.substr(0, slash), lat) ||
                    !parse_double(v.substr(slash + 1), west) || lat < -90 || lat > 90 || west < -180 || west > 180)
                    return fail(at_line, "position override in " + shown(raw) + " is not <latitude/longitude>");
                rule.has_latlon = true;
                rule.lat = static_cast<float>(lat);
                rule.lon = west == 0 ? 0.0f : static_cast<float>(-west);
            } else if (open == '{') {
                if (!valid_continent(v)) return fail(at_line, "continent override in " + shown(raw) + " is not known");
                // valid_continent has accepted only two-letter codes, so both indices exist.
                rule.continent[0] = v[0];
                rule.continent[1] = v[1];
            } else {
                if (!parse_double(v, d) || d < -24 || d > 24) return fail(at_line, "UTC offset override in " + shown(raw) + " is not a number of hours");
                rule.has_utc_offset = true;
                rule.utc_offset = d == 0 ? 0.0f : static_cast<float>(-d);
            }
            i = end + 1;
        }
        return true;
    }
};

}  // namespace

// Looks up a full callsign listed with '='. The key must be upper case, as item stores it. The
// pointer refers into this table and must not outlive it; null means not listed.
const PrefixRule* CtyTable::exact(std::string_view call) const {
    auto it = exact_.find(call);
    return it == exact_.end() ? nullptr : &it->second;
}

// Finds exactly the given text among the ordinary prefixes and does not shorten it; trying shorter
// and shorter beginnings of a callsign is left to the caller, with longest_prefix_ as the bound
// worth starting from.
const PrefixRule* CtyTable::prefix(std::string_view text) const {
    auto it = prefixes_.find(text);
    return it == prefixes_.end() ? nullptr : &it->second;
}

// Takes the primary prefix without its '*'. If several entities share one, the index of the first
// in the file is returned; -1 means none.
int CtyTable::find_entity(std::string_view primary) const {
    auto it = by_primary_.find(primary);
    return it == by_primary_.end() ? -1 : static_cast<int>(it->second);
}

// Leads from a WAE-only entity to the DXCC entity with the same number. An entity without such a
// partner is its own parent, and an index out of range comes back unchanged.
uint32_t CtyTable::dxcc_parent(uint32_t entity) const {
    return entity < parent_.size() ? parent_[entity] : entity;
}

// Replaces the number of every entity, setting 0 where the map has none, so numbers from an
// earlier call do not survive. The parents depend on these numbers, which is why finish runs again
// at the end.
void CtyTable::apply_dxcc_numbers(const std::map<std::string, int>& by_prefix) {
    for (auto& e : entities_) {
        std::string key = (e.wae_only ? "*" : "") + e.primary_prefix;
        auto it = by_prefix.find(key);
        // Falls back to the bare prefix for a map that lists a WAE-only entity without its '*'.
        if (it == by_prefix.end()) it = by_prefix.find(e.primary_prefix);
        e.dxcc = it == by_prefix.end() ? 0 : it->second;
    }
    finish();
}

// One pass each over the entities (a file may hold hundreds of thousands of them): the first
// DXCC entity of each number, then each WAE-only entity's parent from that index.
void CtyTable::finish() {
    std::unordered_map<int, uint32_t> first_of_number;
    // try_emplace keeps the first entity of a repeated primary prefix.
    if (by_primary_.size() != entities_.size()) {  // the names do not change after the parse
        by_primary_.clear();
        by_primary_.reserve(entities_.size());
        for (uint32_t i = 0; i < entities_.size(); ++i) by_primary_.try_emplace(entities_[i].primary_prefix, i);
    }
    // WAE-only entities stay out of this index, so a parent is never itself WAE-only. Number 0
    // means unknown and must not link unrelated entities.
    for (uint32_t i = 0; i < entities_.size(); ++i)
        if (!entities_[i].wae_only && entities_[i].dxcc != 0) first_of_number.try_emplace(entities_[i].dxcc, i);
    parent_.resize(entities_.size());
    for (uint32_t i = 0; i < entities_.size(); ++i) {
        // Each entity starts as its own parent. If entities 4 and 9 both have number 248 and only
        // 9 is WAE-only, parent_[9] becomes 4 and parent_[4] stays 4.
        parent_[i] = i;
        if (!entities_[i].wae_only || entities_[i].dxcc == 0) continue;
        auto it = first_of_number.find(entities_[i].dxcc);
        if (it != first_of_number.end()) parent_[i] = it->second;
    }
}

// All or nothing: the first error anywhere drops the table built so far and returns nullopt with a
// message. On success the DXCC numbers are still to be added through apply_dxcc_numbers, since
// this format does not carry them.
std::optional<CtyTable> parse_cty_dat(std::string_view text, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<CtyTable> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (text.size() > kMaxFileBytes) return fail("the file is larger than 16 MB");
    if (trim(text).empty()) return fail("the file is empty");
    if (std::memchr(text.data(), '\0', text.size())) return fail("the file holds NUL bytes (not a text file)");

    CtyTable table;
    // About one prefix per 8 bytes in real files: grown once instead of rehashed on the way.
    table.prefixes_.reserve(text.size() / 8);
    Parser p;
    p.text = text;
    std::string key;
    while (true) {
        p.skip_space();
        if (p.pos >= text.size()) break;
        CtyEntity e;
        size_t header_line = p.line;
        if (!p.header(e)) return fail(p.error);
        uint32_t index = static_cast<uint32_t>(table.entities_.size());
        // The flag and the name are copied before the entity is moved into the table, as the item
        // loop needs both. The entity has to be in the table before its items, because the clash
        // check below looks up entities by index.
        bool wae = e.wae_only;
        std::string name = e.name;
        table.entities_.push_back(std::move(e));

        // The prefix list, up to and including ';', possibly over several lines.
        bool closed = false;
        size_t items = 0;
        while (p.pos < text.size()) {
            p.skip_space();
            size_t start = p.pos;
            size_t item_line = p.line;
            // An item runs to the next ',' or ';' even across line ends, so newlines are counted
            // here too. Reaching the end of the text leaves closed false, and the parse fails as
            // truncated.
            while (p.pos < text.size() && text[p.pos] != ',' && text[p.pos] != ';') {
                if (text[p.pos] == '\n') ++p.line;
                ++p.pos;
            }
            if (p.pos >= text.size()) break;
            char sep = text[p.pos++];
            std::string_view raw = trim(text.substr(start, p.pos - 1 - start));
            if (!raw.empty()) {
                // White space or a colon inside an item means that a separator was lost, typically
                // with the next entity line swallowed into the list. Failing here avoids assigning
                // prefixes to the wrong entity.
                if (raw.find_first_of(" \t\r\n:") != std::string_view::npos)
                    return fail(line_prefix(item_line) + "prefix list of " + shown(name) +
                                " holds " + shown(raw) + " (a ',' or ';' is missing)");
                bool exact = false;
                PrefixRule rule;
                if (!p.item(raw, item_line, index, key, exact, rule)) return fail(p.error);
                auto& map = exact ? table.exact_ : table.prefixes_;
                // The first listing wins, with one exception handled next: a rule of a WAE-only
                // entity gives way to one of a DXCC entity. The outcome between the two kinds
                // therefore does not depend on their order in the file.
                auto [it, inserted] = map.try_emplace(key, rule);
                // A prefix listed under both a WAE-only entity and its DXCC entity: the DXCC one.
                if (!inserted && table.entities_[it->second.entity].wae_only && !wae) it->second = rule;
                if (!exact) table.longest_prefix_ = std::max(table.longest_prefix_, key.size());
                // The release date is carried as a fake callsign: "=VER20240105" yields the
                // version "20240105". The first such entry counts, and requiring eight digits
                // keeps versions comparable as plain strings.
                if (exact && table.version_.empty() && key.size() == 11 && key.compare(0, 3, "VER") == 0 &&
                    std::all_of(key.begin() + 3, key.end(), [](char c) { return c >= '0' && c <= '9'; }))
                    table.version_ = key.substr(3);
                ++items;
            }
            if (sep == ';') {
                closed = true;
                break;
            }
        }
        if (!closed)
            return fail("file truncated: the prefix list of " + shown(name) + " (line " +
                        std::to_string(header_line) + ") has no closing ';'");
        // Empty items are skipped without counting, so a list of just ";" ends up here.
        if (items == 0) return fail(line_prefix(header_line) + "entity " + shown(name) + " has no prefix");
    }
    if (table.entities_.empty()) return fail("no entity in the file");
    table.finish();
    return table;
}

// Maps the prefix column, with any leading '*' kept, to the DXCC number. One malformed line
// rejects the whole file; blank lines are skipped but still counted for messages.
std::optional<std::map<std::string, int>> parse_cty_csv(std::string_view text, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<std::map<std::string, int>> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (text.size() > kMaxFileBytes) return fail("the file is larger than 16 MB");
    if (trim(text).empty()) return fail("the file is empty");
    std::map<std::string, int> out;
    size_t line = 0, pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view l = trim(text.substr(pos, end - pos));
        pos = end + 1;
        ++line;
        if (l.empty()) continue;
        // prefix,name,dxcc,continent,cq,itu,lat,lon,offset,prefixes;  (a name may hold a comma)
        std::vector<std::string_view> f;
        size_t from = 0;
        while (true) {
            size_t comma = l.find(',', from);
            f.push_back(l.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
            if (comma == std::string_view::npos) break;
            from = comma + 1;
        }
        if (f.size() < 10) return fail(line_prefix(line) + "has " + std::to_string(f.size()) + " of its 10 fields");
        std::string_view prefix = trim(f[0]);
        int number = 0;
        // Counted from the end because commas in the name shift the later columns: with 10 fields
        // the number is f[2], with one comma in the name there are 11 and it is f[3].
        std::string_view num = f[f.size() - 8];
        if (prefix.empty() || !parse_int(num, number) || number < 0 || number > 9999)
            return fail(line_prefix(line) + "DXCC number " + shown(trim(num)) + " is not a number");
        // emplace keeps the first number when a prefix occurs twice.
        out.emplace(std::string(prefix), number);
    }
    if (out.empty()) return fail("no entity in the file");
    return out;
}

namespace {

// Refuses anything but a regular file before opening it, so a directory or a pipe is not read, and
// checks the size before the content is brought into memory.
bool read_whole(const std::string& path, std::string& out, std::string* error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        if (error) *error = path + ": " + (std::filesystem::exists(path, ec) ? "not a regular file" : "no such file");
        return false;
    }
    auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxFileBytes) {
        if (error) *error = path + ": " + (ec ? ec.message() : "larger than 16 MB");
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

}  // namespace

// The two files differ in weight: without a readable cty.dat there is no table, while a bad CSV
// only fills csv_error and the table is returned without numbers from it. An empty csv_path skips
// that step.
std::optional<CtyTable> read_cty_file(const std::string& dat_path, const std::string& csv_path,
                                      std::string* error, std::string* csv_error) {
    std::string text;
    if (!read_whole(dat_path, text, error)) return std::nullopt;
    std::string why;
    auto table = parse_cty_dat(text, &why);
    if (!table) {
        if (error) *error = dat_path + ": " + why;
        return std::nullopt;
    }
    if (!csv_path.empty()) {
        std::string csv, csv_why;
        if (!read_whole(csv_path, csv, &csv_why)) {
            if (csv_error) *csv_error = csv_why;
        } else if (auto numbers = parse_cty_csv(csv, &csv_why)) {
            table->apply_dxcc_numbers(*numbers);
        } else if (csv_error) {
            *csv_error = csv_path + ": " + csv_why;
        }
    }
    return table;
}

// Loads the user's cty.dat and the packaged one and returns the newer, or whichever could be read.
// A message in error does not mean failure: it can also report a rejected user file or CSV beside
// a usable table, so callers must test the result itself.
std::optional<CtyTable> load_cty(const std::string& data_dir, std::string* error,
                                 std::string_view package_dat, std::string_view package_csv) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string user_dat = data_dir.empty() ? std::string() : (fs::path(data_dir) / "cty.dat").string();
    std::string user_csv = data_dir.empty() ? std::string() : (fs::path(data_dir) / "cty.csv").string();
    // The CSV is chosen separately from the cty.dat: a user CSV is applied to the packaged table
    // as well.
    std::string csv = !user_csv.empty() && fs::is_regular_file(user_csv, ec) ? user_csv : std::string(package_csv);
    std::string pkg_dat(package_dat);

    std::string first_error;
    auto note = [&](const std::string& why) {
        // Keeps the first message, so trouble with the user's file is not hidden by a later one.
        if (first_error.empty()) first_error = why;
    };
    std::optional<CtyTable> user, pkg;
    std::string why, csv_why;
    if (!user_dat.empty() && fs::exists(user_dat, ec)) {
        user = read_cty_file(user_dat, csv, &why, &csv_why);
        if (!user) note(why);
    }
    // When the user's table loaded, its read has already reported on the same CSV, so the second
    // read passes no place for that message.
    pkg = read_cty_file(pkg_dat, csv, &why, user ? nullptr : &csv_why);
    std::optional<CtyTable> chosen;
    if (user && pkg) {
        bool user_newer;
        if (!user->version().empty() && !pkg->version().empty()) {
            // Versions are eight digits each, so string order is date order: "20240105" is above
            // "20231220". On a tie the user's file wins. If either version is missing, the
            // modification times decide instead.
            user_newer = user->version() >= pkg->version();
        } else {
            auto ut = fs::last_write_time(user_dat, ec);
            auto pt = fs::last_write_time(pkg_dat, ec);
            user_newer = ec || ut >= pt;
        }
        chosen = std::move(user_newer ? user : pkg);
    } else if (user) {
        chosen = std::move(user);
    } else if (pkg) {
        chosen = std::move(pkg);
    } else {
        note(why);
    }
    if (chosen && !csv_why.empty()) note(csv_why);
    if (error) *error = first_error;
    return chosen;
}

}  // namespace dxcc
