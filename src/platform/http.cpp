/*
 * Runs one blocking HTTPS transfer on a libcurl easy handle and turns its outcome into the reply's
 * body or an HttpError. The public calls at the end only pack their payload into a PostBody for
 * https_request. That function keeps a Transfer on its stack and gives its address to four
 * callbacks, which curl runs inside curl_easy_perform: they gather the body, note activity, and
 * set a flag before they abort. Once the transfer ends, the flags are tested before curl's own
 * result code, and the HTTP status comes last.
 */
#include "platform/http.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>

#include <curl/curl.h>

#include "platform/text.h"


namespace {

using SteadyClock = std::chrono::steady_clock;

// What one transfer has seen so far; touched only by the thread running it.
struct Transfer {
    std::string body;
    // Invariant: body.size() never exceeds this, which on_body relies on when it subtracts the
    // two.
    size_t max_body = 0;
    bool too_large = false;
    bool stalled = false;
    bool overran = false;    // the whole-request limit passed
    bool cancelled = false;  // the cancel flag was set
    // Start of the current silent stretch; on_progress measures the idle time from here.
    SteadyClock::time_point last_activity = SteadyClock::now();
    std::chrono::milliseconds idle_limit{0};
    // The default lies beyond any real clock reading, so without a total limit the deadline test
    // stays false.
    SteadyClock::time_point deadline = SteadyClock::time_point::max();
    // Borrowed from the caller's HttpOptions, whose shared_ptr keeps the flag alive during the
    // call; null when no flag was given.
    const std::atomic<bool>* cancel = nullptr;
    // Byte counts from the previous on_progress call; a difference from them is what counts as
    // movement.
    curl_off_t seen_down = 0;
    curl_off_t seen_up = 0;
    std::string reason;  // reason phrase of the latest status line

    void touch() { last_activity = SteadyClock::now(); }
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t len = size * count;
    t->touch();
    // Compares with the room left instead of adding, so a huge len cannot wrap around. With a cap
    // of 100 and 90 bytes held, a chunk of 10 fits and one of 11 is refused whole.
    if (len > t->max_body - t->body.size()) {
        t->too_large = true;
        return 0;  // fewer bytes than offered: curl ends the transfer
    }
    t->body.append(data, len);
    return len;
}


size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t len = size * count;
    t->touch();
    std::string_view line(data, len);
    if (line.starts_with("HTTP/")) {
        // A new response (the first, or the target of a redirect): only its body counts.
        t->body.clear();
        t->reason.clear();
        // In "HTTP/1.1 404 Not Found" the spaces are at 8 and 12, and the reason is what follows
        // the second. A status line without a second space leaves the reason empty, and
        // https_request then falls back to standard_reason.
        size_t sp1 = line.find(' ');
        size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
        if (sp2 != std::string_view::npos) t->reason = std::string(text::trim_ascii(line.substr(sp2 + 1)));
    } else if (line.size() > 15 && text::upper_ascii(std::string(line.substr(0, 15))) == "CONTENT-LENGTH:") {
        // A large body is stored once, without the copies of a growing buffer (at most the cap).
        const std::string_view digits = text::trim_ascii(line.substr(15));
        unsigned long long n = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        // Both tests are needed: ec catches an empty or overflowing number, end catches trailing
        // characters as in "12x". A bad value only skips the reservation, as on_body enforces the
        // cap by counting real bytes.
        if (ec == std::errc() && end == digits.data() + digits.size()) {
            try {
                t->body.reserve(static_cast<size_t>(std::min<unsigned long long>(n, t->max_body)));
            } catch (const std::exception&) {
                // no room to reserve: the body grows as it comes, within its cap
            }
        }
    }
    // Any other value than len would make curl abort the transfer, so even an ignored header
    // reports itself as consumed.
    return len;
}

// Called once the connection (TLS included) is ready and the request is about to go out: the
// wait for the reply starts here, not at the start of the connection attempt.
int on_connected(void* user, char*, char*, int, int) {
    static_cast<Transfer*>(user)->touch();
    return CURL_PREREQFUNC_OK;
}

