#include "maps/boundary_fetch.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace maps {

std::shared_ptr<BoundarySet> fetch_boundary_set(const std::string& url, const std::string& cache_path,
                                                const HttpOptions& opts, SetKind kind) {
    std::string body = https_get(url, opts);
    {
        std::ofstream out(cache_path, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("cannot write " + cache_path + ": " + std::strerror(errno));
        out.write(body.data(), std::streamsize(body.size()));
        out.close();
        if (!out) throw std::runtime_error("cannot write " + cache_path + ": " + std::strerror(errno));
    }
    return std::make_shared<BoundarySet>(parse_boundaries(body, kind));
}

}  // namespace maps
