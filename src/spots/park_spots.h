// The park programme's public list of activators on the air (a JSON array), read into spots.
// Pure, any thread; a saved reply is the test fixture. Records that cannot be used are passed
// over and counted; spots whose comments say QRT are left out (the activator has gone).
#pragma once

#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "spots/spot.h"

namespace spots {

class SpotListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ParkSpots {
    std::vector<Spot> spots;
    size_t passed_over = 0;  // records without a usable call, frequency or time
    size_t qrt = 0;          // records left out because their comments say QRT
};

// Throws SpotListError when the body is not a JSON array.
ParkSpots parse_park_spots(std::string_view body);

// Seconds since 1970 of "YYYY-MM-DDTHH:MM:SS" (UTC, no zone; fractions and a trailing Z
// allowed); nullopt for anything else.
std::optional<long long> utc_epoch(std::string_view iso);

}  // namespace spots
