// Stand-ins for every outside service of the program on one local HTTPS server: the callsign
// service and census, the park list, the three boundary files and the solar feed, serving
// realistic content; the HALVORAN_*_URL variables point the program at them while the object
// lives. Header-only (window tests of the whole program share it); handlers run on server threads.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "support/https_server.h"
#include "support/temp_dir.h"

namespace fake {

// Two counties of Connecticut, one of Alabama given by a numeric id, and one each in the
// Alaska and Hawaii insets.
inline const std::string kCounties = R"({"type":"FeatureCollection","features":[
{"type":"Feature","id":"09003","properties":{"NAME":"Hartford","STATE":"09"},
 "geometry":{"type":"Polygon","coordinates":[[[-73.03,41.55],[-72.42,41.55],[-72.42,42.04],[-73.03,42.04],[-73.03,41.55]]]}},
{"type":"Feature","id":"09001","properties":{"NAME":"Fairfield","STATE":"09"},
 "geometry":{"type":"Polygon","coordinates":[[[-73.73,41.0],[-73.03,41.0],[-73.03,41.55],[-73.73,41.55],[-73.73,41.0]]]}},
{"type":"Feature","id":1001,"properties":{"NAME":"Autauga","STATE":"01"},
 "geometry":{"type":"MultiPolygon","coordinates":[[[[-86.92,32.31],[-86.41,32.31],[-86.41,32.71],[-86.92,32.71],[-86.92,32.31]]]]}},
{"type":"Feature","id":"02020","properties":{"NAME":"Anchorage","STATE":"02"},
 "geometry":{"type":"Polygon","coordinates":[[[-150.4,60.9],[-148.7,60.9],[-148.7,61.5],[-150.4,61.5],[-150.4,60.9]]]}},
{"type":"Feature","id":"15003","properties":{"NAME":"Honolulu","STATE":"15"},
 "geometry":{"type":"Polygon","coordinates":[[[-158.3,21.25],[-157.6,21.25],[-157.6,21.72],[-158.3,21.72],[-158.3,21.25]]]}}
]})";

inline const std::string kStates = R"({"type":"FeatureCollection","features":[
{"type":"Feature","id":"09","properties":{"name":"Connecticut"},
 "geometry":{"type":"Polygon","coordinates":[[[-73.73,40.98],[-71.79,40.98],[-71.79,42.05],[-73.73,42.05],[-73.73,40.98]]]}},
{"type":"Feature","id":"01","properties":{"name":"Alabama"},
 "geometry":{"type":"Polygon","coordinates":[[[-88.47,30.22],[-84.89,30.22],[-84.89,35.0],[-88.47,35.0],[-88.47,30.22]]]}}
]})";

inline const std::string kWorld = R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"ADMIN":"United States of America","ISO_A3":"USA"},
 "geometry":{"type":"Polygon","coordinates":[[[-124.7,25.1],[-67.0,25.1],[-67.0,49.0],[-124.7,49.0],[-124.7,25.1]]]}},
{"type":"Feature","properties":{"name":"Canada"},
 "geometry":{"type":"Polygon","coordinates":[[[-140.0,49.0],[-53.0,49.0],[-53.0,70.0],[-140.0,70.0],[-140.0,49.0]]]}},
{"type":"Feature","properties":{"NAME":"Japan"},
 "geometry":{"type":"MultiPolygon","coordinates":[[[[129.5,31.0],[141.0,31.0],[141.0,41.5],[129.5,41.5],[129.5,31.0]]],[[[139.5,41.5],[145.8,41.5],[145.8,45.5],[139.5,45.5],[139.5,41.5]]]]}}
]})";

inline const std::string kParks =
    "\"reference\",\"name\",\"active\",\"entityId\",\"locationDesc\",\"latitude\",\"longitude\",\"grid\"\n"
    "\"US-0001\",\"Acadia National Park\",\"1\",\"291\",\"US-ME\",\"44.31\",\"-68.2034\",\"FN54vh\"\n"
    "\"US-0005\",\"Big Bend National Park\",\"1\",\"291\",\"US-TX\",\"29.25\",\"-103.25\",\"DL89pf\"\n"
    "\"US-1234\",\"Example Trail, \"\"North\"\" Section\",\"1\",\"291\",\"US-CT,US-MA\",\"41.9\",\"-72.9\",\"FN31ov\"\n"
    "\"CA-0001\",\"Example Provincial Park\",\"1\",\"1\",\"CA-ON\",\"45.5\",\"-78.3\",\"FN05ql\"\n"
    "\"JA-0001\",\"Example Quasi-National Park\",\"0\",\"339\",\"JA-13\",\"35.7\",\"139.2\",\"PM95rr\"\n";

