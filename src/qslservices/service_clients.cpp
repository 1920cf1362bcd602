/*
 * Sends one request, or for eQSL's inbox two in a row, to LoTW, the QRZ Logbook or eQSL, and
 * returns the answer already parsed. The request texts and the reply parsing come from
 * service_replies; this layer joins them to the blocking HTTPS calls. ServiceSettings carries the
 * addresses, timeout, CA bundle and user agent into each request, and nothing is kept between
 * calls. An HttpError passes through to the caller.
 */
#include "qslservices/service_clients.h"

#include <cstdlib>

#include "platform/http.h"

namespace qslservices {
namespace {

void https_from_env(std::string& value, const char* name) {
    const char* v = std::getenv(name);
    // The null test comes first because a string_view must not be built from a null pointer. An
    // unset variable, or one without the lowercase prefix, leaves the default in place.
    if (v && std::string_view(v).starts_with("https://")) value = v;
}

HttpOptions options(const ServiceSettings& s) {
    HttpOptions o;
    o.timeout_seconds = s.timeout_seconds;
    o.ca_bundle = s.ca_bundle;
    o.user_agent = s.user_agent;
    return o;
}

// Lets a file name be appended directly: a base ending in /qslcard becomes /qslcard/, and one that
// already ends in a slash is unchanged.
std::string folder(std::string base) {
    if (!base.empty() && base.back() != '/') base += '/';
    return base;
}

}  // namespace

ServiceSettings ServiceSettings::from_environment(std::string user_agent) {
    ServiceSettings s;
    https_from_env(s.lotw_report_url, "HALVORAN_LOTW_URL");
    https_from_env(s.qrzlog_url, "HALVORAN_QRZLOG_URL");
    https_from_env(s.eqsl_url, "HALVORAN_EQSL_URL");
    if (const char* ca = std::getenv("HALVORAN_CA_BUNDLE")) s.ca_bundle = ca;
    if (const char* t = std::getenv("HALVORAN_TQSL")) s.tqsl = t;
    s.user_agent = std::move(user_agent);
    return s;
}

ConfirmationReport download_lotw(const ServiceSettings& s, const std::string& login, const std::string& password,
                                 const std::string& since, const std::string& own_call) {
    return parse_lotw_report(https_get(lotw_report_url(s.lotw_report_url, login, password, since, own_call), options(s)));
}

QrzReply qrz_insert(const ServiceSettings& s, const std::string& api_key, const std::string& adif_record) {
    const std::string body = form_encode({{"KEY", api_key}, {"ACTION", "INSERT"}, {"ADIF", adif_record}});
    return parse_qrz_reply(https_post_form(s.qrzlog_url, body, options(s)));
}

std::vector<std::string> eqsl_upload(const ServiceSettings& s, const std::string& user, const std::string& password,
                                     const std::string& adif_document) {
    std::vector<HttpPart> parts = {
        {"EQSL_USER", user, ""}, {"EQSL_PSWD", password, ""}, {"Filename", adif_document, "upload.adi"}};
    auto messages = eqsl_messages(https_post_multipart(folder(s.eqsl_url) + "ImportADIF.cfm", parts, options(s)));
    // Callers so get at least one message, and the "Error:" prefix makes eqsl_upload_taken read a
    // silent reply as not taken.
    if (messages.empty()) messages.push_back("Error: eQSL's reply said nothing about the upload");
    return messages;
}

ConfirmationReport eqsl_download(const ServiceSettings& s, const std::string& user, const std::string& password,
                                 const std::string& qth_nickname, const std::string& rcvd_since) {
    std::vector<std::pair<std::string, std::string>> q = {{"UserName", user}, {"Password", password}};
    if (!qth_nickname.empty()) q.emplace_back("QTHNickname", qth_nickname);
    if (!rcvd_since.empty()) q.emplace_back("RcvdSince", rcvd_since);
    // Kept for a second use: a relative link on the page is resolved against this address.
    const std::string page_url = folder(s.eqsl_url) + "DownloadInBox.cfm?" + form_encode(q);
    const std::string page = https_get(page_url, options(s));
    const std::string link = eqsl_inbox_file_link(page, page_url);
    if (link.empty()) {
        ConfirmationReport r;
        std::string text;
        for (const auto& m : eqsl_messages(page)) text += (text.empty() ? "" : "\n") + m;
        r.error = text.empty() ? "eQSL's inbox page had no file to download" : text;
        return r;
    }
    return parse_eqsl_inbox(https_get(link, options(s)));
}

}  // namespace qslservices
