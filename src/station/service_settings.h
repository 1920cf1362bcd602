// The station's links to outside services beside the rig: the callbook the lookup asks for
// calls outside the US (and its login name; the password is kept by the system's credential
// store, never here) and the DX cluster node. Validation with the reason for a refusal and the
// settings-table form. Pure, any thread.
#pragma once

#include <map>
#include <string>

#include "domain/settings_keys.h"

struct ServiceSettings {
    std::string callbook = "US only";  // "US only", "QRZ.com" or "HamQTH"
    std::string callbook_user;
    std::string cluster_node;          // host:port
    std::string cluster_call;          // the login; "" for the station callsign
    bool cluster_connect = false;
    bool operator==(const ServiceSettings&) const = default;
};

// "" when the settings may be stored, else the reason ("Cluster node must be host:port").
std::string validate_service_settings(const ServiceSettings& s);

std::map<std::string, std::string> service_settings_to_map(const ServiceSettings& s);
ServiceSettings service_settings_from_map(const std::map<std::string, std::string>& m);

// The keys the two functions above use.
inline constexpr const char* kServiceSettingKeys[] = {settings_keys::callbook, settings_keys::callbook_user,
                                                      settings_keys::cluster_node, settings_keys::cluster_call,
                                                      settings_keys::cluster_connect};