inline const std::string kCallookValid =
    R"({"status":"VALID","type":"PERSON","current":{"callsign":"W1XYZ","operClass":"EXTRA"},)"
    R"("previous":{"callsign":"","operClass":""},"trustee":{"callsign":"","name":""},"name":"JANE Q OPERATOR",)"
    R"("address":{"line1":"12 ANTENNA RD","line2":"NEWINGTON, CT 06111","attn":""},)"
    R"("location":{"latitude":"41.714775","longitude":"-72.727260","gridsquare":"FN31pr"},)"
    R"("otherInfo":{"grantDate":"01/15/2020","expiryDate":"01/15/2030","lastActionDate":"01/15/2020",)"
    R"("frn":"0000000000","ulsUrl":"https://example.invalid/uls"}})";

inline const std::string kCensus =
    R"({"Block":{"FIPS":"090034917001001","bbox":[-72.7301,41.7121,-72.7244,41.7169]},)"
    R"("County":{"FIPS":"09003","name":"Hartford County"},"State":{"FIPS":"09","code":"CT","name":"Connecticut"},)"
    R"("status":"OK","executionTime":"12"})";

inline const std::string kSolar = R"(<?xml version="1.0" encoding="utf-8"?>
<solar>
  <solardata>
    <source url="https://example.invalid">N0NBH</source>
    <updated> 20 Dec 2026 2300 GMT</updated>
    <solarflux> 152 </solarflux>
    <aindex> 8</aindex>
    <kindex> 2</kindex>
    <sunspots> 121</sunspots>
    <calculatedconditions>
      <band name="80m-40m" time="day">Fair</band>
      <band name="30m-20m" time="day">Good</band>
      <band name="17m-15m" time="day">Good</band>
      <band name="12m-10m" time="day">Fair</band>
      <band name="80m-40m" time="night">Good</band>
      <band name="30m-20m" time="night">Good</band>
    </calculatedconditions>
  </solardata>
</solar>
)";

// Paths of the services on the server.
inline constexpr const char* kCountyPath = "/geo/us_counties.geojson";
inline constexpr const char* kStatePath = "/geo/us_states.geojson";
inline constexpr const char* kWorldPath = "/geo/world_countries.geojson";
inline constexpr const char* kParksPath = "/pota/all_parks_ext.csv";
inline constexpr const char* kSolarPath = "/solar/solarxml.php";
inline constexpr const char* kCensusPath = "/api/census/block/find";

// The realistic world: every service answers as the real one does.
class Services {
public:
    // realistic false: the server answers 404 until the test routes the paths itself.
    explicit Services(TestTrust trust = TestTrust::test_ca, bool realistic = true)
        : server_(std::make_unique<TestHttpsServer>(trust)) {
        if (realistic) serve_defaults();
        point_program_at(server_->base());
    }

    TestHttpsServer& server() { return *server_; }

    void serve_defaults() {
        server_->reply(kCountyPath, 200, kCounties, "application/geo+json");
        server_->reply(kStatePath, 200, kStates, "application/geo+json");
        server_->reply(kWorldPath, 200, kWorld, "application/geo+json");
        server_->reply(kParksPath, 200, kParks, "text/csv");
        server_->reply(kSolarPath, 200, kSolar, "application/xml");
        server_->reply(kCensusPath, 200, kCensus);
        callook_body_ = std::make_shared<std::string>(kCallookValid);
        auto body = callook_body_;
        server_->route_regex(R"(/callook/(.+)/json)", [body](const TestRequest&) {
            TestReply r;
            r.body = *body;
            return r;
        });
    }

    // Every request the program made, by decoded path.
    int count(const std::string& path) const { return server_->count(path); }
    size_t total_requests() const { return server_->requests().size(); }
    int callook_count() const {
        int n = 0;
        for (const auto& r : server_->requests())
            if (r.path.rfind("/callook/", 0) == 0) ++n;
        return n;
    }

    std::string callook_url() const { return server_->url("/callook/"); }

    // Points every address of the program at base (an https://host:port without a path).
    void point_program_at(const std::string& base) {
        guards_.clear();
        auto set = [this](const char* name, const std::string& url) {
            guards_.push_back(std::make_unique<EnvGuard>(std::string("HALVORAN_") + name, url));
        };
        set("COUNTY_URL", base + kCountyPath);
        set("STATE_URL", base + kStatePath);
        set("WORLD_URL", base + kWorldPath);
        set("POTA_PARKS_URL", base + kParksPath);
        set("PROPAGATION_URL", base + kSolarPath);
        set("CALLOOK_URL", base + "/callook/");
        set("FCC_CENSUS_URL", base);
        // Pages handed to a browser never reach it in tests, but keep them local all the same.
        set("DONATION_URL", base + "/donate");
        set("ARRL_CHART_URL", base + "/arrl");
        set("FCC_RULES_URL", base + "/rules");
        guards_.push_back(std::make_unique<EnvGuard>("HALVORAN_CA_BUNDLE", test_ca_file()));
    }

private:
    std::unique_ptr<TestHttpsServer> server_;
    std::shared_ptr<std::string> callook_body_;
    std::vector<std::unique_ptr<EnvGuard>> guards_;
};

}  // namespace fake
