/*
 * Turns callbook XML into CallbookRecord, builds the addresses that ask for it, and converts
 * records to and from a line-based text. Both parsers go through parse_document, which throws
 * unless the root element matches, then read the session part and the callsign part separately and
 * sort the service's error text into a CallbookProblem. Elements are matched without regard to
 * case or namespace prefix, and a record counts only if it names a call. No state is kept between
 * calls.
 */
#include "lookup/callbook.h"

#include <charconv>
#include <cstring>

#include <pugixml.hpp>

#include "lookup/lookup_parse.h"
#include "platform/text.h"

namespace lookup {

namespace {

// The text of the first child element called `name` (namespace prefixes aside), trimmed.
std::string child_text(const pugi::xml_node& parent, const char* name) {
    // Returns at the first match even when it is empty, so a later element of the same name is not
    // tried. child_value gives the element's own text, not that of nested elements.
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        const char* n = c.name();
        if (const char* colon = std::strchr(n, ':')) n = colon + 1;
        if (text::lower_ascii(n) == text::lower_ascii(name)) return std::string(text::trim_ascii(c.child_value()));
    }
    return {};
}

// Same matching as child_text, so "x:session" answers to "Session". Without a match a null node
// comes back, which tests as false in the parsers' if statements.
pugi::xml_node child(const pugi::xml_node& parent, const char* name) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        const char* n = c.name();
        if (const char* colon = std::strchr(n, ':')) n = colon + 1;
        if (text::lower_ascii(n) == text::lower_ascii(name)) return c;
    }
    return {};
}

// The whole text has to be a number from 1 to 90, otherwise the result is 0, the "not given"
// value: "05" gives 5, while "14a", "" and "91" give 0.
int zone(const std::string& s) {
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || v < 1 || v > 90) return 0;
    return v;
}

// load_buffer copies the body, so the view need not outlive this call. Nodes are only handles into
// the document, so callers must keep the returned object alive while they read from it.
pugi::xml_document parse_document(std::string_view body, const char* root_name) {
    pugi::xml_document doc;
    // Without parse_doctype the DOCTYPE is skipped, and only the five XML entities and character
    // references are replaced: an entity a reply declares stays as literal text.
    pugi::xml_parse_result r = doc.load_buffer(body.data(), body.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!r) throw CallbookError(std::string("The callbook's reply is not XML (") + r.description() + ").");
    pugi::xml_node root = doc.document_element();
    const char* n = root.name();
    if (const char* colon = std::strchr(n, ':')) n = colon + 1;
    if (text::lower_ascii(n) != text::lower_ascii(root_name))
        throw CallbookError("The callbook's reply is not the service's XML.");
    return doc;
}

std::string join_name(const std::string& first, const std::string& last) {
    if (first.empty()) return last;
    if (last.empty()) return first;
    return first + " " + last;
}

bool has_letter_and_digit(std::string_view s) {
    bool letter = false, digit = false;
    for (char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) letter = true;
        if (c >= '0' && c <= '9') digit = true;
    }
    return letter && digit;
}

// Leaves the address ready for a "name=value": "a" becomes "a?", "a?x=1" becomes "a?x=1&", and
// "a?" stays. back() is reached only when a "?" was found, so never on an empty text.
std::string with_query(const std::string& base) {
    if (base.find('?') == std::string::npos) return base + "?";
    return base.back() == '?' || base.back() == '&' ? base : base + "&";
}

// The backslash itself is doubled so that unescape can tell a written "\n" from a real newline,
// and no raw newline is left to break the form of one line per field.
void escape_into(std::string& out, std::string_view v) {
    for (char c : v) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
}

// Reads left to right in one pass, so an escaped backslash followed by "n" gives those two
// characters and not a newline. An unknown escape yields its character, and a lone backslash at
// the end is kept.
std::string unescape(std::string_view v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size()) {
            char n = v[++i];
            out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        } else {
            out += v[i];
        }
    }
    return out;
}

}  // namespace

const char* callbook_name(Callbook c) {
    switch (c) {
        case Callbook::Qrz: return "QRZ.com";
        case Callbook::HamQth: return "HamQTH";
        case Callbook::UsOnly: break;
    }
    return "US only";
}

