#include "support/https_server.h"

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <thread>

#include <curl/curl.h>
#include <httplib.h>
#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

// Callers arriving during the first call wait until it has finished; later ones return at once.
void ensure_curl_global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

namespace {

// Runs before main in every test binary that links this file, so no worker races the init.
[[maybe_unused]] const bool curl_ready = (ensure_curl_global_init(), true);

// ---- the test authorities (minted once per process, kept for its whole life) ----

struct KeyPair {
    // Plain OpenSSL pointers with no destructor: copies share the same objects, and nothing here
    // frees them.
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
};

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what + " failed");
}

EVP_PKEY* new_key() {
    EVP_PKEY* k = EVP_EC_gen("P-256");
    check(k != nullptr, "key generation");
    return k;
}

void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
    // The context carries both certificates because values such as "hash" and "keyid:always" are
    // worked out from their keys. The subject's public key must therefore be set before this is
    // called.
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ex = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ex != nullptr, "extension");
    // X509_add_ext() stores a copy, appended at the end for -1, so ex is still ours to free.
    X509_add_ext(cert, ex, -1);
    X509_EXTENSION_free(ex);
}

// Whether the certificate's ECDSA signature has an r and an s of the curve's full 32 bytes. One
// Wine test process in many saw every chain check fail with "signature not valid" (error mask
// 0x8) against certificates that verified everywhere else; the signatures are random, and one whose
// r or s is shorter (its top byte zero, about one signature in 128) is the suspect: such a
// signature is made again, so every run gets certificates of the same shape.
bool full_length_signature(const X509* x) {
    const ASN1_BIT_STRING* sig = nullptr;
    X509_get0_signature(&sig, nullptr, x);
    // d2i_ECDSA_SIG() advances the pointer it is given, hence a separate variable instead of
    // sig->data itself.
    const unsigned char* p = sig->data;
    ECDSA_SIG* es = d2i_ECDSA_SIG(nullptr, &p, sig->length);
    if (!es) return false;
    const BIGNUM* r = nullptr;
    const BIGNUM* sv = nullptr;
    ECDSA_SIG_get0(es, &r, &sv);
    // BN_num_bytes() ignores leading zeros, so a value whose top byte is zero counts as 31 or
    // fewer. r and sv belong to es and must be measured before it is freed.
    const bool full = BN_num_bytes(r) == 32 && BN_num_bytes(sv) == 32;
    ECDSA_SIG_free(es);
    return full;
}

