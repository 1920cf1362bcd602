// A spot: a station heard on the air, from a DX cluster node's "DX de" line or the park
// programme's activator list, with what the log says of it (the need). Plain data, any thread.
#pragma once

#include <string>

namespace spots {

enum class SpotSource { Cluster, Park };

struct Spot {
    std::string time_utc;    // "HHMM", as the cluster gives it (the park list's time cut to that)
    long long epoch = 0;     // seconds since 1970 of the spot time (UTC), for ageing and order
    double frequency_khz = 0;
    std::string call, mode, comment, spotter, locator;
    std::string source;      // the node ("dx.example.org:7300") or "POTA"
    SpotSource kind = SpotSource::Cluster;
    std::string park_reference, park_name;  // park spots
    bool operator==(const Spot&) const = default;
};

}  // namespace spots
