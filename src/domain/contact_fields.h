// The contact's fields as the log keeps them: one entry per column of qsos that a Contact holds
// (id and created_at are the store's own), in table order, with the member it lives in and what
// saving, editing, the log list and the edit form do with it. The store's INSERT, UPDATE and
// listing SELECT, the import writer, LogListing::kColumnNames and the form's load are all made
// from this table, so a new field is one more entry here (and a migration adding its column).
// Plain constants, any thread.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "domain/contact.h"

// The known-entity rule: a contact carries a DXCC entity when it has a number or a name. One
// without stores NULL entity numbers, and an edit without one keeps the entity stored.
inline bool has_entity(const Contact& c) { return c.dxcc != 0 || !c.entity.empty(); }

struct ContactField {
    // What an edit (ContactStore::update) does with the stored value.
    enum class Edit {
        Written,      // the form's value replaces it
        WithEntity,   // replaced when the edited contact has an entity (has_entity), else kept
        Kept,         // only a new contact writes it (where the contact came from, ADIF extras)
    };
    // Where the edit form shows the field.
    enum class Form { None, Entry, Notes };

    const char* column;
    std::string Contact::*text;  // the member of a text column, else null
    int Contact::*number;        // the member of an entity number (NULL when !has_entity), else null
    Edit edit;
    Form form;
    int listed;  // its place among the log list's columns after id (1..), 0 when not listed
};

