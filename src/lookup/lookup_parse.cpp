/*
 * Builds the request addresses for the two lookup services and turns their JSON replies into form
 * values. parse_callook yields the starting values and, when both are usable, a latitude and
 * longitude in the text form that census_address takes. apply_census then overwrites county, FIPS
 * and state in a result that already holds values. The small readers in the unnamed namespace
 * decide how lenient each member is, and a reply that cannot be used leaves as a LookupError. No
 * state is shared: each parse has a parser of its own.
 */
#include "lookup/lookup_parse.h"

#include <charconv>
#include <cstdint>

#include <simdjson.h>

namespace lookup {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

// Plain ASCII ranges keep the answer independent of the locale; a byte of 0x80 or above never
// passes, so UTF-8 sequences get encoded byte by byte.
bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '-' || c == '~';
}

// Takes an unsigned char because a negative plain char would give a negative index after the
// shift. Byte 0xC3 splits into 12 and 3 and appends "%C3".
void percent(std::string& out, unsigned char c) {
    static constexpr char hex[] = "0123456789ABCDEF";
    out += '%';
    out += hex[c >> 4];
    out += hex[c & 0x0F];
}

// Call it only after is_number: the default branch converts to double, which throws for an element
// that is not numeric.
std::string number_text(const element& e) {
    char buf[64];
    std::to_chars_result r{};
    switch (e.type()) {
        case element_type::INT64: r = std::to_chars(buf, buf + sizeof buf, int64_t(e)); break;
        case element_type::UINT64: r = std::to_chars(buf, buf + sizeof buf, uint64_t(e)); break;
        // A whole double prints without a fraction, so 1001.0 gives "1001", the same text as the
        // integer.
        default: r = std::to_chars(buf, buf + sizeof buf, double(e)); break;  // shortest round-trip
    }
    // to_chars writes no terminating zero; r.ptr is the only mark of where the digits end.
    return std::string(buf, r.ptr);
}

bool is_number(const element& e) {
    auto t = e.type();
    return t == element_type::INT64 || t == element_type::UINT64 || t == element_type::DOUBLE;
}

bool is_zero(const element& e) {
    switch (e.type()) {
        case element_type::INT64: return int64_t(e) == 0;
        case element_type::UINT64: return uint64_t(e) == 0;
        default: return double(e) == 0.0;
    }
}

// Only an absent key gives nullopt. A JSON null comes back as an element of type NULL_VALUE, which
// lets callers treat the two differently.
std::optional<element> member(const object& o, std::string_view key) {
    element e;
    if (o.at_key(key).get(e) != simdjson::SUCCESS) return std::nullopt;
    return e;
}

// Text of a member for the form: text as is, a number in its shortest form, anything else "".
std::string member_text(const object& o, std::string_view key) {
    auto e = member(o, key);
    if (!e) return "";
    if (e->type() == element_type::STRING) return std::string(std::string_view(*e));
    if (is_number(*e)) return number_text(*e);
    return "";
}

// A member that must be an object when present ("what" names it in the error); absent: none.
std::optional<object> object_member(const object& o, std::string_view key, const std::string& what) {
    auto e = member(o, key);
    if (!e) return std::nullopt;
    object out;
    // A JSON null fails here as well, unlike in census_member, where null counts as absent.
    if (e->get_object().get(out) != simdjson::SUCCESS)
        throw LookupError(what + " \"" + std::string(key) + "\" member is not an object");
    return out;
}

std::string member_text(const std::optional<object>& o, std::string_view key) {
    return o ? member_text(*o, key) : std::string();
}

bool empty_object(const object& o) { return o.begin() == o.end(); }

// Census members: null, absent or empty (text, object, list) count as an empty object.
std::optional<object> census_member(const object& o, std::string_view key) {
    auto e = member(o, key);
    if (!e) return std::nullopt;
    switch (e->type()) {
        case element_type::NULL_VALUE: return std::nullopt;
        case element_type::STRING:
            if (std::string_view(*e).empty()) return std::nullopt;
            break;
        case element_type::ARRAY: {
            simdjson::dom::array a = *e;
            if (a.begin() == a.end()) return std::nullopt;
            break;
        }
        case element_type::OBJECT: {
            object obj = *e;
            if (empty_object(obj)) return std::nullopt;
            return obj;
        }
        default: break;
    }
    // Reached by non-empty text, a non-empty list, a number or a boolean.
    throw LookupError("the census reply's \"" + std::string(key) + "\" member is not an object");
}

// A replacing text member: text as is, null as empty; other types are not usable.
std::optional<std::string> census_text(const object& o, std::string_view key, std::string_view owner) {
    auto e = member(o, key);
    // The caller keeps its old value on nullopt, while the empty string returned for a JSON null
    // replaces that value.
    if (!e) return std::nullopt;
    if (e->type() == element_type::STRING) return std::string(std::string_view(*e));
    if (e->type() == element_type::NULL_VALUE) return std::string();
    throw LookupError("the census reply's \"" + std::string(owner) + "." + std::string(key) + "\" member is not text");
}

