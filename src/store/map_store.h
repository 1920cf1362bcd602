// What the maps show of the log: the areas and contacts above the map's baseline, the colours
// the operator gave areas (table county_colors), and "Clear Map / Start Over", which moves the
// baseline past every contact logged so far. UI thread only, over the log's connection.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "domain/contact.h"
#include "store/connection.h"
#include "store/settings_store.h"

struct sqlite3;

class MapStore {
public:
    explicit MapStore(LogConnection& connection);
    MapStore(const MapStore&) = delete;
    MapStore& operator=(const MapStore&) = delete;

    std::vector<WorkedArea> worked();            // key = fips (length 5), after the baseline
    std::vector<WorkedArea> countries_worked();  // key = country (not blank), after the baseline
    std::vector<MapQso> map_qsos();              // grid of at least 4 characters, after the baseline
    std::map<std::string, std::string> custom_colors();
    void set_color(const std::string& key, const std::string& color);
    // The baseline becomes the highest id logged (ids are never given again, so every contact
    // saved after this is above it); the custom colours go.
    void clear_map_progress();
    // Changes whenever the contacts or settings may have changed, by this connection or another:
    // what cached answers of the map queries are keyed on.
    uint64_t data_generation();

private:
    sqlite3* conn_;
    SettingsStore settings_;  // the baseline
};
