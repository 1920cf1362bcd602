// Network faults through the whole program: every background job against a server that refuses,
// answers 404 or 500, redirects to plain http, presents an unknown certificate, sends 300 MB,
// stalls, or trickles slowly but steadily. The window stays responsive, each job ends in its own
// failure text (or completes, for the trickle), and nothing stored changes when a job fails.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/app_fixture.h"
#include "tools/fake_services.h"

namespace fs = std::filesystem;

namespace {

enum class Fault { refused, not_found, server_error, redirect_http, unknown_cert, huge_body, stall_headers, stall_body, trickle };

struct FaultCase {
    Fault fault;
    const char* name;
    const char* error_part;  // what the failure text must hold
};

const FaultCase kFastFaults[] = {
    {Fault::refused, "refused", "127.0.0.1"},
    {Fault::not_found, "404", "HTTP 404"},
    {Fault::server_error, "500", "HTTP 500"},
    {Fault::redirect_http, "redirect to http", "not HTTPS"},
    {Fault::unknown_cert, "unknown certificate", "certificate"},
    {Fault::huge_body, "300 MB body", "larger than the limit"},
};

// The fault's reply in place of `body` on `server`.
TestReply fault_reply(Fault f, const std::string& body, const std::string& content_type, TestHttpsServer& server,
                      const std::string& path) {
    TestReply r;
    r.body = body;
    r.content_type = content_type;
    switch (f) {
        case Fault::not_found:
            r.status = 404;
            r.body = "<html><body>Not Found</body></html>";
            r.content_type = "text/html";
            break;
        case Fault::server_error:
            r.status = 500;
            r.body = "<html><body>Internal Server Error</body></html>";
            r.content_type = "text/html";
            break;
        case Fault::redirect_http:
            r.status = 302;
            r.body.clear();
            r.headers = {{"Location", "http://127.0.0.1:" + std::to_string(server.port()) + path}};
            break;
        case Fault::huge_body:
            r.body.clear();
            r.generated_bytes = 300u * 1024 * 1024;
            break;
        case Fault::stall_headers:
            r.stall = TestStall::before_headers;
            break;
        case Fault::stall_body:
            r.stall = TestStall::mid_body;
            break;
        case Fault::trickle: {
            // The whole body in 20 pieces, evenly spread, steady.
            size_t piece = body.size() / 20 + 1;
            for (size_t i = 0; i < body.size(); i += piece) r.chunks.push_back(body.substr(i, piece));
            r.gap_ms = 150;
            break;
        }
        default:
            break;
    }
    return r;
}

// What the program keeps between runs: the store's tables and the files of the data folder.
struct Stored {
    std::vector<std::vector<std::string>> contacts, parks;
    std::map<std::string, std::string> colors, settings, files;
    bool operator==(const Stored&) const = default;
};

}  // namespace

class FaultsTest : public AppTest {
protected:
    std::unique_ptr<fake::Services> svc;
    int refused = 0;
    double slowest_turn_ms = 0;  // the longest the UI thread went without a turn of the loop

    // Serves fault f on every service path (the trickle and the unknown certificate carry the
    // realistic content).
    void serve(Fault f) {
        svc.reset();  // its variables restore before the new ones are set
        svc = std::make_unique<fake::Services>(f == Fault::unknown_cert ? TestTrust::unknown_ca : TestTrust::test_ca,
                                               f == Fault::unknown_cert);
        if (f == Fault::refused) {
            refused = refused_port();
            svc->point_program_at("https://127.0.0.1:" + std::to_string(refused));
            return;
        }
        if (f == Fault::unknown_cert) return;
        TestHttpsServer& s = svc->server();
        auto route = [&](const std::string& path, const std::string& body, const std::string& type) {
            s.route(path, [f, body, type, &s, path](const TestRequest&) { return fault_reply(f, body, type, s, path); });
        };
        route(fake::kCountyPath, fake::kCounties, "application/geo+json");
        route(fake::kStatePath, fake::kStates, "application/geo+json");
        route(fake::kWorldPath, fake::kWorld, "application/geo+json");
        route(fake::kParksPath, fake::kParks, "text/csv");
        route(fake::kSolarPath, fake::kSolar, "application/xml");
        route(fake::kCensusPath, fake::kCensus, "application/json");
        s.route_regex(R"(/callook/(.+)/json)", [f, &s](const TestRequest& r) {
            return fault_reply(f, fake::kCallookValid, "application/json", s, r.path);
        });
    }

