// Real HTTPS servers on 127.0.0.1 for network tests (GET and POST), with a test certificate authority minted
// once per process. Each server runs on its own threads; routes may be added before or while it
// serves. Handlers run on server threads, so what they capture must be thread-safe.
//
// Use:
//   TestHttpsServer srv;                                   // trusted by test_ca_file()
//   srv.reply("/feed.xml", 200, body, "application/xml");  // fixed reply
//   srv.route("/x", [](const TestRequest& r) { return TestReply{...}; });
//   srv.route_regex(R"(/callook/(.+)/json)", handler);      // r.matches[1] holds the group
//   srv.slow_reply("/slow", chunks, 250);                  // chunked body, 250 ms between chunks
//   srv.stall("/hang", TestStall::before_headers);         // silence until the server stops
//   CaBundleEnv ca;                                        // HALVORAN_CA_BUNDLE = test CA file
//   https_get(srv.url("/feed.xml"), {.timeout_seconds = 2, .ca_bundle = test_ca_file()});
//   srv.count("/feed.xml"); srv.requests();                // what arrived (raw target, User-Agent)
// TestHttpsServer(TestTrust::unknown_ca) serves a certificate no client trusts; wrong_name one
// for another host.
// refused_port() gives a 127.0.0.1 port where nothing listens.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

// Calls curl_global_init once per process (the program does it in main).
void ensure_curl_global_init();

// PEM file of the test authority that signs the trusted servers' certificates.
const std::string& test_ca_file();

// Sets HALVORAN_CA_BUNDLE to the test authority for the guard's lifetime.
class CaBundleEnv {
public:
    CaBundleEnv();
private:
    EnvGuard guard_;
};

struct TestRequest {
    std::string path;                 // decoded path
    std::string target;               // the request target exactly as sent (path and query)
    std::string user_agent;
    std::vector<std::pair<std::string, std::string>> headers;  // every header as received
    std::vector<std::string> matches;  // route_regex: whole match then groups
    std::string method;               // "GET" or "POST"
    std::string body;                 // a POST's body as sent (empty for multipart forms)
    // A POST's form fields, decoded: the fields of a form-encoded body, and each part of a
    // multipart body with its content.
    std::vector<std::pair<std::string, std::string>> form;
};

enum class TestStall {
    none,
    before_headers,  // nothing at all is sent
    after_headers,   // the status line and headers, then silence
    mid_body,        // the status line, headers and the first chunk of the body, then silence
};

struct TestReply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;  // extra, e.g. {"Location", url}
    int delay_ms = 0;                 // silence before the reply starts
    std::vector<std::string> chunks;  // when not empty: a chunked body sent chunk by chunk ...
    int gap_ms = 0;                   // ... after a pause of gap_ms before each chunk
    TestStall stall = TestStall::none;  // stalls last until the server stops
    size_t generated_bytes = 0;       // when > 0: a chunked body of that many 'x' bytes, made as it is sent ...
    bool generated_length = false;    // ... or sent with its Content-Length instead of chunked
};

using TestHandler = std::function<TestReply(const TestRequest&)>;

enum class TestTrust {
    test_ca,     // certificate for localhost and 127.0.0.1 from the test authority
    unknown_ca,  // certificate for localhost and 127.0.0.1 from an authority nobody trusts
    wrong_name,  // certificate from the test authority, but for another host name
};

class TestHttpsServer {
public:
    explicit TestHttpsServer(TestTrust trust = TestTrust::test_ca);
    ~TestHttpsServer();  // wakes stalled handlers, stops and joins
    TestHttpsServer(const TestHttpsServer&) = delete;
    TestHttpsServer& operator=(const TestHttpsServer&) = delete;

    int port() const;
    std::string base() const;                      // https://127.0.0.1:PORT (https://localhost:PORT on Windows)
    std::string url(const std::string& path) const;  // base() + path ("/x" or "x")

    // Exact-path routes win over regex routes; unrouted paths answer 404.
    void route(const std::string& path, TestHandler handler);
    void route_regex(const std::string& pattern, TestHandler handler);
    void reply(const std::string& path, int status, std::string body,
               std::string content_type = "application/json");
    void slow_reply(const std::string& path, std::vector<std::string> chunks, int gap_ms);
    void stall(const std::string& path, TestStall how);
    void redirect(const std::string& path, const std::string& location, int status = 302);

    int count(const std::string& path) const;  // requests seen for a decoded path
    std::vector<TestRequest> requests() const;  // every request, in arrival order

    // Sleeps up to ms; returns early (false) when the server is stopping. For handlers.
    bool pause(int ms) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The host name in base(): "127.0.0.1", or "localhost" on Windows; replies' texts name it.
std::string test_host();

// Whether the system's own TLS checks a certificate against the system roots when no authority
// file is given: false under Wine, whose Schannel accepts any chain when curl leaves it the check.
bool system_roots_checked();

// A loopback port where nothing listens (connection refused).
int refused_port();