// issuer null: a self-signed authority.
KeyPair make_cert(const char* common_name, long serial, const KeyPair* issuer,
                  const char* alt_names = "DNS:localhost,IP:127.0.0.1") {
    KeyPair out;
    out.key = new_key();
    out.cert = X509_new();
    X509* x = out.cert;
    // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
    // Starts an hour in the past so that a clock slightly behind still accepts the certificate; it
    // ends 30 days from now.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 30L * 24 * 3600);
    X509_set_pubkey(x, out.key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Logbook tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
    // An authority is its own issuer, so its subject name, set just above, also becomes its issuer
    // name.
    X509* issuer_cert = issuer ? issuer->cert : x;
    X509_set_issuer_name(x, X509_get_subject_name(issuer_cert));
    add_ext(x, issuer_cert, NID_subject_key_identifier, "hash");
    if (!issuer) {
        add_ext(x, x, NID_basic_constraints, "critical,CA:TRUE");
        add_ext(x, x, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        // Copies the issuer's subject key identifier, which the issuer has because make_cert()
        // gives one to every certificate.
        add_ext(x, issuer_cert, NID_authority_key_identifier, "keyid:always");
        add_ext(x, issuer_cert, NID_basic_constraints, "critical,CA:FALSE");
        add_ext(x, issuer_cert, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        add_ext(x, issuer_cert, NID_ext_key_usage, "serverAuth");
        // Clients match the host they asked for against these names. The default covers both
        // values test_host() can return.
        add_ext(x, issuer_cert, NID_subject_alt_name, alt_names);
    }
    // Signing comes last because the signature covers every field set above. ECDSA signatures
    // differ from one signing to the next, so repeating can help; after 65 unsuitable ones the
    // check throws.
    for (int attempt = 0;; ++attempt) {
        check(X509_sign(x, issuer ? issuer->key : out.key, EVP_sha256()) > 0, "signing");
        if (full_length_signature(x)) break;
        check(attempt < 64, "a full-length signature");
    }
    return out;
}

// Only trusted_ca goes into ca_file. unknown_server therefore fails on its chain, while
// misnamed_server has a good chain and fails on its host name alone.
struct Pki {
    KeyPair trusted_ca, trusted_server, unknown_ca, unknown_server, misnamed_server;
    TempDir dir;
    std::string ca_file;
};

const Pki& pki() {
    // Initialising a function-local static is thread-safe, so concurrent first callers share one
    // set. If minting throws, the next call tries again.
    static const Pki* p = [] {
        auto* pk = new Pki();  // lives until the process ends
        pk->trusted_ca = make_cert("Logbook Test CA", 1, nullptr);
        pk->trusted_server = make_cert("localhost", 2, &pk->trusted_ca);
        pk->unknown_ca = make_cert("Unknown Test CA", 3, nullptr);
        pk->unknown_server = make_cert("localhost", 4, &pk->unknown_ca);
        pk->misnamed_server = make_cert("other.invalid", 5, &pk->trusted_ca, "DNS:other.invalid");
        pk->ca_file = (pk->dir / "test-ca.pem").string();
        FILE* f = std::fopen(pk->ca_file.c_str(), "wb");
        check(f != nullptr, "writing the CA file");
        // Only the certificate is written, not the key. The result is checked after fclose() so
        // that a failed write still closes the file.
        bool ok = PEM_write_X509(f, pk->trusted_ca.cert) == 1;
        std::fclose(f);
        check(ok, "writing the CA file");
        return pk;
    }();
    return *p;
}

}  // namespace

const std::string& test_ca_file() { return pki().ca_file; }

// Asking for the path mints the certificates if nothing has needed them yet.
CaBundleEnv::CaBundleEnv() : guard_("HALVORAN_CA_BUNDLE", test_ca_file()) {}

// ---- the server ----

struct TestHttpsServer::Impl {
    std::unique_ptr<httplib::SSLServer> svr;
    std::thread thread;
    int port = 0;
    mutable std::mutex m;
    mutable std::condition_variable cv;
    bool stopping = false;
    std::map<std::string, TestHandler> exact;
    std::vector<std::pair<std::regex, TestHandler>> patterns;
    std::vector<TestRequest> seen;

    // Returns true after the full time and false as soon as the server is stopping. The predicate
    // also covers a stop that came before the wait and wake-ups without cause.
    bool pause(int ms) {
        std::unique_lock<std::mutex> lock(m);
        cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping; });
        return !stopping;
    }

    // Runs on an httplib worker, possibly several at once. Where a reply sets several body
    // options, the order of the branches decides: mid_body, then generated bytes, after_headers,
    // chunks and last the plain body.
    void serve(const httplib::Request& req, httplib::Response& res) {
        TestRequest r;
        r.path = req.path;
        r.target = req.target;
        r.user_agent = req.get_header_value("User-Agent");
        for (const auto& [k, v] : req.headers) r.headers.emplace_back(k, v);
        r.method = req.method;
        if (req.method == "POST") {
            r.body = req.body;
            // Parameters and multipart parts end up in the same list, so a handler reads a form
            // alike in either encoding.
            for (const auto& [k, v] : req.params) r.form.emplace_back(k, v);
            for (const auto& [k, part] : req.files) r.form.emplace_back(k, part.content);
        }
        TestHandler handler;
        {
            // The handler is copied out and called after the lock is released. It may then call
            // route(), count() or pause() itself, which would deadlock on this non-recursive mutex
            // otherwise.
            std::lock_guard<std::mutex> lock(m);
            // Recorded before the lookup, so requests that end in a 404 count too, and the stored
            // copy has no regex matches.
            seen.push_back(r);
            // An exact path beats any pattern; among patterns the one registered first wins.
            if (auto it = exact.find(req.path); it != exact.end()) {
                handler = it->second;
            } else {
                for (const auto& [re, h] : patterns) {
                    std::smatch sm;
                    // The pattern must cover the whole path. For "/tile/(.*)" and the path
                    // "/tile/7", matches holds "/tile/7" and then "7".
                    if (std::regex_match(req.path, sm, re)) {
                        for (const auto& g : sm) r.matches.push_back(g.str());
                        handler = h;
                        break;
                    }
                }
            }
        }
        TestReply reply;
        if (handler) {
            reply = handler(r);
        } else {
            reply.status = 404;
            reply.body = "not found";
            reply.content_type = "text/plain";
        }
        // A stop during the delay gives up the reply, so the destructor need not wait for it to
        // run out.
        if (reply.delay_ms > 0 && !pause(reply.delay_ms)) return;
        if (reply.stall == TestStall::before_headers) {
            // Nothing is sent until serve() returns, so the client waits for headers. A day
            // outlasts any test, and stopping the server ends the wait.
            pause(24 * 3600 * 1000);
            return;
        }
        res.status = reply.status;
        for (const auto& [k, v] : reply.headers) res.set_header(k, v);
        if (reply.stall == TestStall::mid_body) {
            // Sends the first chunk or, without chunks, half the body: "abcdef" sends "abc". An
            // empty result becomes one space, since some body byte must arrive before the stall.
            std::string first = !reply.chunks.empty() ? reply.chunks.front() : reply.body.substr(0, reply.body.size() / 2);
            if (first.empty()) first = " ";
            // httplib calls the provider again and again after serve() has returned, so its state
            // lives on the heap and is shared by all copies of the lambda.
            auto sent = std::make_shared<bool>(false);
            res.set_chunked_content_provider(reply.content_type, [this, first, sent](size_t, httplib::DataSink& sink) {
                if (!*sent) {
                    *sent = true;
                    return sink.write(first.data(), first.size());
                }
                pause(24 * 3600 * 1000);
                // Returning false breaks the transfer off, so the client never gets a proper end
                // of the body.
                return false;
            });
        } else if (reply.generated_bytes > 0 && reply.generated_length) {
            // With the length given, httplib announces it and keeps calling until that many bytes
            // are out: 2.5 MiB goes as 1 MiB, 1 MiB and 0.5 MiB. One static block keeps large
            // bodies out of memory.
            res.set_content_provider(reply.generated_bytes, reply.content_type,
                                     [](size_t offset, size_t length, httplib::DataSink& sink) {
                                         static const std::string block(1 << 20, 'x');
                                         (void)offset;
                                         return sink.write(block.data(), std::min(length, block.size()));
                                     });
        } else if (reply.generated_bytes > 0) {
            // The same filler without an announced length. left counts down across calls, and
            // done() ends the chunked body once it reaches 0.
            auto left = std::make_shared<size_t>(reply.generated_bytes);
            res.set_chunked_content_provider(reply.content_type, [left](size_t, httplib::DataSink& sink) {
                static const std::string block(1 << 20, 'x');
                if (*left == 0) {
                    sink.done();
                    return true;
                }
                size_t n = std::min(*left, block.size());
                *left -= n;
                return sink.write(block.data(), n);
            });
        } else if (reply.stall == TestStall::after_headers) {
            // The headers go out before the provider is called, which then waits without writing a
            // byte.
            res.set_chunked_content_provider(reply.content_type, [this](size_t, httplib::DataSink&) {
                pause(24 * 3600 * 1000);
                return false;
            });
        } else if (!reply.chunks.empty()) {
            // Moved to the heap because reply is gone by the time the provider runs.
            auto chunks = std::make_shared<std::vector<std::string>>(std::move(reply.chunks));
            auto next = std::make_shared<size_t>(0);
            int gap = reply.gap_ms;
            res.set_chunked_content_provider(reply.content_type, [this, chunks, next, gap](size_t, httplib::DataSink& sink) {
                if (*next >= chunks->size()) {
                    sink.done();
                    return true;
                }
                // The gap comes before every chunk, the first included: three chunks with a gap of
                // 100 ms take about 300 ms.
                if (gap > 0 && !pause(gap)) return false;
                const std::string& c = (*chunks)[(*next)++];
                return sink.write(c.data(), c.size());
            });
        } else {
            res.set_content(reply.body, reply.content_type.c_str());
        }
    }
};