    // A data folder that already holds something: two contacts, a custom colour, a setting and
    // parks imported before, so a failed job has something to spoil.
    void seed_store() {
        Contact c{"2026-03-01 12:00", "K1ABC", "14.074", "20m", "FT8", "-10", "-12", "FN31", "CT",
                  "Hartford", "09003", "first", "automatic/manual", "Not POTA", "", "", "United States"};
        app->db->add(c);
        c.callsign = "JA1XYZ";
        c.country = "Japan";
        app->db->add(c);
        app->db->set_color("09003", "#123456");
        app->db->replace_pota_parks({{"US-0001", "Acadia National Park", "US-ME", "FN54vh", "44.31", "-68.2", "1"}});
        app->db->add_manual_pota_park("K-9999", "Hand Park");
        app->db->set_setting("pota_db_updated", "2026-01-01 00:00 UTC");
    }

    Stored stored() {
        Stored s;
        for (const Row& r : app->db->rows()) {
            std::vector<std::string> v;
            for (const auto& x : r.values()) v.push_back(x.value_or("<null>"));
            s.contacts.push_back(v);
        }
        for (const Row& r : app->db->search_pota_parks("", 100000)) {
            std::vector<std::string> v;
            for (const auto& x : r.values()) v.push_back(x.value_or("<null>"));
            s.parks.push_back(v);
        }
        s.colors = app->db->custom_colors();
        for (const char* k : {"pota_db_updated", "map_after_id"}) s.settings[k] = app->db->get_setting(k, "<absent>");
        for (const auto& e : fs::directory_iterator(data_dir()))
            if (e.is_regular_file() && e.path().filename().string().rfind("logbook.db", 0) != 0)
                s.files[e.path().filename().string()] = read_file(e.path());
        return s;
    }

    // Pumps the loop until pred holds, measuring the longest the UI thread was away.
    bool pump_responsive(const std::function<bool()>& pred, int timeout_ms) {
        auto last = std::chrono::steady_clock::now();
        return pump_until(
            [&] {
                auto now = std::chrono::steady_clock::now();
                slowest_turn_ms = std::max(slowest_turn_ms, std::chrono::duration<double, std::milli>(now - last).count());
                last = now;
                return pred();
            },
            timeout_ms);
    }

    bool status_starts(const std::string& prefix) { return status_text().rfind(prefix, 0) == 0; }
    std::string status_text() { return app->status.get(); }
};

// ---- the solar feed ----

TEST_F(FaultsTest, SolarFeedFailsCleanlyOnEveryFastFault) {
    for (const FaultCase& fc : kFastFaults) {
        SCOPED_TRACE(fc.name);
        serve(fc.fault);
        start();
        seed_store();
        Stored before = stored();
        auto t0 = std::chrono::steady_clock::now();
        app->refresh_propagation();
        ASSERT_TRUE(pump_responsive([&] { return status_starts("Live propagation unavailable"); }, 15000)) << status_text();
        EXPECT_NE(status_text().find(fc.error_part), std::string::npos) << status_text();
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 10);
        EXPECT_FALSE(app->propagation.has_value());
        EXPECT_EQ(stored(), before);
        EXPECT_LT(slowest_turn_ms, 1500);
        stop();
        svc.reset();
    }
}

TEST_F(FaultsTest, SolarFeedTrickleCompletes) {
    serve(Fault::trickle);
    start();
    app->refresh_propagation();
    ASSERT_TRUE(pump_responsive([&] { return status_starts("Propagation updated"); }, 15000)) << status_text();
    ASSERT_TRUE(app->propagation.has_value());
    EXPECT_EQ(app->propagation->sfi, "152");
    EXPECT_LT(slowest_turn_ms, 1500);
}