// The watchdog: fails the transfer when no byte has moved for the idle time-out, when the whole
// request has run past its limit, or when it was cancelled.
int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto* t = static_cast<Transfer*>(user);
    // Sent bytes pass through neither on_body nor on_header, so the counters are what keeps a long
    // upload from looking idle.
    if (down != t->seen_down || up != t->seen_up) {
        t->seen_down = down;
        t->seen_up = up;
        t->touch();
    }
    // Cancellation is tested first, then the deadline, then idleness, and only one flag is set per
    // abort. A non-zero return makes curl stop; the flag tells https_request why.
    if (t->cancel && t->cancel->load()) {
        t->cancelled = true;
        return 1;
    }
    const auto now = SteadyClock::now();
    if (now >= t->deadline) {
        t->overran = true;
        return 1;
    }
    if (now - t->last_activity > t->idle_limit) {
        t->stalled = true;
        return 1;
    }
    return 0;
}

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// Used for error texts only, so a URL that cannot be parsed comes back unchanged instead of
// raising a second error. The host string is allocated by curl and must go back through curl_free.
std::string host_of(const std::string& url) {
    std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return url;
    char* host = nullptr;
    if (curl_url_get(u.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || !host) return url;
    std::string out = host;
    curl_free(host);
    return out;
}

bool is_https(const std::string& url) {
    static constexpr std::string_view scheme = "https://";
    if (url.size() < scheme.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    return true;
}

// "12 s", or "250 ms" for a limit that is no whole number of seconds.
std::string duration_text(std::chrono::milliseconds ms) {
    if (ms.count() % 1000 == 0) return std::to_string(ms.count() / 1000) + " s";
    return std::to_string(ms.count()) + " ms";
}

// Uses a larger unit only when it divides evenly, so the limit shown is exact: 268435456 gives
// "256 MB", while 1536 stays "1536 bytes".
std::string readable_size(size_t bytes) {
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KB";
    return std::to_string(bytes) + " bytes";
}

// Stands in when the status line had no reason phrase, as with HTTP/2, which does not carry one.
// An unlisted code gives "", and the message then shows the number alone.
const char* standard_reason(long code) {
    switch (code) {
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 410: return "Gone";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return "";
    }
}

std::string read_whole_file(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    // Reports only whether the file opened; an empty file gives ok = true and an empty string.
    ok = static_cast<bool>(in);
    if (!ok) return {};
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The system's roots followed by the extra authority file, as one PEM text for CAINFO_BLOB,
// so that the extra file adds to the trusted roots instead of replacing them.
std::string combined_roots(CURL* curl, const std::string& extra_file) {
    bool ok = false;
    std::string extra = read_whole_file(extra_file, ok);
    // An extra file the user configured but that cannot be read fails the request here, before any
    // connection is made.
    if (!ok) throw HttpError("cannot read the certificate authority file " + extra_file);
    std::string pem;
    char* system_file = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CAINFO, &system_file) == CURLE_OK && system_file) {
        bool sys_ok = false;
        pem = read_whole_file(system_file, sys_ok);
    }
    // Without this newline the last END line of the first file and the first BEGIN line of the
    // second could run together and spoil both certificates.
    if (!pem.empty() && pem.back() != '\n') pem += '\n';
    pem += extra;
    return pem;
}

// curl_easy_setopt is variadic and does not convert its argument, so T must already be the type
// the option expects: long (hence 1L), curl_off_t or a pointer. A plain int would be read wrongly
// where long is wider.
template <class T>
void set(CURL* c, CURLoption opt, T value) {
    CURLcode rc = curl_easy_setopt(c, opt, value);
    if (rc != CURLE_OK) throw HttpError(std::string("cannot prepare the request: ") + curl_easy_strerror(rc));
}

struct MimeDeleter {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};

// What a POST sends: a form-encoded body, or multipart parts. Null for a GET.
struct PostBody {
    // The wrappers set exactly one of the two pointers. Both are borrowed, which works because
    // https_request returns only after the transfer is over.
    const std::string* form = nullptr;
    const std::vector<HttpPart>* parts = nullptr;
};

std::string https_request(const std::string& url, const HttpOptions& opts, const PostBody* post) {
    if (!is_https(url)) throw HttpError("only https:// addresses are allowed: " + url);
    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle) throw HttpError("cannot start a network request");
    CURL* c = handle.get();

    // Zero or a negative time-out means 30 s; a positive idle_limit then overrides either. With
    // timeout_seconds = 10 and idle_limit = 250 ms, the idle time-out is 250 ms.
    const int timeout_s = opts.timeout_seconds > 0 ? opts.timeout_seconds : 30;
    const std::chrono::milliseconds idle =
        opts.idle_limit.count() > 0 ? opts.idle_limit : std::chrono::milliseconds(std::chrono::seconds(timeout_s));
    Transfer t;
    t.max_body = opts.max_body_bytes;
    t.idle_limit = idle;
    // The clock starts before the connection is attempted, so name lookup, TLS and redirects all
    // use up the total limit.
    if (opts.total_limit.count() > 0) t.deadline = SteadyClock::now() + opts.total_limit;
    t.cancel = opts.cancel.get();
    // curl writes here during the transfer, so the buffer must outlive curl_easy_perform. An empty
    // string afterwards means curl left no detail.
    char errbuf[CURL_ERROR_SIZE] = {0};

    set(c, CURLOPT_URL, url.c_str());
    // Curl does not take ownership of the MIME tree, so it has to stay alive here until the
    // transfer has finished.
    std::unique_ptr<curl_mime, MimeDeleter> mime;
    // For a form, the size has to be set before COPYPOSTFIELDS: curl copies that many bytes at
    // once, and without a size it would stop at the first NUL.
    if (!post) {
        set(c, CURLOPT_HTTPGET, 1L);
    } else if (post->form) {
        set(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post->form->size()));
        set(c, CURLOPT_COPYPOSTFIELDS, post->form->c_str());
    } else {
        mime.reset(curl_mime_init(c));
        for (const auto& p : *post->parts) {
            curl_mimepart* part = curl_mime_addpart(mime.get());
            curl_mime_name(part, p.name.c_str());
            // The explicit size lets a file's content hold NUL bytes.
            curl_mime_data(part, p.value.data(), p.value.size());
            if (!p.filename.empty()) curl_mime_filename(part, p.filename.c_str());
        }
        set(c, CURLOPT_MIMEPOST, mime.get());
    }
    set(c, CURLOPT_PROTOCOLS_STR, "https");
    set(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    set(c, CURLOPT_FOLLOWLOCATION, 1L);
    set(c, CURLOPT_MAXREDIRS, 5L);
    if (!opts.user_agent.empty()) set(c, CURLOPT_USERAGENT, opts.user_agent.c_str());
    set(c, CURLOPT_SSL_VERIFYPEER, 1L);
    set(c, CURLOPT_SSL_VERIFYHOST, 2L);
    set(c, CURLOPT_NOSIGNAL, 1L);
    // The connection phase gets the smaller of the two limits: idle 30000 ms with a total of 5000
    // ms gives 5000. The floor of 1 applied below keeps out 0, which curl takes as its own
    // default.
    long connect_ms = static_cast<long>(idle.count());
    if (opts.total_limit.count() > 0) connect_ms = std::min<long>(connect_ms, static_cast<long>(opts.total_limit.count()));
    set(c, CURLOPT_CONNECTTIMEOUT_MS, std::max(connect_ms, 1L));
    set(c, CURLOPT_TIMEOUT, 0L);
    set(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(opts.max_body_bytes));
    set(c, CURLOPT_ERRORBUFFER, errbuf);
    set(c, CURLOPT_WRITEFUNCTION, on_body);
    set(c, CURLOPT_WRITEDATA, &t);
    set(c, CURLOPT_HEADERFUNCTION, on_header);
    set(c, CURLOPT_HEADERDATA, &t);
    set(c, CURLOPT_PREREQFUNCTION, on_connected);
    set(c, CURLOPT_PREREQDATA, &t);
    set(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    set(c, CURLOPT_XFERINFODATA, &t);
    set(c, CURLOPT_NOPROGRESS, 0L);

#if defined(_WIN32)
    // Schannel verifies against the Windows certificate store; revocation is checked where the
    // authority publishes it, and an offline revocation server does not fail the request.
    set(c, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA | CURLSSLOPT_REVOKE_BEST_EFFORT));
#endif
    std::string roots;
    if (!opts.ca_bundle.empty()) {
        roots = combined_roots(c, opts.ca_bundle);
        // The blob is copied by curl, so the local struct may go out of scope before the transfer
        // runs.
        curl_blob blob{roots.data(), roots.size(), CURL_BLOB_COPY};
        set(c, CURLOPT_CAINFO_BLOB, &blob);
    }

    // Restarts the idle clock, so that time spent on setup, such as reading certificate files,
    // does not count as silence.
    t.touch();
    CURLcode rc = curl_easy_perform(c);
    char* effective = nullptr;
    // The address after redirects, so messages name the host that actually answered. The string
    // belongs to the handle and must not be freed.
    curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective);
    const std::string host = host_of(effective ? effective : url);

    if (rc != CURLE_OK) {
        std::string detail = errbuf[0] ? std::string(errbuf) : curl_easy_strerror(rc);
        // An abort from a callback reaches this point as a general curl error, so the flags have
        // to be read before rc is interpreted.
        if (t.cancelled) throw HttpError(kHttpCancelled);
        if (t.overran)
            throw HttpError("no complete reply within " + duration_text(opts.total_limit) + " from " + host);
        if (t.stalled) throw HttpError("no data received for " + duration_text(idle) + " from " + host);
        // The limit is noticed in two places: on_body sets the flag when the received bytes pass
        // it, and curl gives its own code when the announced size is already too big.
        if (t.too_large || rc == CURLE_FILESIZE_EXCEEDED)
            throw HttpError("the reply from " + host + " is larger than the limit of " +
                            readable_size(opts.max_body_bytes));
        switch (rc) {
            case CURLE_UNSUPPORTED_PROTOCOL:
                throw HttpError(host + " redirected to an address that is not HTTPS; it was not followed");
            case CURLE_TOO_MANY_REDIRECTS:
                // Names the starting host from url, since the effective address is just wherever
                // the chain was cut off.
                throw HttpError("too many redirects (more than 5) starting from " + host_of(url));
            case CURLE_PEER_FAILED_VERIFICATION:
                throw HttpError("the certificate of " + host + " could not be verified: " + detail);
            default:
                throw HttpError(detail);
        }
    }

    long code = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    // A 3xx reply without a Location header has nothing to follow, so it ends up here as an error
    // too.
    if (code < 200 || code > 299) {
        std::string reason = t.reason.empty() ? standard_reason(code) : t.reason;
        throw HttpError("HTTP " + std::to_string(code) + (reason.empty() ? "" : " " + reason) + " from " + host);
    }
    // body is a member of t, not a local variable of its own, so without std::move the return
    // would copy it.
    return std::move(t.body);
}

}  // namespace

std::string https_get(const std::string& url, const HttpOptions& opts) { return https_request(url, opts, nullptr); }

std::string https_post_form(const std::string& url, const std::string& form_body, const HttpOptions& opts) {
    PostBody post{&form_body, nullptr};
    return https_request(url, opts, &post);
}

std::string https_post_multipart(const std::string& url, const std::vector<HttpPart>& parts, const HttpOptions& opts) {
    PostBody post{nullptr, &parts};
    return https_request(url, opts, &post);
}
