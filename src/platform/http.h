// One HTTPS GET or POST with libcurl: HTTPS only (request and redirects, at most 5), verification on,
// only 2xx is success, the whole body in memory under a cap, and a per-wait time-out (connection
// and every wait for more data), never a cap on the whole transfer. Any thread; no shared state.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

struct HttpOptions {
    int timeout_seconds = 30;
    std::string ca_bundle;                       // extra CA file, "" for the system roots only
    size_t max_body_bytes = 256u * 1024 * 1024;  // a larger body fails the request
    std::string user_agent;                      // the User-Agent header; "" sends none
};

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