// The texts must match those of callbook_name exactly, case included, or a choice written with
// that function would read back as US only.
Callbook callbook_from_name(std::string_view name) {
    if (name == "QRZ.com") return Callbook::Qrz;
    if (name == "HamQTH") return Callbook::HamQth;
    return Callbook::UsOnly;
}

std::string callbook_call(std::string_view call) {
    if (call.find('/') == std::string_view::npos) return std::string(call);
    std::string_view best;
    size_t start = 0;
    while (start <= call.size()) {
        size_t end = call.find('/', start);
        if (end == std::string_view::npos) end = call.size();
        std::string_view part = call.substr(start, end - start);
        // The strict comparison keeps the first of equally long parts: "KH6/W1A" gives "KH6". With
        // no fitting part, as in "A/B", the whole call is returned.
        if (has_letter_and_digit(part) && part.size() > best.size()) best = part;
        start = end + 1;
    }
    return best.empty() ? std::string(call) : std::string(best);
}

QrzReply parse_qrz(std::string_view body) {
    pugi::xml_document doc = parse_document(body, "QRZDatabase");
    pugi::xml_node root = doc.document_element();
    QrzReply out;
    if (pugi::xml_node s = child(root, "Session")) {
        out.key = child_text(s, "Key");
        out.count = child_text(s, "Count");
        out.sub_exp = child_text(s, "SubExp");
        out.error = child_text(s, "Error");
        out.message = child_text(s, "Message");
    }
    if (pugi::xml_node c = child(root, "Callsign")) {
        CallbookRecord r;
        r.call = child_text(c, "call");
        r.name = join_name(child_text(c, "fname"), child_text(c, "name"));
        r.grid = child_text(c, "grid");
        r.state = child_text(c, "state");
        r.county = child_text(c, "county");
        r.country = child_text(c, "land");
        if (r.country.empty()) r.country = child_text(c, "country");
        r.qsl_via = child_text(c, "qslmgr");
        r.cq_zone = zone(child_text(c, "cqzone"));
        r.itu_zone = zone(child_text(c, "ituzone"));
        const std::string lotw = child_text(c, "lotw");
        r.lotw = lotw == "1" || lotw == "Y" || lotw == "y";
        // An element without a call is dropped, so a record that is set has a non-empty call,
        // which record_from_text also demands.
        if (!r.call.empty()) out.record = std::move(r);
    }
    const std::string e = text::lower_ascii(out.error);
    // Matched in lower case by pieces of the service's wording, and the first hit wins. "Not
    // found: W1AW" starts with the phrase and gives NotFound; unrecognised text gives Other. A
    // reply without error, key or record counts as SessionExpired, which makes a look-up log in
    // again.
    if (e.rfind("not found", 0) == 0) out.problem = CallbookProblem::NotFound;
    else if (e.find("password") != std::string::npos || e.find("username") != std::string::npos)
        out.problem = CallbookProblem::BadLogin;
    else if (e.find("session timeout") != std::string::npos || e.find("invalid session key") != std::string::npos)
        out.problem = CallbookProblem::SessionExpired;
    else if (!out.error.empty()) out.problem = CallbookProblem::Other;
    else if (out.key.empty() && !out.record) out.problem = CallbookProblem::SessionExpired;
    return out;
}

