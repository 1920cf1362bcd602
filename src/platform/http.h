// One HTTPS GET or POST with libcurl: HTTPS only (request and redirects, at most 5), verification on,
// only 2xx is success, the whole body in memory under a cap, a per-wait time-out (connection and
// every wait for more data), a limit on the whole request (so a service that trickles a byte now
// and then still ends), and a cancel flag. Any thread; no shared state but the cancel flag.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct HttpOptions {
    int timeout_seconds = 30;                    // the idle time-out: no byte for this long fails
    std::string ca_bundle;                       // extra CA file, "" for the system roots only
    size_t max_body_bytes = 256u * 1024 * 1024;  // a larger body fails the request
    std::string user_agent;                      // the User-Agent header; "" sends none
    // Tests shorten the waits: the idle time-out in ms when not 0 (instead of timeout_seconds).
    std::chrono::milliseconds idle_limit{0};
    // The whole request, from the start to the last byte; 0: none.
    std::chrono::milliseconds total_limit{0};
    // The whole-request limits the callers take: a callsign lookup, and a download of a list or
    // a file (the park list, boundaries, the solar feed).
    std::chrono::milliseconds lookup_total{std::chrono::seconds(30)};
    std::chrono::milliseconds download_total{std::chrono::seconds(120)};
    // Set from another thread to end the request; it then fails with kCancelled.
    std::shared_ptr<std::atomic<bool>> cancel;

    HttpOptions for_lookup() const {
        HttpOptions o = *this;
        o.total_limit = lookup_total;
        return o;
    }
    HttpOptions for_download() const {
        HttpOptions o = *this;
        o.total_limit = download_total;
        return o;
    }
};

// The error text of a request ended by its cancel flag.
inline constexpr const char* kHttpCancelled = "cancelled";

class HttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The body of a 2xx reply; throws HttpError with a readable text otherwise.
std::string https_get(const std::string& url, const HttpOptions& opts);

// One part of a multipart form: a plain field, or a file (filename not empty) with its content.
struct HttpPart {
    std::string name, value, filename;
};

// POSTs of a form under the rules of https_get (the reply's body, HttpError otherwise):
// form_body already form-encoded ("a=1&b=2"), or the parts as multipart/form-data.
std::string https_post_form(const std::string& url, const std::string& form_body, const HttpOptions& opts);
std::string https_post_multipart(const std::string& url, const std::vector<HttpPart>& parts, const HttpOptions& opts);
