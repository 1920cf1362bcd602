// The worker body of a boundary download: GET, store the bytes unchanged in the cache file, then
// parse them. Any thread; touches only the network and its own cache file.
#pragma once

#include <memory>
#include <string>

#include "maps/geodata.h"
#include "platform/http.h"

namespace maps {

// Throws on a network failure, a failed cache write (then nothing is parsed) or a parse failure.
std::shared_ptr<BoundarySet> fetch_boundary_set(const std::string& url, const std::string& cache_path,
                                                const HttpOptions& opts, SetKind kind);


}  // namespace maps
