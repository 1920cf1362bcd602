// What the worked-before entity note counts of each contact, as ContactStore::entity_facts()
// reads it in one narrow pass or for a few changed contacts.
#pragma once

#include <string>

struct EntityFact {
    long long id = 0;
    int dxcc = 0;  // 0: none stored
    std::string entity, band, state, fips;  // as stored (NULL reads as empty)
};
