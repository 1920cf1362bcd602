/*
 * Works out the program's web addresses, data file locations and asset paths from built-in values,
 * the environment and the place of the executable. Nothing is cached, so each call reads its
 * sources again and a caller should keep the result. DataPaths builds on app_dir_from_environment,
 * which has one version for Windows and one for other systems. Most of this only computes text,
 * but the Windows version may create the data folder, and a refused address is reported on stderr.
 */
#include "app/constants.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <filesystem>
#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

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

// Replaces `value` in place or leaves the default standing. "COUNTY_URL" is looked up as
// HALVORAN_COUNTY_URL; unset and empty both keep the default without a message.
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

#if defined(_WIN32)
// The environment as UTF-8: the narrow getenv of Windows answers in the ANSI code page, which
// cannot spell a profile folder such as C:\Users\Zoë on every system.
static std::optional<std::string> env_utf8(const wchar_t* name) {
    const wchar_t* v = _wgetenv(name);
    if (!v) return std::nullopt;
    // A length of -1 makes the count include the closing zero. "Zoë" is four bytes in UTF-8, so n
    // is 5 and the string gets 4; the second call writes its zero where the string keeps its own.
    // A failed conversion gives n = 0 and an empty string.
    int n = WideCharToMultiByte(CP_UTF8, 0, v, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, v, -1, out.data(), n, nullptr, nullptr);
    return out;
}
static fs::path utf8_path(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }
static std::string path_utf8(const fs::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

std::string app_dir_from_environment() {
    fs::path base;
    // Being set is enough here, so an empty value gives a path relative to the working folder. An
    // empty USERPROFILE, by contrast, is passed over for ".".
    if (auto local = env_utf8(L"LOCALAPPDATA")) {
        base = utf8_path(*local);
    } else if (auto profile = env_utf8(L"USERPROFILE"); profile && !profile->empty()) {
        base = utf8_path(*profile);
    } else {
        base = ".";
    }
    const fs::path dir = base / "HalvoranSoftware" / "AmateurRadioLogbook";
    // The rest of the program opens files by narrow (ANSI) names. A folder whose name the ANSI
    // code page cannot spell is handed on by its short (8.3) name, which is plain ASCII; where the
    // volume keeps no short names, the UTF-8 name stays and the wide-character paths still work.
    const std::wstring& wide = dir.native();
    // 0x7e is "~", which must count as plain because short names such as "ZOE~1" contain it.
    if (std::any_of(wide.begin(), wide.end(), [](wchar_t c) { return c > 0x7e; })) {
        std::error_code ec;
        // Windows gives a short name only for a path that exists, so the folder is made first. If
        // that fails, the calls below fail as well and the long UTF-8 name is returned.
        fs::create_directories(dir, ec);
        DWORD n = GetShortPathNameW(wide.c_str(), nullptr, 0);
        std::wstring shortened(n, L'\0');
        // The sizing call counts the closing zero and this one doesn't, so success is exactly n -
        // 1: 21, then 20, for a 20-character path. Any other result means the name did not fit or
        // the call failed.
        if (n > 0 && GetShortPathNameW(wide.c_str(), shortened.data(), n) == n - 1) {
            shortened.resize(n - 1);
            // A volume without short names can hand back the long name unchanged, which this test
            // rejects.
            if (std::none_of(shortened.begin(), shortened.end(), [](wchar_t c) { return c > 0x7e; }))
                return path_utf8(fs::path(shortened));
        }
    }
    return path_utf8(dir);
}
#else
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
#endif

// Only composes names under the data folder; none of the files is opened or checked here.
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
#if defined(_WIN32)
    std::wstring buf(32768, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    // A path too long for the buffer is cut and reported as the full buffer size, so that case is
    // treated as a failure and falls back to the working folder.
    if (n == 0 || n >= buf.size()) return fs::current_path(ec);
    buf.resize(n);
    return fs::path(buf).parent_path();
#endif
    // Linux keeps a link to the running program here. Where it can't be read, the working folder
    // stands in.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path(ec);
    return exe.parent_path();
}

std::string resource_path(const std::string& filename) {
    // Build tree: assets/ beside the executable. Installed: <prefix>/share/halvoran-logbook,
    // found relative to <prefix>/bin so a relocated install works too.
    const fs::path exe_dir = executable_dir();
    // Tried in this order. For /opt/log/bin/app they are /opt/log/bin/assets,
    // /opt/log/share/halvoran-logbook, then the folder fixed at build time.
    const fs::path candidates[] = {exe_dir / "assets", exe_dir.parent_path() / "share" / "halvoran-logbook",
                                   fs::path(LOGBOOK_INSTALL_ASSET_DIR)};
    std::error_code ec;
    // The first folder that exists wins, whether or not it holds `filename`; later ones are not
    // searched for it.
    for (const fs::path& dir : candidates)
        if (fs::is_directory(dir, ec)) return (dir / filename).string();
    // With no asset folder at all a path is still returned, so the caller learns of the missing
    // file on opening it.
    return (candidates[0] / filename).string();
}