// The parser belongs to the caller because the returned object points into its document: it must
// outlive every element read from the object and must not parse again meanwhile.
object parse_object(simdjson::dom::parser& parser, std::string_view body, const char* service) {
    element doc;
    // simdjson reads past the end of its input; this overload by default copies the body into a
    // padded buffer, so any string_view will do.
    if (auto err = parser.parse(body.data(), body.size()).get(doc); err != simdjson::SUCCESS)
        throw LookupError(std::string("the ") + service + " reply is not valid JSON: " + simdjson::error_message(err));
    object o;
    if (doc.get_object().get(o) != simdjson::SUCCESS)
        throw LookupError(std::string("the ") + service + " reply is not a JSON object");
    return o;
}

// A usable coordinate: non-empty text unchanged, or a number as text.
std::optional<std::string> coordinate(const object& location, std::string_view key) {
    auto e = member(location, key);
    if (!e) return std::nullopt;
    if (e->type() == element_type::STRING) {
        std::string_view s = *e;
        if (s.empty()) return std::nullopt;
        return std::string(s);
    }
    if (is_number(*e)) return number_text(*e);
    return std::nullopt;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> LookupResult::ordered() const {
    return {{"grid", grid}, {"state", state}, {"county", county}, {"fips", fips}, {"country", country}};
}

std::string encode_callsign(std::string_view call) {
    std::string out;
    for (char ch : call) {
        auto c = static_cast<unsigned char>(ch);
        // A slash stays as it is, so "W1AW/4" spans two path segments, while a blank becomes "%20"
        // rather than the "+" of form_encode.
        if (unreserved(c) || c == '/')
            out += ch;
        else
            percent(out, c);
    }
    return out;
}

std::string form_encode(std::string_view text) {
    std::string out;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (unreserved(c))
            out += ch;
        else if (c == ' ')
            out += '+';
        else
            percent(out, c);
    }
    return out;
}

std::string callook_address(const std::string& base, std::string_view call) {
    std::string url = base;
    if (url.empty() || url.back() != '/') url += '/';
    return url + encode_callsign(call) + "/json";
}

std::string census_address(const std::string& base, std::string_view latitude, std::string_view longitude) {
    std::string url = base;
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url + "/api/census/block/find?latitude=" + form_encode(latitude) + "&longitude=" + form_encode(longitude) +
           "&format=json";
}

std::string pad_fips(std::string text) {
    // The size test also keeps the unsigned subtraction from wrapping for text longer than five
    // characters.
    if (text.size() < 5) text.insert(0, 5 - text.size(), '0');
    return text;
}

CallookReply parse_callook(std::string_view body) {
    simdjson::dom::parser parser;
    object reply = parse_object(parser, body, "Callook");
    auto status = member(reply, "status");
    // Tested before address and location are read, so a reply for an unknown call reports
    // NOT_FOUND whatever shape those members have.
    if (!status || status->type() != element_type::STRING || std::string_view(*status) != "VALID")
        throw LookupError(NOT_FOUND);
    std::optional<object> address = object_member(reply, "address", "the Callook reply's");
    std::optional<object> location = object_member(reply, "location", "the Callook reply's");

    CallookReply out;
    out.result.grid = member_text(location, "gridsquare");
    out.result.state = member_text(address, "state");
    out.result.county = member_text(address, "county");
    // Without a location the grid is already empty and the coordinates stay unset; the address
    // values still count.
    if (!location) return out;
    auto lat = coordinate(*location, "latitude");
    auto lon = coordinate(*location, "longitude");
    // One coordinate alone is dropped, since a census request needs both.
    if (lat && lon) out.coordinates = std::make_pair(*lat, *lon);
    return out;
}

void apply_census(std::string_view body, LookupResult& result) {
    simdjson::dom::parser parser;
    object reply = parse_object(parser, body, "census");
    std::optional<object> county = census_member(reply, "County");
    if (county) {
        // A missing name keeps the county from the first reply; a null name empties it.
        if (auto name = census_text(*county, "name", "County")) result.county = *name;
        std::string fips;
        if (auto f = member(*county, "FIPS")) {
            if (f->type() == element_type::STRING) {
                std::string_view s = *f;
                if (!s.empty()) fips = pad_fips(std::string(s));
            } else if (is_number(*f)) {
                // Zero means no code and leaves the text empty instead of padding to "00000"; 1001
                // becomes "01001".
                if (!is_zero(*f)) fips = pad_fips(number_text(*f));
            } else if (f->type() != element_type::NULL_VALUE) {
                throw LookupError("the census reply's \"County.FIPS\" member is neither text nor a number");
            }
        }
        // Assigned only once the member has been read, so a throw above keeps the earlier code. A
        // missing, null or empty FIPS clears it.
        result.fips = fips;
    } else {
        // With no county object the code is cleared, yet the county name already in the result
        // stays.
        result.fips.clear();
    }
    std::optional<object> state = census_member(reply, "State");
    // A missing State object or code leaves the state from the first reply in place.
    if (state) {
        if (auto code = census_text(*state, "code", "State")) result.state = *code;
    }
}

}  // namespace lookup
