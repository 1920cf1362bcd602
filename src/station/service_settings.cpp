/*
 * Checks the outside-service settings and converts them to and from a map of strings. Validation
 * stops at the first problem and returns its text, whereas loading reports nothing and falls back
 * to defaults.
 */
#include "station/service_settings.h"

#include "platform/text.h"
#include "station/station_settings.h"

std::string validate_service_settings(const ServiceSettings& s) {
    if (s.callbook != "US only" && s.callbook != "QRZ.com" && s.callbook != "HamQTH")
        return "Callbook must be US only, QRZ.com or HamQTH";
    if (s.callbook != "US only" && text::trim_ascii(s.callbook_user).empty())
        return "Callbook username is needed for " + s.callbook;
    // An empty node passes here; it becomes an error below when cluster_connect is on.
    if (!s.cluster_node.empty() && !parse_host_port(s.cluster_node)) return "Cluster node must be host:port";
    if (s.cluster_connect && s.cluster_node.empty()) return "Cluster node is needed to connect to the cluster";
    // An empty callsign passes. The ranges are spelled out so that the locale cannot admit other
    // letters.
    for (char c : s.cluster_call)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-'))
            return "Cluster callsign may hold only letters, digits, \"/\" and \"-\"";
    return "";
}

std::map<std::string, std::string> service_settings_to_map(const ServiceSettings& s) {
    namespace k = settings_keys;
    return {{k::callbook, s.callbook},
            {k::callbook_user, s.callbook_user},
            {k::cluster_node, s.cluster_node},
            {k::cluster_call, s.cluster_call},
            {k::cluster_connect, s.cluster_connect ? "1" : "0"}};
}

ServiceSettings service_settings_from_map(const std::map<std::string, std::string>& m) {
    namespace k = settings_keys;
    ServiceSettings s;
    auto get = [&](const char* key, std::string& out) {
        // A missing key leaves the field at its ServiceSettings default.
        if (auto it = m.find(key); it != m.end()) out = it->second;
    };
    get(k::callbook, s.callbook);
    // Other stored text becomes "US only", so the loaded callbook is one that validation knows.
    if (s.callbook != "QRZ.com" && s.callbook != "HamQTH") s.callbook = "US only";
    get(k::callbook_user, s.callbook_user);
    get(k::cluster_node, s.cluster_node);
    get(k::cluster_call, s.cluster_call);
    // Matches the "1" written when saving; any other text reads as off.
    if (auto it = m.find(k::cluster_connect); it != m.end()) s.cluster_connect = it->second == "1";
    return s;
}