// Differs from parse_qrz at the end: a reply with no error, session id or record throws instead of
// counting as an expired session. The call is made upper case here, whereas parse_qrz takes it as
// sent.
HamQthReply parse_hamqth(std::string_view body) {
    pugi::xml_document doc = parse_document(body, "HamQTH");
    pugi::xml_node root = doc.document_element();
    HamQthReply out;
    if (pugi::xml_node s = child(root, "session")) {
        out.session_id = child_text(s, "session_id");
        out.error = child_text(s, "error");
    }
    if (pugi::xml_node c = child(root, "search")) {
        CallbookRecord r;
        r.call = text::upper_ascii(child_text(c, "callsign"));
        r.name = child_text(c, "adr_name");
        if (r.name.empty()) r.name = child_text(c, "nick");
        r.grid = child_text(c, "grid");
        r.state = child_text(c, "us_state");
        r.county = child_text(c, "us_county");
        r.country = child_text(c, "country");
        r.qsl_via = child_text(c, "qsl_via");
        r.cq_zone = zone(child_text(c, "cq"));
        r.itu_zone = zone(child_text(c, "itu"));
        const std::string lotw = child_text(c, "lotw");
        r.lotw = lotw == "Y" || lotw == "y" || lotw == "1";
        if (!r.call.empty()) out.record = std::move(r);
    }
    const std::string e = text::lower_ascii(out.error);
    if (e.find("not found") != std::string::npos) out.problem = CallbookProblem::NotFound;
    else if (e.find("wrong user name or password") != std::string::npos) out.problem = CallbookProblem::BadLogin;
    else if (e.find("session does not exist") != std::string::npos || e.find("expired") != std::string::npos)
        out.problem = CallbookProblem::SessionExpired;
    else if (!out.error.empty()) out.problem = CallbookProblem::Other;
    else if (out.session_id.empty() && !out.record)
        throw CallbookError("The callbook's reply holds neither a session nor a callsign.");
    return out;
}

std::string qrz_login_address(const std::string& base, std::string_view user, std::string_view password,
                              std::string_view agent) {
    return with_query(base) + "username=" + form_encode(user) + "&password=" + form_encode(password) +
           "&agent=" + form_encode(agent);
}

std::string qrz_call_address(const std::string& base, std::string_view key, std::string_view call) {
    return with_query(base) + "s=" + form_encode(key) + "&callsign=" + form_encode(call);
}

std::string hamqth_login_address(const std::string& base, std::string_view user, std::string_view password) {
    return with_query(base) + "u=" + form_encode(user) + "&p=" + form_encode(password);
}

std::string hamqth_call_address(const std::string& base, std::string_view session_id, std::string_view call,
                                std::string_view program) {
    return with_query(base) + "id=" + form_encode(session_id) + "&callsign=" + form_encode(call) +
           "&prg=" + form_encode(program);
}

// Writes every field, empty ones included. A field added to CallbookRecord has to be added here
// and in record_from_text, or it is lost on the way through the cache.
std::string record_to_text(const CallbookRecord& r) {
    std::string out;
    auto field = [&out](const char* name, std::string_view v) {
        out += name;
        out += '=';
        escape_into(out, v);
        out += '\n';
    };
    field("call", r.call);
    field("name", r.name);
    field("grid", r.grid);
    field("state", r.state);
    field("county", r.county);
    field("country", r.country);
    field("qsl_via", r.qsl_via);
    field("cq", std::to_string(r.cq_zone));
    field("itu", std::to_string(r.itu_zone));
    field("lotw", r.lotw ? "1" : "0");
    return out;
}

std::optional<CallbookRecord> record_from_text(std::string_view t) {
    CallbookRecord r;
    size_t start = 0;
    bool any = false;
    while (start < t.size()) {
        size_t end = t.find('\n', start);
        if (end == std::string_view::npos) end = t.size();
        std::string_view line = t.substr(start, end - start);
        start = end + 1;
        // Split at the first "=", so a value may contain more of them: "name=A=B" gives the value
        // "A=B". A line without one, even a blank line, rejects the whole text.
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) return std::nullopt;
        std::string_view name = line.substr(0, eq);
        std::string value = unescape(line.substr(eq + 1));
        // The comma puts both assignments under the if. A name that matches no branch is skipped
        // without rejecting the text.
        if (name == "call") r.call = value, any = true;
        else if (name == "name") r.name = value;
        else if (name == "grid") r.grid = value;
        else if (name == "state") r.state = value;
        else if (name == "county") r.county = value;
        else if (name == "country") r.country = value;
        else if (name == "qsl_via") r.qsl_via = value;
        else if (name == "cq") r.cq_zone = zone(value);
        else if (name == "itu") r.itu_zone = zone(value);
        else if (name == "lotw") r.lotw = value == "1";
    }
    // The call is the one required field; the others keep their defaults when their line is
    // missing.
    if (!any || r.call.empty()) return std::nullopt;
    return r;
}

}  // namespace lookup
