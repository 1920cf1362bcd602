// Program constants, the web-address settings and the per-user data folder.
// Settings are read from the environment once, when the window is built; pure otherwise.
#pragma once

#include <string>

inline constexpr const char* APP_NAME = "Halvoran Amateur Radio Logbook";
inline constexpr const char* VERSION = "1.1.0";

// "Halvoran Amateur Radio Logbook/1.1.0": the User-Agent of every request.
std::string user_agent();

// The ten web addresses. Each default is HTTPS; HALVORAN_<NAME> overrides it when that value
// is an https:// address. HALVORAN_CA_BUNDLE adds a certificate authority file.
struct WebSettings {
    std::string COUNTY_URL;
    std::string STATE_URL;
    std::string WORLD_URL;
    std::string PROPAGATION_URL;
    std::string POTA_PARKS_URL;
    std::string DONATION_URL;
    std::string CALLOOK_URL;
    std::string FCC_CENSUS_URL;
    std::string ARRL_CHART_URL;
    std::string FCC_RULES_URL;
    std::string QRZXML_URL;      // the QRZ.com XML callbook
    std::string HAMQTH_URL;      // the HamQTH XML callbook
    std::string POTA_SPOTS_URL;  // the park programme's activators on the air (JSON)
    std::string ca_bundle;  // "" when unset

    static WebSettings defaults();
    static WebSettings from_environment();
};

// Files of the per-user data folder.
struct DataPaths {
    std::string APP_DIR;
    std::string DB_PATH;
    std::string COUNTY_CACHE;
    std::string STATE_CACHE;
    std::string WORLD_CACHE;
    std::string CUSTOM_QSL_IMAGE;
    std::string QSL_PRINT_FILE;

    static DataPaths from_environment();
};

// LOCALAPPDATA (set, even when empty) or else the home folder, then HalvoranSoftware/AmateurRadioLogbook.
std::string app_dir_from_environment();

// The packaged asset `filename`: beside the executable (assets/), else the installed share folder.
std::string resource_path(const std::string& filename);
