// The log file opened: its connection (store/connection.h) and every store over it. LogbookApp
// owns one and hands each feature only the stores it uses (a Database is each of them, so
// `*db` passes as a ContactStore&, a ParkStore& ...); tests and benchmarks use it whole.
#pragma once

#include <string>

#include "store/connection.h"
#include "store/contact_store.h"
#include "store/map_store.h"
#include "store/park_store.h"
#include "store/settings_store.h"

class Database : public LogConnection,
                 public ContactStore,
                 public ParkStore,
                 public SettingsStore,
                 public MapStore {
public:
    // Opens or creates db_path and brings its schema up to date (LogConnection). Throws StoreError.
    explicit Database(const std::string& db_path)
        : LogConnection(db_path),
          ContactStore(connection()),
          ParkStore(connection()),
          SettingsStore(connection()),
          MapStore(connection()) {}

    LogConnection& connection() { return *this; }
    ContactStore& contacts() { return *this; }
    ParkStore& parks() { return *this; }
    SettingsStore& settings() { return *this; }
    MapStore& map_state() { return *this; }
};
