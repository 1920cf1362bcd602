// One park of the official list, as read from the list and stored in the park table.
// Plain data, any thread.
#pragma once

#include <string>

// Reference, name, location, grid, latitude, longitude, active.
struct ParkRecord {
    std::string reference, name, location, grid, latitude, longitude, active;
};
