/*
 * Produces boundary sets ready for drawing, from a download or from the cache file; both paths end
 * in prepare_boundary_set, so their results have the same form.
 */
#include "maps/boundary_fetch.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace maps {

// The index and layer are built from the set before it is moved into the result; moving it earlier
// would leave them nothing to read. by_key stays empty except for counties.
PreparedSet prepare_boundary_set(BoundarySet set, SetKind kind) {
    PreparedSet p;
    switch (kind) {
        case SetKind::Counties:
            p.by_key = index_by_key(set);
            p.layer = county_area_layer(set);
            break;
        case SetKind::States: p.layer = state_border_layer(set); break;
        case SetKind::Countries: p.layer = world_area_layer(set); break;
    }
    p.set = std::move(set);
    return p;
}

std::shared_ptr<PreparedSet> load_prepared_set(const std::string& path, SetKind kind) {
    return std::make_shared<PreparedSet>(prepare_boundary_set(load_boundary_file(path, kind), kind));
}

std::shared_ptr<PreparedSet> fetch_boundary_set(const std::string& url, const std::string& cache_path,
                                                const HttpOptions& opts, SetKind kind) {
    std::string body = https_get(url, opts);
    {
        std::ofstream out(cache_path, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("cannot write " + cache_path + ": " + std::strerror(errno));
        out.write(body.data(), std::streamsize(body.size()));
        // Closing flushes what is still buffered, so a full disk may show only here; the stream is
        // therefore tested again before parsing starts.
        out.close();
        if (!out) throw std::runtime_error("cannot write " + cache_path + ": " + std::strerror(errno));
    }
    BoundarySet set = parse_boundaries(body, kind);
    body = std::string();  // let the bytes go before the layer is built
    return std::make_shared<PreparedSet>(prepare_boundary_set(std::move(set), kind));
}

}  // namespace maps
