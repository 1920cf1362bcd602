// What the worked-before entity note counts of each contact, read from the store in one narrow
// pass or for a few changed contacts. UI thread only, like the Database it reads.
#pragma once

#include <string>
#include <vector>

#include "store/database.h"

struct EntityFact {
    long long id = 0;
    int dxcc = 0;  // 0: none stored
    std::string entity, band, state, fips;  // as stored (NULL reads as empty)
};

// Every contact, in id order.
std::vector<EntityFact> read_entity_facts(Database& db);
// The contacts of `ids` that are still stored.
std::vector<EntityFact> read_entity_facts_of(Database& db, const std::vector<long long>& ids);
