/*
 * Builds the request texts for the QSL services and turns their reply bodies into plain structs.
 * Both ADIF reports go through parse_report, which first decides whether the body is ADIF and then
 * collects the confirmed records. A QRZ reply is split into pairs by parse_form_reply and classed
 * by parse_qrz_reply, whose kind decides whether an upload run goes on. eQSL's pages are read as
 * text: eqsl_messages picks out the outcome lines, eqsl_upload_taken judges them, and
 * eqsl_inbox_file_link finds the file to fetch next. No state is shared, so the functions can be
 * called in any order.
 */
#include "qslservices/service_replies.h"

#include <algorithm>
#include <charconv>

#include "adif/adif_reader.h"

namespace qslservices {
namespace {

// Changes ASCII letters only and keeps the byte length, so a position found in the lowered text is
// valid in the original; eqsl_inbox_file_link depends on that.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// An absent field, text that does not start with a number, or a number too large for int gives 0.
// "05" gives 5.
int int_of(const std::string* s) {
    int v = 0;
    if (s) std::from_chars(s->data(), s->data() + s->size(), v);
    return v;
}

std::string text_of(const std::string* s) { return s ? *s : std::string(); }

// Whether the body is ADIF at all: a header end or a record end, not an HTML page.
bool looks_like_adif(std::string_view body) {
    std::string head = lower(body.substr(0, std::min<size_t>(body.size(), 4096)));
    if (head.find("<html") != std::string::npos || head.find("<!doctype") != std::string::npos) return false;
    // The markers are looked for much further in (1 MiB) than the HTML signs (4 KiB), so a long
    // header before <eoh> does not disqualify a report.
    std::string all_head = lower(body.substr(0, std::min<size_t>(body.size(), 1 << 20)));
    return all_head.find("<eoh>") != std::string::npos || all_head.find("<eor>") != std::string::npos;
}

// The lotw flag only picks the error text; the field names of both services are looked up in each
// record. With an error set, the other members stay empty.
ConfirmationReport parse_report(std::string_view body, bool lotw) {
    ConfirmationReport out;
    if (!looks_like_adif(body)) {
        out.error = lotw ? std::string(kLotwLoginRefused) : std::string("The reply is no ADIF file.");
        return out;
    }
    adif::AdifReader reader(body);
    adif::AdifRecord rec;
    while (reader.next(rec)) {
        if (!rec.complete) continue;
        Confirmation c;
        c.callsign = text_of(rec.find("CALL"));
        c.band = text_of(rec.find("BAND"));
        c.mode = text_of(rec.find("MODE"));
        c.submode = text_of(rec.find("SUBMODE"));
        c.mode_group = text_of(rec.find("APP_LOTW_MODEGROUP"));
        c.qso_date = text_of(rec.find("QSO_DATE"));
        c.time_on = text_of(rec.find("TIME_ON"));
        c.start = adif_seconds(c.qso_date, c.time_on);
        c.received_date = text_of(rec.find("QSLRDATE"));
        // QSLRDATE wins when both dates are present; RCVD_DATE only fills the gap.
        if (c.received_date.empty()) c.received_date = text_of(rec.find("RCVD_DATE"));
        c.grid = text_of(rec.find("GRIDSQUARE"));
        c.state = text_of(rec.find("STATE"));
        c.county = text_of(rec.find("CNTY"));
        c.cq_zone = int_of(rec.find("CQZ"));
        c.itu_zone = int_of(rec.find("ITUZ"));
        c.dxcc = int_of(rec.find("DXCC"));
        // A record without QSL_RCVD=Y is a contact the other side has not confirmed.
        const std::string* rcvd = rec.find("QSL_RCVD");
        // Only a value that starts with something other than Y or y drops the record. A missing or
        // empty field lets it through.
        if (rcvd && !rcvd->empty() && (*rcvd)[0] != 'Y' && (*rcvd)[0] != 'y') continue;
        if (c.callsign.empty()) continue;
        out.confirmations.push_back(std::move(c));
    }
    for (const auto& f : reader.header())
        if (f.name == "APP_LOTW_LASTQSL") out.last_qsl = f.value;
    return out;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads form text, where + means a space. A % without two hex digits after it is kept as it is:
// "100%" stays "100%", while "%41" gives 4 * 16 + 1 = 65, the letter A.
std::string url_decode(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 &&
                   hex_value(s[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Text of a page with tags removed and the common entities read.
std::string strip_markup(std::string_view s) {
    std::string out;
    bool in_tag = false;
    for (char c : s) {
        if (c == '<') in_tag = true;
        else if (c == '>') in_tag = false;
        else if (!in_tag) out += c;
    }
    const std::pair<std::string_view, std::string_view> entities[] = {
        {"&nbsp;", " "}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
    // &amp; has to come last in the table: "&amp;lt;" then ends as the text "&lt;", not as "<".
    // Searching on from behind each replacement keeps "&amp;amp;" from being decoded twice.
    for (const auto& [from, to] : entities)
        for (size_t p = out.find(from); p != std::string::npos; p = out.find(from, p + to.size()))
            out.replace(p, from.size(), to);
    return out;
}

// Cuts spaces and control characters at both ends. The unsigned cast matters where char is signed:
// UTF-8 bytes above 127 would be negative there and be cut as well.
std::string trim(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
    return std::string(s.substr(a, b - a));
}

}  // namespace

std::string url_encode(std::string_view value) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because c >> 4 indexes the hex table and a negative char would read outside it.
    // The bytes C3 A9 come out as %C3%A9, and a space as %20, not +.
    for (unsigned char c : value) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (const auto& [k, v] : fields) {
        // Each pair writes at least "=", so out is empty only before the first one, even when that
        // pair's key and value are empty.
        if (!out.empty()) out += '&';
        out += url_encode(k) + '=' + url_encode(v);
    }
    return out;
}

ConfirmationReport parse_lotw_report(std::string_view body) { return parse_report(body, true); }
ConfirmationReport parse_eqsl_inbox(std::string_view body) { return parse_report(body, false); }

std::string lotw_report_url(const std::string& base, const std::string& login, const std::string& password,
                            const std::string& since, const std::string& own_call) {
    std::vector<std::pair<std::string, std::string>> q = {
        {"login", login}, {"password", password}, {"qso_query", "1"}, {"qso_qsl", "yes"}};
    if (!since.empty()) q.emplace_back("qso_qslsince", since);
    q.emplace_back("qso_owncall", own_call);
    q.emplace_back("qso_mydetail", "yes");
    // A base that already has a query is extended with &, so a replaced address may carry
    // parameters of its own.
    return base + (base.find('?') == std::string::npos ? "?" : "&") + form_encode(q);
}

// Splits at & before decoding, so an encoded %26 stays inside its value. Keys are trimmed and put
// in upper case but not decoded; a part without = is dropped, and a repeated key keeps its last
// value.
std::map<std::string, std::string> parse_form_reply(std::string_view body) {
    std::map<std::string, std::string> out;
    std::string_view rest = body;
    while (!rest.empty()) {
        size_t amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        size_t eq = pair.find('=');
        if (eq != std::string_view::npos) {
            std::string key = trim(pair.substr(0, eq));
            for (char& c : key)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            out[key] = trim(url_decode(pair.substr(eq + 1)));
        }
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return out;
}

// Sorts a reply into one kind; auth and wrong_call are the two that end an upload run. RESULT is
// compared in upper case exactly, while the reason is searched in lower case.
QrzReply parse_qrz_reply(std::string_view body) {
    QrzReply r;
    auto kv = parse_form_reply(body);
    auto get = [&](const char* k) { auto it = kv.find(k); return it == kv.end() ? std::string() : it->second; };
    const std::string result = get("RESULT"), reason = get("REASON");
    r.reason = reason;
    const std::string why = lower(reason);
    if (result == "OK" || result == "REPLACE") {
        r.kind = QrzReply::ok;
        r.log_id = get("LOGID");
    } else if (result == "AUTH") {
        r.kind = QrzReply::auth;
        // The reason ends up in the run's "Stopped" text, so it must not be blank.
        if (r.reason.empty()) r.reason = "the API key was refused";
    } else if (result == "FAIL" && why.find("duplicate") != std::string::npos) {
        // Tested before the callsign wording, so a reason that mentions both a duplicate and a
        // callsign problem counts as a duplicate and does not stop the run.
        r.kind = QrzReply::duplicate;
    } else if (result == "FAIL" && (why.find("callsign") != std::string::npos &&
                                    (why.find("wrong") != std::string::npos || why.find("does not match") != std::string::npos ||
                                     why.find("invalid") != std::string::npos || why.find("not match") != std::string::npos))) {
        r.kind = QrzReply::wrong_call;
    } else if (result.empty()) {
        // An HTML page or an empty body ends here, since neither yields a RESULT pair. Being
        // failed, it does not stop the run.
        r.kind = QrzReply::failed;
        r.reason = "the reply was not from the QRZ Logbook API";
    } else {
        r.kind = QrzReply::failed;
        if (r.reason.empty()) r.reason = "RESULT=" + result;
    }
    return r;
}

std::vector<std::string> eqsl_messages(std::string_view page) {
    std::vector<std::string> out;
    // Lines end at a newline or a <BR>; each is read without markup.
    std::string text(page);
    // These become newlines before strip_markup runs, which would otherwise drop them and join two
    // messages into one line. The search resumes at p + 1 because the tag has shrunk to a single
    // character.
    for (const char* br : {"<BR>", "<br>", "<br/>", "<BR/>", "<br />", "<BR />", "</P>", "</p>", "<LI>", "<li>"})
        for (size_t p = text.find(br); p != std::string::npos; p = text.find(br, p + 1)) text.replace(p, std::string(br).size(), "\n");
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = trim(strip_markup(std::string_view(text).substr(start, end - start)));
        std::string low = lower(line);
        // The prefix is tested in lower case, but the line is kept as eQSL wrote it.
        if (low.starts_with("result:") || low.starts_with("error:") || low.starts_with("warning:")) out.push_back(line);
        start = end + 1;
    }
    return out;
}

bool eqsl_upload_taken(const std::vector<std::string>& messages) {
    // Errors get a pass of their own, so one anywhere in the list outweighs a "Result:" line
    // before it.
    for (const auto& m : messages) {
        std::string low = lower(m);
        if (low.starts_with("error:")) return false;
    }
    for (const auto& m : messages) {
        std::string low = lower(m);
        // The leading space in " 0 out of" matters: "Result: 0 out of 1 records added" is turned
        // down, while "10 out of 10" still counts as added.
        if (low.starts_with("result:") && low.find("added") != std::string::npos && low.find(" 0 out of") == std::string::npos)
            return true;
        // A duplicate means eQSL has the record already, so it counts as taken.
        if (low.starts_with("warning:") && low.find("duplicate") != std::string::npos) return true;
    }
    return false;
}

// Takes the first quoted href that ends in .adi and makes it a full address. Later links are not
// tried once one has been found, even when it is refused for being plain HTTP.
std::string eqsl_inbox_file_link(std::string_view page, const std::string& page_url) {
    std::string low = lower(page);
    for (size_t p = low.find("href"); p != std::string::npos; p = low.find("href", p + 4)) {
        size_t q = low.find_first_of("\"'", p);
        if (q == std::string::npos) break;
        // low[q] is the quote that opened the value, so the other kind of quote may appear inside
        // it.
        size_t e = low.find(low[q], q + 1);
        if (e == std::string::npos) break;
        std::string link(page.substr(q + 1, e - q - 1));
        if (!lower(link).ends_with(".adi")) continue;
        if (lower(link).starts_with("https://")) return link;
        if (lower(link).starts_with("http://")) return {};  // HTTPS only
        // Relative: against the page's folder, or its host for an absolute path.
        size_t scheme = page_url.find("://");
        // The search starts behind "://" so that its slashes are not taken for the end of the
        // host.
        size_t host_end = page_url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
        std::string origin = host_end == std::string::npos ? page_url : page_url.substr(0, host_end);
        if (link.starts_with("/")) return origin + link;
        // The query goes first; a slash inside it would otherwise be taken for the end of the
        // folder.
        std::string folder = page_url.substr(0, page_url.find('?'));
        folder = folder.substr(0, folder.rfind('/') + 1);
        while (link.starts_with("../")) {
            link.erase(0, 3);
            // Each ../ removes one folder: from /qslcard/, "../files/a.adi" leads to /files/a.adi.
            // At the host's root the folder stays as it is, so further ../ steps cannot cut into
            // the host name.
            if (folder.size() > origin.size() + 1) {
                folder.pop_back();
                folder = folder.substr(0, folder.rfind('/') + 1);
            }
        }
        if (link.starts_with("./")) link.erase(0, 2);
        return folder + link;
    }
    return {};
}

}  // namespace qslservices
