// The DXCC entity of a contact from its callsign: the one step every path that stores a contact
// (the form, the import, an edit, the digital-mode log) takes before the store. Pure over the
// prefix table it is handed; any thread that owns the table object.
#pragma once

#include "domain/contact.h"
#include "dxcc/prefix_table.h"

namespace dxcc {

// Sets the contact's dxcc, entity, continent, cq_zone and itu_zone from its callsign. A callsign
// the table does not resolve clears them (0 and empty: the store writes NULL numbers); without
// any table the contact is left as it is, so nothing stored is lost.
void fill_entity(const PrefixTable& table, Contact& contact);

// The same with a resolved entity (or none).
void set_entity(Contact& contact, const std::optional<Entity>& entity);

}  // namespace dxcc
