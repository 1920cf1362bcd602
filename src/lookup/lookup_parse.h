// The callsign lookup's pure steps: the request addresses with their encodings, and the reading
// of the callsign service's and the census service's JSON replies into a LookupResult.
// No Tk, no network; any thread. Saved replies are the test fixtures.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lookup {

inline constexpr const char* COUNTRY_USA = "United States of America";
inline constexpr const char* SOURCE_CALLOOK = "Callook";
inline constexpr const char* SOURCE_CALLOOK_CENSUS = "Callook + FCC Census";
inline constexpr const char* NOT_FOUND = "Callsign was not found";
inline constexpr int TIMEOUT_SECONDS = 12;

// The form values a lookup fills; empty text leaves the form field as it is.
struct LookupResult {
    std::string grid;
    std::string state;
    std::string county;
    std::string fips;
    std::string country = COUNTRY_USA;

    // (form key, value) in the order the form is filled: grid, state, county, fips, country.
    std::vector<std::pair<std::string, std::string>> ordered() const;
    bool operator==(const LookupResult&) const = default;
};

// A reply that cannot be used; what() is the text shown to the operator.
class LookupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Percent-encodes UTF-8 text, keeping ASCII letters, digits, "_.-~" and "/" (a callsign path).
std::string encode_callsign(std::string_view call);
// Form encoding of one name or value: a blank becomes "+", all but ASCII letters, digits and
// "_.-~" are percent-encoded.
std::string form_encode(std::string_view text);

// base + encoded callsign + "/json" (a "/" is put between when base lacks its trailing one).
std::string callook_address(const std::string& base, std::string_view call);
// base + "/api/census/block/find?latitude=..&longitude=..&format=json".
std::string census_address(const std::string& base, std::string_view latitude, std::string_view longitude);

// What the callsign service's reply gives: the result's first values and, when both are usable,
// the coordinates as text (text as sent; a number in its shortest round-trip form).
struct CallookReply {
    LookupResult result;
    std::optional<std::pair<std::string, std::string>> coordinates;  // latitude, longitude
};
// Throws LookupError: not JSON, not an object, `address`/`location` not objects, or a status
// other than "VALID" (NOT_FOUND).
CallookReply parse_callook(std::string_view body);

// Applies a census reply to result in the fixed order (county name, FIPS, state code). Throws
// LookupError at the first member it cannot use; replacements made before it stay.
void apply_census(std::string_view body, LookupResult& result);

// Where and how the worker asks, copied from the settings when a lookup starts.
struct LookupEndpoints {
    std::string callook_url;
    std::string census_url;
    std::string ca_bundle;
    int timeout_seconds = TIMEOUT_SECONDS;
    std::string user_agent;  // the User-Agent of both requests
};

// What a finished lookup hands to the UI thread.
struct LookupOutcome {
    LookupResult values;
    std::string source;  // SOURCE_CALLOOK or SOURCE_CALLOOK_CENSUS
};

// "1001" -> "01001"; longer text unchanged.
std::string pad_fips(std::string text);

}  // namespace lookup
