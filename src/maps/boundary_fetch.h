// The worker body of a boundary download: GET, store the bytes unchanged in the cache file, then
// parse them and prepare what drawing needs (the layer, the county index), so the UI thread only
// takes the result over. Any thread; touches only the network and its own files.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "maps/geodata.h"
#include "platform/http.h"

namespace maps {

// A parsed set with its drawing layer and, for counties, the index by county key.
struct PreparedSet {
    BoundarySet set;
    Layer layer;
    std::unordered_map<std::string, uint32_t> by_key;
};
PreparedSet prepare_boundary_set(BoundarySet set, SetKind kind);

// Throws on a network failure, a failed cache write (then nothing is parsed) or a parse failure.
std::shared_ptr<PreparedSet> fetch_boundary_set(const std::string& url, const std::string& cache_path,
                                                const HttpOptions& opts, SetKind kind);
// The cache file read, parsed and prepared. Throws when it cannot be read or parsed.
std::shared_ptr<PreparedSet> load_prepared_set(const std::string& path, SetKind kind);


}  // namespace maps
