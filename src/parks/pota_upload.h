// "Export for POTA…" of the log tab: asks for the folder, the UTC days and (when the station
// settings hold none) the station callsign, then writes one upload file per own park and day.
// UI thread only. It exists so the log tab only holds the button; the asking, the reading of the
// store and the boxes after the write live here.
#pragma once

#include <string>

#include "platform/ui.h"
#include "store/contact_store.h"
#include "store/settings_store.h"

class PotaUpload {
public:
    PotaUpload(Ui& ui, ContactStore& db, SettingsStore& settings, std::string program_id);

    // The button's handler: every question can be cancelled, and nothing is written then.
    void export_pota();

private:
    Ui& ui_;
    ContactStore& db_;
    SettingsStore& settings_;  // the station callsign
    std::string program_id_;
};