inline constexpr ContactField kContactFields[] = {
    // column            text member                 number member       edit                             form                           listed
    {"qso_utc",          &Contact::qso_utc,          nullptr,            ContactField::Edit::Written,     ContactField::Form::Entry,     1},
    {"callsign",         &Contact::callsign,         nullptr,            ContactField::Edit::Written,     ContactField::Form::Entry,     2},
    {"frequency",        &Contact::frequency,        nullptr,            ContactField::Edit::Written,     ContactField::Form::Entry,     3},
    {"band",             &Contact::band,             nullptr,            ContactField::Edit::Written,     ContactField::Form::None,      4},
    {"mode",             &Contact::mode,             nullptr,            ContactField::Edit::Written,     ContactField::Form::Entry,     5},
    {"rst_sent",         &Contact::rst_sent,         nullptr,            ContactField::Edit::Written,     ContactField::Form::Entry,     6},
    {"rst_received",     &Contact::rst_received,     nullptr,            ContactField::Edit::Written,     ContactField::Form::Entry,     7},
    {"grid",             &Contact::grid,             nullptr,            ContactField::Edit::Written,     ContactField::Form::Entry,     8},
    {"state",            &Contact::state,            nullptr,            ContactField::Edit::Written,     ContactField::Form::Entry,     9},
    {"county",           &Contact::county,           nullptr,            ContactField::Edit::Written,     ContactField::Form::Entry,     10},
    {"fips",             &Contact::fips,             nullptr,            ContactField::Edit::Written,     ContactField::Form::Entry,     15},
    {"notes",            &Contact::notes,            nullptr,            ContactField::Edit::Written,     ContactField::Form::Notes,     16},
    {"lookup_source",    &Contact::lookup_source,    nullptr,            ContactField::Edit::Kept,        ContactField::Form::None,      0},
    {"pota_role",        &Contact::pota_role,        nullptr,            ContactField::Edit::Written,     ContactField::Form::Entry,     0},
    {"my_pota_ref",      &Contact::my_pota_ref,      nullptr,            ContactField::Edit::Written,     ContactField::Form::Entry,     12},
    {"their_pota_ref",   &Contact::their_pota_ref,   nullptr,            ContactField::Edit::Written,     ContactField::Form::Entry,     13},
    {"country",          &Contact::country,          nullptr,            ContactField::Edit::Written,     ContactField::Form::Entry,     11},
    {"adif_extra",       &Contact::adif_extra,       nullptr,            ContactField::Edit::Kept,        ContactField::Form::None,      0},
    {"dxcc",             nullptr,                    &Contact::dxcc,     ContactField::Edit::WithEntity,  ContactField::Form::None,      0},
    {"entity",           &Contact::entity,           nullptr,            ContactField::Edit::WithEntity,  ContactField::Form::None,      0},
    {"continent",        &Contact::continent,        nullptr,            ContactField::Edit::WithEntity,  ContactField::Form::None,      0},
    {"cq_zone",          nullptr,                    &Contact::cq_zone,  ContactField::Edit::WithEntity,  ContactField::Form::None,      0},
    {"itu_zone",         nullptr,                    &Contact::itu_zone, ContactField::Edit::WithEntity,  ContactField::Form::None,      0},
    // The confirmations (migration 3): the QSL services write them; an edit writes the paper
    // cards' two (Edit QSO's "Card sent" and "Card received"), the rest stay.
    {"lotw_qsl_sent",    &Contact::lotw_qsl_sent,    nullptr,            ContactField::Edit::Kept,        ContactField::Form::None,      0},
    {"lotw_qslsdate",    &Contact::lotw_qslsdate,    nullptr,            ContactField::Edit::Kept,        ContactField::Form::None,      0},
    {"lotw_qsl_rcvd",    &Contact::lotw_qsl_rcvd,    nullptr,            ContactField::Edit::Kept,        ContactField::Form::None,      0},
    {"lotw_qslrdate",    &Contact::lotw_qslrdate,    nullptr,            ContactField::Edit::Kept,        ContactField::Form::None,      0},
    {"eqsl_qsl_sent",    &Contact::eqsl_qsl_sent,    nullptr,            ContactField::Edit::Kept,        ContactField::Form::None,      0},
    {"eqsl_qslsdate",    &Contact::eqsl_qslsdate,    nullptr,            ContactField::Edit::Kept,        ContactField::Form::None,      0},
    {"eqsl_qsl_rcvd",    &Contact::eqsl_qsl_rcvd,    nullptr,            ContactField::Edit::Kept,        ContactField::Form::None,      0},
    {"eqsl_qslrdate",    &Contact::eqsl_qslrdate,    nullptr,            ContactField::Edit::Kept,        ContactField::Form::None,      0},
    {"qsl_sent",         &Contact::qsl_sent,         nullptr,            ContactField::Edit::Written,     ContactField::Form::None,      0},
    {"qsl_rcvd",         &Contact::qsl_rcvd,         nullptr,            ContactField::Edit::Written,     ContactField::Form::None,      0},
    {"qrzcom_qso_upload_status", &Contact::qrzcom_qso_upload_status, nullptr, ContactField::Edit::Kept,   ContactField::Form::None,      0},
    {"qrzcom_qso_upload_date",   &Contact::qrzcom_qso_upload_date,   nullptr, ContactField::Edit::Kept,   ContactField::Form::None,      0},
    {"qrzcom_logid",     &Contact::qrzcom_logid,     nullptr,            ContactField::Edit::Kept,        ContactField::Form::None,      0},
};
inline constexpr size_t kContactFieldCount = std::size(kContactFields);

// The log list's one column that is no stored field: the confirmations a contact has ("LoTW",
// "eQSL", "Card", joined by ", "; the store makes it from the three received columns).
inline constexpr const char* kListedConfirmations = "qsl";
inline constexpr size_t kListedConfirmationsPlace = 14;

// The log list's columns: "id", then the listed fields by their place (the list shows the first
// 14 after id; the search also reads fips and notes).
inline constexpr size_t kListingColumnCount = 17;
constexpr std::array<const char*, kListingColumnCount> listing_column_names() {
    std::array<const char*, kListingColumnCount> out{};
    out[0] = "id";
    out[kListedConfirmationsPlace] = kListedConfirmations;
    for (const ContactField& f : kContactFields)
        if (f.listed > 0) out[static_cast<size_t>(f.listed)] = f.column;
    return out;
}

// Every place of the list filled by exactly one field.
constexpr bool listing_columns_complete() {
    size_t listed = 0;
    for (const ContactField& f : kContactFields) {
        if (f.listed == static_cast<int>(kListedConfirmationsPlace)) return false;
        listed += f.listed > 0 ? 1 : 0;
    }
    for (const char* name : listing_column_names())
        if (name == nullptr) return false;
    return listed + 2 == kListingColumnCount;
}
static_assert(listing_columns_complete(), "each list column after id is one field's place");
