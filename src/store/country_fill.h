// The country of contacts stored with a DXCC entity but no country (imports and digital-mode
// logging before they filled it): filled once from the entity, so the world map, the search and
// the card see them. Store side; the caller gives the entity-to-country naming.
#pragma once

#include <functional>
#include <string>

#include "store/connection.h"

// Sets country = country_of(entity) on every contact whose country is blank and whose entity is
// known, in one transaction; an entity country_of names "" is left as it is. Returns the number
// of contacts changed. Throws StoreError (then nothing is changed).
long long fill_missing_countries(LogConnection& log, const std::function<std::string(const std::string& entity)>& country_of);
