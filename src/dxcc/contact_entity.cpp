// The entity of a contact. See contact_entity.h.
#include "dxcc/contact_entity.h"

namespace dxcc {

// Overwrites all five fields on every call, so a country kept from an earlier callsign never sits
// beside the zones of a new one; nullopt therefore resets them together.
void set_entity(Contact& contact, const std::optional<Entity>& entity) {
    contact.dxcc = entity ? entity->dxcc : 0;
    contact.entity = entity ? entity->name : std::string();
    contact.continent = entity ? entity->continent : std::string();
    contact.cq_zone = entity ? entity->cq_zone : 0;
    contact.itu_zone = entity ? entity->itu_zone : 0;
}

void fill_entity(const PrefixTable& table, Contact& contact) {
    if (!table.table()) return;
    set_entity(contact, table.resolve(contact.callsign));
}

}  // namespace dxcc
