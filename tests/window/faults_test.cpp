// Network faults through the whole program: every background job against a server that refuses,
// answers 404 or 500, redirects to plain http, presents an unknown certificate, sends 300 MB,
// stalls, or trickles slowly but steadily. The window stays responsive, each job ends in its own
// failure text (or completes, for the trickle), and nothing stored changes when a job fails.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/background.h"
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

void PrintTo(const Stored& s, std::ostream* os) {
    *os << s.contacts.size() << " contacts, " << s.parks.size() << " parks, colours {";
    for (const auto& [k, v] : s.colors) *os << k << "=" << v << " ";
    *os << "}, settings {";
    for (const auto& [k, v] : s.settings) *os << k << "=" << v << " ";
    *os << "}, files {";
    for (const auto& [k, v] : s.files) *os << k << ":" << v.size() << " bytes ";
    *os << "}";
}

}  // namespace

class FaultsTest : public AppTest {
protected:
    std::unique_ptr<fake::Services> svc;
    int refused = 0;
    double slowest_turn_ms = 0;  // the longest the UI thread went without a turn of the loop

    // Serves fault f on every service path (the trickle and the unknown certificate carry the
    // realistic content).
    // `healthy` paths keep their realistic content.
    void serve(Fault f, const std::vector<std::string>& healthy = {}) {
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
            if (std::find(healthy.begin(), healthy.end(), path) != healthy.end()) return s.reply(path, 200, body, type);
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
    // Each case starts from an empty data folder.
    void start_fresh() {
        std::error_code ec;
        fs::remove_all(data_dir(), ec);
        start();
    }

    void seed_store() {
        Contact c{"2026-03-01 12:00", "K1ABC", "14.074", "20m", "FT8", "-10", "-12", "FN31", "CT",
                  "Hartford", "09003", "first", "automatic/manual", "Not POTA", "", "", "United States"};
        app->db().add(c);
        c.callsign = "JA1XYZ";
        c.country = "Japan";
        app->db().add(c);
        app->db().set_color("09003", "#123456");
        app->db().replace_pota_parks({{"US-0001", "Acadia National Park", "US-ME", "FN54vh", "44.31", "-68.2", "1"}});
        app->db().add_manual_pota_park("K-9999", "Hand Park");
        app->db().set_setting("pota_db_updated", "2026-01-01 00:00 UTC");
    }

    Stored stored() {
        Stored s;
        for (const Row& r : app->db().rows()) {
            std::vector<std::string> v;
            for (const auto& x : r.values()) v.push_back(x.value_or("<null>"));
            s.contacts.push_back(v);
        }
        for (const Row& r : app->db().search_pota_parks("", 100000)) {
            std::vector<std::string> v;
            for (const auto& x : r.values()) v.push_back(x.value_or("<null>"));
            s.parks.push_back(v);
        }
        s.colors = app->db().custom_colors();
        for (const char* k : {"pota_db_updated", "map_after_id"}) s.settings[k] = app->db().get_setting(k, "<absent>");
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
    std::string status_text() { return app->status().text(); }
};

// One background job: how the test starts it and the status text its failure begins with; a job
// with a failure box gives the box's title, and its error text is read from the box.
struct Job {
    const char* name;
    std::function<void(LogbookApp&)> start;
    std::string failure_prefix;
    std::string box_title = "";
};

const std::vector<Job>& jobs() {
    static const std::vector<Job> list = {
        {"solar feed", [](LogbookApp& a) { a.propagation().refresh_propagation(); }, "Live propagation unavailable"},
        {"counties", [](LogbookApp& a) { a.boundaries().load_counties(); }, "County map unavailable: "},
        {"countries", [](LogbookApp& a) { a.boundaries().load_world(); }, "Worldwide map unavailable: "},
        {"park list", [](LogbookApp& a) { a.parks().download_pota_database(); }, "POTA database update failed: "},
        {"callsign lookup",
         [](LogbookApp& a) {
             a.log().vars().callsign.set(" w1xyz ");
             a.log().lookup_callsign();
         },
         "Automatic lookup unavailable; enter location manually.", "Lookup"},
    };
    return list;
}

TEST_F(FaultsTest, EveryJobFailsCleanlyOnEveryFastFault) {
    for (const FaultCase& fc : kFastFaults) {
        serve(fc.fault);
        start_fresh();
        seed_store();
        Stored before = stored();
        for (const Job& job : jobs()) {
            SCOPED_TRACE(std::string(fc.name) + " / " + job.name);
            app->status().show("");
            auto t0 = std::chrono::steady_clock::now();
            job.start(*app);
            size_t boxes = dialogs->shown.size();
            ASSERT_TRUE(pump_responsive(
                [&] { return status_starts(job.failure_prefix) && (job.box_title.empty() || dialogs->shown.size() > boxes); },
                30000))
                << status_text();
            std::string error = job.box_title.empty() ? status_text() : dialogs->shown.back().message;
            if (!job.box_title.empty()) {
                EXPECT_EQ(dialogs->shown.back().title, job.box_title);
            }
            EXPECT_NE(error.find(fc.error_part), std::string::npos) << error;
            EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 20);
            EXPECT_EQ(stored(), before);
        }
        EXPECT_FALSE(app->propagation().latest().has_value());
        // The park list's failure also says so in a box, once.
        int park_boxes = 0;
        for (const auto& d : dialogs->shown)
            if (d.title == "POTA Park Database") {
                ++park_boxes;
                EXPECT_NE(d.message.find(fc.error_part), std::string::npos) << d.message;
                EXPECT_NE(d.message.find("Existing offline parks remain available."), std::string::npos);
            }
        EXPECT_EQ(park_boxes, 1);
        // The lookup changed no form field but the callsign, which it normalised.
        EXPECT_EQ(field("callsign"), "W1XYZ");
        for (const char* key : {"grid", "state", "county", "fips"}) EXPECT_EQ(field(key), "") << key;
        EXPECT_EQ(field("country"), "United States of America");
        EXPECT_TRUE(app->boundaries().features().empty());
        EXPECT_TRUE(app->boundaries().state_features().empty());
        EXPECT_TRUE(app->boundaries().world_features().empty());
        EXPECT_LT(slowest_turn_ms, 1500) << fc.name;
        stop();
        svc.reset();
    }
}

// The state borders are asked for only once the counties are in, so their faults come after a
// good county download (whose cache is then the one file that may change).
TEST_F(FaultsTest, StateBordersFailCleanlyAfterGoodCounties) {
    for (const FaultCase& fc : kFastFaults) {
        if (fc.fault == Fault::unknown_cert || fc.fault == Fault::refused) continue;  // one server serves both
        SCOPED_TRACE(fc.name);
        serve(fc.fault, {fake::kCountyPath});
        start_fresh();
        seed_store();
        Stored before = stored();
        app->boundaries().load_counties();
        ASSERT_TRUE(pump_responsive([&] { return status_starts("County map ready; state-border overlay unavailable: "); },
                                    30000))
            << status_text();
        EXPECT_NE(status_text().find(fc.error_part), std::string::npos) << status_text();
        EXPECT_EQ(app->boundaries().features().size(), 5u);
        EXPECT_TRUE(app->boundaries().state_features().empty());
        Stored after = stored();
        EXPECT_EQ(after.files.erase("us_counties.geojson"), 1u);
        EXPECT_EQ(after, before);
        EXPECT_LT(slowest_turn_ms, 1500);
        stop();
        svc.reset();
    }
}

TEST_F(FaultsTest, SteadyTrickleCompletesEveryJob) {
    serve(Fault::trickle);
    start();
    app->propagation().refresh_propagation();
    app->boundaries().load_world();
    app->boundaries().load_counties();  // the states follow
    ASSERT_TRUE(pump_responsive(
        [&] { return app->propagation().latest().has_value() && !app->boundaries().world_features().empty() && !app->boundaries().state_features().empty(); },
        20000))
        << status_text();
    EXPECT_EQ(app->propagation().latest()->sfi, "152");
    EXPECT_EQ(app->boundaries().features().size(), 5u);
    EXPECT_EQ(app->boundaries().world_features().size(), 3u);
    EXPECT_EQ(read_file(fs::path(data_dir()) / "us_counties.geojson"), fake::kCounties);
    EXPECT_LT(slowest_turn_ms, 1500);
}

// Stalls and a trickle longer than the time-out, all at once so the test takes one time-out of
// the solar feed (20 s): the feed stalls before its headers; one lookup's callsign reply stalls
// in mid-body, another's before its headers; a third lookup's census step stalls (the lookup
// then completes from the callsign reply alone); a fourth lookup's reply trickles for 14 s, past
// the 12 s time-out, and completes. The boundary files (30 s) and the park list (90 s) use the
// same client and task pattern; their stalls are left to the client's own tests to keep this short.
TEST_F(FaultsTest, StallsFailAfterTheirTimeOutWhileASteadyTrickleCompletes) {
    svc = std::make_unique<fake::Services>();
    TestHttpsServer& s = svc->server();
    s.stall(fake::kSolarPath, TestStall::before_headers);
    s.route("/callook/STALL1/json", [](const TestRequest&) {
        TestReply r;
        r.body = fake::kCallookValid;
        r.stall = TestStall::mid_body;
        return r;
    });
    s.stall("/callook/STALL2/json", TestStall::before_headers);
    s.route("/callook/W1TRICKLE/json", [](const TestRequest&) {
        TestReply r;
        std::string body = fake::kCallookValid;
        size_t piece = body.size() / 14 + 1;
        for (size_t i = 0; i < body.size(); i += piece) r.chunks.push_back(body.substr(i, piece));
        r.gap_ms = 1000;
        return r;
    });
    // CENSUS: the callsign reply is good and places the station at latitude 40.5; the census
    // step for that place stalls.
    std::string census_call = fake::kCallookValid;
    census_call.replace(census_call.find("41.714775"), 9, "40.5");
    s.reply("/callook/W1CENSUS/json", 200, census_call);
    s.route(fake::kCensusPath, [](const TestRequest& r) {
        TestReply reply;
        reply.body = fake::kCensus;
        if (r.target.find("latitude=40.5&") != std::string::npos) reply.stall = TestStall::before_headers;
        return reply;
    });
    start();
    seed_store();
    Stored before = stored();

    std::vector<std::string> statuses;
    auto t0 = std::chrono::steady_clock::now();
    app->propagation().refresh_propagation();
    // Only the latest lookup of the form fills it, so the window runs the trickle and the three
    // others run the same worker beside it.
    std::vector<std::string> worker_failures, worker_sources;
    lookup::LookupEndpoints where{app->settings().CALLOOK_URL, app->settings().FCC_CENSUS_URL, app->ui().http.ca_bundle,
                                  lookup::TIMEOUT_SECONDS, app->ui().http.user_agent};
    for (const char* call : {"STALL1", "STALL2", "W1CENSUS"}) {
        std::string c = call;
        start_task(
            ip().poster(), [c, where] { return LogTab::_lookup_worker(c, where); },
            [&](lookup::LookupOutcome out) { worker_sources.push_back(out.source); },
            [&](std::string err) { worker_failures.push_back(err); });
    }
    set_field("callsign", "w1trickle");
    app->log().lookup_callsign();
    auto lookup_dialogs = [&] { return static_cast<int>(worker_failures.size()); };
    ASSERT_TRUE(pump_responsive(
        [&] {
            std::string now = status_text();
            if (statuses.empty() || statuses.back() != now) statuses.push_back(now);
            auto seen = [&](const std::string& prefix) {
                return std::count_if(statuses.begin(), statuses.end(),
                                     [&](const std::string& t) { return t.rfind(prefix, 0) == 0; });
            };
            return status_starts("Live propagation unavailable") && lookup_dialogs() == 2 &&
                   worker_sources.size() == 1 && seen("Lookup complete via Callook + FCC Census.") == 1;
        },
        40000))
        << status_text();
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(took, 19.5);
    EXPECT_LT(took, 30);
    EXPECT_NE(status_text().find("no data received for 20 s"), std::string::npos) << status_text();
    for (const std::string& e : worker_failures) EXPECT_NE(e.find("no data received for 12 s"), std::string::npos) << e;
    EXPECT_EQ(worker_sources, std::vector<std::string>{lookup::SOURCE_CALLOOK});  // the census stall
    // The census stall and the trickle both completed; the trickle's census step filled the county.
    EXPECT_EQ(field("grid"), "FN31pr");
    EXPECT_EQ(field("fips"), "09003");
    EXPECT_LT(slowest_turn_ms, 1500);
    EXPECT_EQ(stored(), before);
    EXPECT_FALSE(app->propagation().latest().has_value());
}

// A service that trickles its reply (a piece every 150 ms, 3 s in all) never trips the idle
// time-out; with the whole-request limits shortened for the test (30 s for the lookup and
// 120 s for the downloads in the program) every job fails at its limit and stores nothing.
TEST_F(FaultsTest, TrickleFailsEveryJobAtItsWholeRequestLimit) {
    serve(Fault::trickle);
    start();
    seed_store();
    Stored before = stored();
    app->ui().http.download_total = std::chrono::milliseconds(500);
    app->ui().http.lookup_total = std::chrono::milliseconds(500);
    for (const Job& job : jobs()) {
        SCOPED_TRACE(job.name);
        app->status().show("");
        job.start(*app);
        size_t boxes = dialogs->shown.size();
        ASSERT_TRUE(pump_responsive(
            [&] { return status_starts(job.failure_prefix) && (job.box_title.empty() || dialogs->shown.size() > boxes); },
            30000))
            << status_text();
        std::string error = job.box_title.empty() ? status_text() : dialogs->shown.back().message;
        EXPECT_NE(error.find("no complete reply within 500 ms"), std::string::npos) << error;
        EXPECT_EQ(stored(), before);
    }
    EXPECT_FALSE(app->propagation().latest().has_value());
    EXPECT_LT(slowest_turn_ms, 1500);
}
