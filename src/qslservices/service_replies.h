// The replies of the QSL services, read from their body text: the LoTW report (ADIF, or the
// service's HTML page for a wrong login), the QRZ Logbook API (KEY=VALUE&... form text) and
// eQSL's upload and inbox pages. Also the request texts (query and form encoding). Pure, any
// thread: a saved reply is a test fixture.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qslservices/confirmation_match.h"

namespace qslservices {

inline constexpr std::string_view kLotwLoginRefused = "LoTW did not accept the username or password.";

// Percent-encoding of everything but the unreserved characters (RFC 3986), for a query or form value.
std::string url_encode(std::string_view value);
// "a=1&b=2" of the pairs, each value encoded.
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields);

// A confirmation report in ADIF: LoTW's lotwreport.adi, eQSL's inbox file.
struct ConfirmationReport {
    std::optional<std::string> error;  // set when the body is no report; then nothing else is
    std::string last_qsl;              // APP_LoTW_LASTQSL of the header ("" when absent)
    std::vector<Confirmation> confirmations;
};

// LoTW's report. A body that is no ADIF (the HTML page LoTW sends for a wrong login) gives the
// error kLotwLoginRefused.
ConfirmationReport parse_lotw_report(std::string_view body);
// eQSL's inbox file (records with QSL_RCVD and QSLRDATE, or RCVD_DATE).
ConfirmationReport parse_eqsl_inbox(std::string_view body);

// The report's address: base?login=..&password=..&qso_query=1&qso_qsl=yes[&qso_qslsince=..]
// &qso_owncall=..&qso_mydetail=yes. since: "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS", "" for all.
std::string lotw_report_url(const std::string& base, const std::string& login, const std::string& password,
                            const std::string& since, const std::string& own_call);

// One reply of the QRZ Logbook API.
struct QrzReply {
    enum Kind { ok, duplicate, auth, wrong_call, failed } kind = failed;
    std::string log_id;  // LOGID of ok
    std::string reason;  // REASON as sent, or what was wrong with the reply
    bool stops_run() const { return kind == auth || kind == wrong_call; }
};
// The KEY=VALUE pairs of a reply ("RESULT=OK&LOGID=123&COUNT=1"), values decoded.
std::map<std::string, std::string> parse_form_reply(std::string_view body);
QrzReply parse_qrz_reply(std::string_view body);

// The lines of an eQSL reply page that say what happened ("Result: ...", "Error: ...",
// "Warning: ..."), with markup removed, in page order.
std::vector<std::string> eqsl_messages(std::string_view page);
// Whether an ImportADIF reply reports the record taken ("Result: 1 out of 1 records added", or a
// duplicate warning), from its messages.
bool eqsl_upload_taken(const std::vector<std::string>& messages);
// The address of the .adi file the DownloadInBox page links to, resolved against the page's
// address; "" when the page has none.
std::string eqsl_inbox_file_link(std::string_view page, const std::string& page_url);

}  // namespace qslservices
