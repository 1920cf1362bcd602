// The contact's columns in SQL, made once from the field table (domain/contact_fields.h), and
// the binding and reading of a Contact's values by the same table. store/ only; the statements
// are those of ContactStore and of the import's own connection (ContactImportWriter).
#pragma once

#include <string>

#include "domain/contact_fields.h"

struct sqlite3;
struct sqlite3_stmt;

namespace contact_columns {

// INSERT INTO qsos (every field, in table order) VALUES (?, ...).
const std::string& insert_sql();
// UPDATE qsos SET each field an edit writes (with the entity's when with_entity) WHERE id=?.
const std::string& update_sql(bool with_entity);
// SELECT id and the log list's columns (LogListing::kColumnNames) FROM qsos.
const std::string& listing_select();
// SELECT every field, in table order, FROM qsos.
const std::string& contact_select();

// Binds every field of c to parameters 1.. of insert_sql(); texts are bound without a copy, so c
// must outlive the step. Throws StoreError.
void bind_insert(sqlite3* db, sqlite3_stmt* st, const Contact& c);
// Binds the fields of update_sql(has_entity(c)) from parameter 1 and returns the parameter of
// the id. Same lifetime rule.
int bind_update(sqlite3* db, sqlite3_stmt* st, const Contact& c);
// The contact of the current row of a statement whose columns from `first` on are those of
// contact_select() (NULL reads as "" or 0).
Contact read(sqlite3_stmt* st, int first);

}  // namespace contact_columns
