// What the maps show of the log: the areas and contacts above the map's baseline, the colours
// the operator gave areas (table county_colors), and "Clear Map / Start Over", which moves the
// baseline past every contact logged so far. UI thread only, over the log's connection.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "domain/contact.h"
#include "store/connection.h"
#include "store/map_facts.h"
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
    // Both false when queued behind another program's lock (store/queued_writes.h): stored
    // once it frees, and what custom_colors() shows meanwhile.
    bool set_color(const std::string& key, const std::string& color);
    // The baseline becomes the highest id logged, so every contact saved after this is above it
    // (a delete never leaves it above the highest id: store/schema.cpp); the custom colours go.
    bool clear_map_progress();
    // Changes whenever the contacts or settings may have changed, by this connection or another:
    // what cached answers of the map queries are keyed on.
    uint64_t data_generation();
    // The stored baseline's text, "" when none (the map shows contacts with a higher id).
    std::string baseline_text();
    // What the map shows of every contact, in id order, or of those of `ids` still stored, in the
    // order of `ids` (store/map_facts.cpp). The views are valid during the call only.
    void map_facts(const std::function<void(const MapFactView&)>& visit);
    void map_facts_of(const std::vector<long long>& ids, const std::function<void(const MapFactView&)>& visit);

private:
    sqlite3* conn_;
    SettingsStore settings_;  // the baseline
    std::map<std::string, std::string> colors_read_;  // the table as custom_colors() last read it
};