// Catch-all GET and POST handlers lead to serve(), so routes may be added while the server runs.
// Binding comes before the thread starts, so the port is known when the constructor returns.
TestHttpsServer::TestHttpsServer(TestTrust trust) : impl_(std::make_unique<Impl>()) {
    ensure_curl_global_init();
    const KeyPair& kp = trust == TestTrust::test_ca      ? pki().trusted_server
                        : trust == TestTrust::unknown_ca ? pki().unknown_server
                                                         : pki().misnamed_server;
    impl_->svr = std::make_unique<httplib::SSLServer>(kp.cert, kp.key);
    if (!impl_->svr->is_valid()) throw std::runtime_error("test HTTPS server: invalid TLS set-up");
    // An idle kept-alive connection is dropped after a second, so it does not hold a worker for
    // long at shutdown.
    impl_->svr->set_keep_alive_timeout(1);
    impl_->svr->Get(".*", [this](const httplib::Request& req, httplib::Response& res) { impl_->serve(req, res); });
    impl_->svr->Post(".*", [this](const httplib::Request& req, httplib::Response& res) { impl_->serve(req, res); });
    impl_->port = impl_->svr->bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0) throw std::runtime_error("test HTTPS server: cannot bind 127.0.0.1");
    impl_->thread = std::thread([this] { impl_->svr->listen_after_bind(); });
    // Waits up to five seconds for the listen loop, so that the stop() of a very short test finds
    // it running.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!impl_->svr->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestHttpsServer::~TestHttpsServer() {
    {
        // The flag is set under the lock and announced before stop(). Otherwise a handler stalled
        // for a day would keep the join below from returning.
        std::lock_guard<std::mutex> lock(impl_->m);
        impl_->stopping = true;
    }
    impl_->cv.notify_all();
    impl_->svr->stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

