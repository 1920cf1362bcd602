// What the spots' need rule reads of the log: entity, band, mode, whether confirmed and the parks
// hunted of every contact with an entity or a park. UI thread, on the program's connection.
#pragma once

#include <string>
#include <vector>

#include "store/connection.h"

struct NeedRow {
    int dxcc = 0;
    std::string band, mode, their_pota_ref;
    bool confirmed = false;  // by LoTW or a paper card
};

std::vector<NeedRow> spot_need_rows(LogConnection& log);
