// The callbooks beside the US service: which one the operator chose, the request addresses of
// the QRZ.com XML service and of HamQTH, and the reading of their XML replies into one record.
// Pure: no Tk, no network, any thread; saved replies are the test fixtures. A DOCTYPE or an
// entity of a reply is never expanded: the text is kept as it came.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lookup {

enum class Callbook { UsOnly, Qrz, HamQth };

// "US only", "QRZ.com", "HamQTH": the choices of the station settings, in that order.
const char* callbook_name(Callbook c);
// The choice for a settings text; an unknown text is US only.
Callbook callbook_from_name(std::string_view name);

// What a callbook knows of one call. Empty text and zero zones mean "not given".
struct CallbookRecord {
    std::string call, name, grid, state, county, country, qsl_via;
    int cq_zone = 0, itu_zone = 0;
    bool lotw = false;
    bool operator==(const CallbookRecord&) const = default;
};

// The base call of a portable form, as the callbooks know it: "VP8/G4ABC" -> "G4ABC",
// "W1AW/P" -> "W1AW", "W1AW/KH6" -> "W1AW": the longest part holding a letter and a digit
// (the first of equal ones); the call itself when it has no "/".
std::string callbook_call(std::string_view call);

// Kinds of answer a callbook gives beside a record; `message` is the service's own text.
enum class CallbookProblem {
    None,
    NotFound,        // the call is not in the callbook
    BadLogin,        // username or password refused
    SessionExpired,  // log in again and ask once more
    Other,           // any other error text of the service
};

// One reply of the QRZ.com XML service: the session part (key, lookups left, subscription
// expiry, error, message) and the callsign part when present.
struct QrzReply {
    std::string key, count, sub_exp, error, message;
    std::optional<CallbookRecord> record;
    CallbookProblem problem = CallbookProblem::None;
};
// Throws CallbookError when the body is not the service's XML.
QrzReply parse_qrz(std::string_view body);

// One reply of HamQTH: a session id (login), a record (search), or an error.
struct HamQthReply {
    std::string session_id, error;
    std::optional<CallbookRecord> record;
    CallbookProblem problem = CallbookProblem::None;
};
HamQthReply parse_hamqth(std::string_view body);

class CallbookError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Request addresses; every value is form-encoded, so "#", "&", ";", blanks and non-ASCII
// letters of a password reach the service intact.
std::string qrz_login_address(const std::string& base, std::string_view user, std::string_view password,
                              std::string_view agent);
std::string qrz_call_address(const std::string& base, std::string_view key, std::string_view call);
std::string hamqth_login_address(const std::string& base, std::string_view user, std::string_view password);
std::string hamqth_call_address(const std::string& base, std::string_view session_id, std::string_view call,
                                std::string_view program);

// The cache's text form of a record and back (one field a line, "name=value", newlines and
// backslashes escaped); nullopt for text that is not such a record.
std::string record_to_text(const CallbookRecord& r);
std::optional<CallbookRecord> record_from_text(std::string_view text);

}  // namespace lookup