int TestHttpsServer::port() const { return impl_->port; }

// On Windows the name is localhost: curl 7.88's Schannel back end matches a host only against the
// certificate's DNS names, never its IP address (localhost is still 127.0.0.1, where it listens).
bool system_roots_checked() {
#if defined(_WIN32)
    // Wine's ntdll exports this function and the real Windows one does not, so finding it tells
    // the two apart.
    static const bool wine = GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
    return !wine;
#else
    return true;
#endif
}

std::string test_host() {
#if defined(_WIN32)
    return "localhost";
#else
    return "127.0.0.1";
#endif
}

std::string TestHttpsServer::base() const { return "https://" + test_host() + ":" + std::to_string(impl_->port); }

std::string TestHttpsServer::url(const std::string& path) const {
    // "tiles" and "/tiles" give the same URL.
    return base() + (path.starts_with("/") ? "" : "/") + path;
}

void TestHttpsServer::route(const std::string& path, TestHandler handler) {
    std::lock_guard<std::mutex> lock(impl_->m);
    // A second route for the same path replaces the first, so a test can change a reply between
    // requests.
    impl_->exact[path] = std::move(handler);
}

void TestHttpsServer::route_regex(const std::string& pattern, TestHandler handler) {
    std::lock_guard<std::mutex> lock(impl_->m);
    // Patterns are only appended, so a later one cannot override an earlier match. A malformed
    // pattern throws before it is added.
    impl_->patterns.emplace_back(std::regex(pattern), std::move(handler));
}

void TestHttpsServer::reply(const std::string& path, int status, std::string body, std::string content_type) {
    TestReply r;
    r.status = status;
    r.body = std::move(body);
    r.content_type = std::move(content_type);
    // The handler owns r and returns a fresh copy per request, so serve() may move parts out of
    // its copy without spoiling later replies.
    route(path, [r](const TestRequest&) { return r; });
}

void TestHttpsServer::slow_reply(const std::string& path, std::vector<std::string> chunks, int gap_ms) {
    TestReply r;
    r.chunks = std::move(chunks);
    r.gap_ms = gap_ms;
    r.content_type = "text/plain";
    route(path, [r](const TestRequest&) { return r; });
}

void TestHttpsServer::stall(const std::string& path, TestStall how) {
    TestReply r;
    r.stall = how;
    route(path, [r](const TestRequest&) { return r; });
}

void TestHttpsServer::redirect(const std::string& path, const std::string& location, int status) {
    TestReply r;
    r.status = status;
    r.body = "moved";
    r.content_type = "text/plain";
    r.headers = {{"Location", location}};
    route(path, [r](const TestRequest&) { return r; });
}

int TestHttpsServer::count(const std::string& path) const {
    std::lock_guard<std::mutex> lock(impl_->m);
    int n = 0;
    // path excludes the query, so "/a?x=1" counts as "/a".
    for (const auto& r : impl_->seen)
        if (r.path == path) ++n;
    return n;
}

std::vector<TestRequest> TestHttpsServer::requests() const {
    std::lock_guard<std::mutex> lock(impl_->m);
    // Returns a copy, as workers may append to seen while the caller reads.
    return impl_->seen;
}

// Lets a handler wait without holding up the destructor; false tells it that the server is
// stopping.
bool TestHttpsServer::pause(int ms) const { return impl_->pause(ms); }

int refused_port() {
    // A socket bound to a loopback port but never listening: connecting to it is refused.
    static int port = [] {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) throw std::runtime_error("refused_port: socket failed");
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port; getsockname() then reads back which one it was.
        a.sin_port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("refused_port: bind failed");
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        return static_cast<int>(ntohs(a.sin_port));  // fd stays open for the whole process
    }();
    return port;
}
