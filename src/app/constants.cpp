#include "app/constants.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

std::string user_agent() { return std::string(APP_NAME) + "/" + VERSION; }

WebSettings WebSettings::defaults() {
    WebSettings s;
    s.COUNTY_URL = "https://raw.githubusercontent.com/plotly/datasets/master/geojson-counties-fips.json";
    s.STATE_URL = "https://raw.githubusercontent.com/PublicaMundi/MappingAPI/master/data/geojson/us-states.json";
    s.WORLD_URL = "https://raw.githubusercontent.com/datasets/geo-countries/master/data/countries.geojson";
    s.PROPAGATION_URL = "https://www.hamqsl.com/solarxml.php";
    s.POTA_PARKS_URL = "https://pota.app/all_parks_ext.csv";
    s.DONATION_URL = "https://halvoran-software.example.org/donate";
    s.CALLOOK_URL = "https://callook.info/";
    s.FCC_CENSUS_URL = "https://geo.fcc.gov";
    s.ARRL_CHART_URL = "https://www.arrl.org/graphical-frequency-allocations";
    s.FCC_RULES_URL = "https://www.ecfr.gov/current/title-47/chapter-I/subchapter-D/part-97/subpart-D/section-97.301";
    s.QRZXML_URL = "https://xmldata.qrz.com/xml/current/";
    s.HAMQTH_URL = "https://www.hamqth.com/xml.php";
    s.POTA_SPOTS_URL = "https://api.pota.app/spot/activator";
    return s;
}

static void override_from_env(std::string& value, const char* name) {
    std::string var = std::string("HALVORAN_") + name;
    const char* v = std::getenv(var.c_str());
    if (!v || !*v) return;
    std::string s = v;
    if (s.rfind("https://", 0) != 0) {
        std::fprintf(stderr, "%s ignored: only https:// addresses are accepted\n", var.c_str());
        return;
    }
    value = s;
}

WebSettings WebSettings::from_environment() {
    WebSettings s = defaults();
    override_from_env(s.COUNTY_URL, "COUNTY_URL");
    override_from_env(s.STATE_URL, "STATE_URL");
    override_from_env(s.WORLD_URL, "WORLD_URL");
    override_from_env(s.PROPAGATION_URL, "PROPAGATION_URL");
    override_from_env(s.POTA_PARKS_URL, "POTA_PARKS_URL");
    override_from_env(s.DONATION_URL, "DONATION_URL");
    override_from_env(s.CALLOOK_URL, "CALLOOK_URL");
    override_from_env(s.FCC_CENSUS_URL, "FCC_CENSUS_URL");
    override_from_env(s.ARRL_CHART_URL, "ARRL_CHART_URL");
    override_from_env(s.FCC_RULES_URL, "FCC_RULES_URL");
    override_from_env(s.QRZXML_URL, "QRZXML_URL");
    override_from_env(s.HAMQTH_URL, "HAMQTH_URL");
    override_from_env(s.POTA_SPOTS_URL, "POTA_SPOTS_URL");
    if (const char* ca = std::getenv("HALVORAN_CA_BUNDLE")) s.ca_bundle = ca;
    return s;
}

std::string app_dir_from_environment() {
    fs::path base;
    if (const char* local = std::getenv("LOCALAPPDATA")) {
        base = local;  // set but empty: relative to the working folder
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = home;
    } else {
        base = ".";
    }
    return (base / "HalvoranSoftware" / "AmateurRadioLogbook").string();
}

DataPaths DataPaths::from_environment() {
    DataPaths p;
    p.APP_DIR = app_dir_from_environment();
    fs::path d = p.APP_DIR;
    p.DB_PATH = (d / "logbook.db").string();
    p.COUNTY_CACHE = (d / "us_counties.geojson").string();
    p.STATE_CACHE = (d / "us_states.geojson").string();
    p.WORLD_CACHE = (d / "world_countries.geojson").string();
    p.CUSTOM_QSL_IMAGE = (d / "custom_qsl_image.png").string();
    p.QSL_PRINT_FILE = (d / "qsl-card-print.png").string();
    return p;
}

static fs::path executable_dir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path(ec);
    return exe.parent_path();
}

std::string resource_path(const std::string& filename) {
    // Build tree: assets/ beside the executable. Installed: <prefix>/share/halvoran-logbook,
    // found relative to <prefix>/bin so a relocated install works too.
    const fs::path exe_dir = executable_dir();
    const fs::path candidates[] = {exe_dir / "assets", exe_dir.parent_path() / "share" / "halvoran-logbook",
                                   fs::path(LOGBOOK_INSTALL_ASSET_DIR)};
    std::error_code ec;
    for (const fs::path& dir : candidates)
        if (fs::is_directory(dir, ec)) return (dir / filename).string();
    return (candidates[0] / filename).string();
}
