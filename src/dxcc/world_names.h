// The world boundary map's country name for each cty.dat entity whose name differs from it
// (England -> "United Kingdom", Fed. Rep. of Germany -> "Germany"), so a contact's country colours
// the right country. Pure constant table, any thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace dxcc {

// The country of the default world boundary data (Natural Earth admin-0 names) that covers the
// entity, or the entity name itself when the table has no entry for it.
std::string world_country_name(std::string_view entity_name);

// Every entry of the table (entity name, world country name), for tests and tools.
std::pair<const std::pair<std::string_view, std::string_view>*, size_t> world_name_table();

}  // namespace dxcc
