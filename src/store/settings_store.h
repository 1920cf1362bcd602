// The log's settings (table settings): one text value per key, the keys named in
// domain/settings_keys.h. UI thread only, over the log's connection.
#pragma once

#include <string>

#include "store/connection.h"

struct sqlite3;

class SettingsStore {
public:
    explicit SettingsStore(LogConnection& connection);
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    std::string get_setting(const std::string& key, const std::string& fallback = "");
    void set_setting(const std::string& key, const std::string& value);

private:
    sqlite3* conn_;
};
