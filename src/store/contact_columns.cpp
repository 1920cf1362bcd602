/*
 * Builds the INSERT, UPDATE and SELECT texts for qsos by looping over kContactFields, and binds or
 * reads a Contact's values by looping over the same table. Only that shared order ties a ? or a
 * result column to its field, so a text and its binder must stay in step. The texts are
 * function-local statics, built on first use and handed out by reference.
 */
#include "store/contact_columns.h"

#include <sqlite3.h>

#include <string_view>

#include "store/statement.h"

namespace contact_columns {
namespace {

using Edit = ContactField::Edit;

// Shared by make_update and bind_update: a field skipped in the text but not in the binding would
// shift the values after it into the wrong columns.
bool edited(const ContactField& f, bool with_entity) {
    return f.edit == Edit::Written || (with_entity && f.edit == Edit::WithEntity);
}

std::string make_update(bool with_entity) {
    std::string sql = "UPDATE qsos SET ";
    bool first = true;
    for (const ContactField& f : kContactFields) {
        if (!edited(f, with_entity)) continue;
        if (!first) sql += ", ";
        first = false;
        sql += f.column;
        sql += "=?";
    }
    return sql + " WHERE id=?";
}

void check(sqlite3* db, int rc) {
    if (rc != SQLITE_OK) throw_store_error(db, rc, "bind");
}

// When the contact has no entity, number fields are stored as NULL, not 0. Texts are bound as they
// are, empty ones included.
void bind_field(sqlite3* db, sqlite3_stmt* st, int i, const ContactField& f, const Contact& c, bool known) {
    if (f.text) {
        const std::string& v = c.*f.text;
        check(db, sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC));
    } else {
        check(db, known ? sqlite3_bind_int64(st, i, c.*f.number) : sqlite3_bind_null(st, i));
    }
}

}  // namespace

const std::string& insert_sql() {
    static const std::string sql = [] {
        std::string cols, marks;
        for (const ContactField& f : kContactFields) {
            if (!cols.empty()) {
                cols += ", ";
                marks += ",";
            }
            cols += f.column;
            marks += "?";
        }
        return "INSERT INTO qsos (" + cols + ") VALUES (" + marks + ")";
    }();
    return sql;
}

const std::string& update_sql(bool with_entity) {
    static const std::string with = make_update(true), without = make_update(false);
    return with_entity ? with : without;
}

// The list's "QSL" cell: the confirmations received, as the awards count them ('Y'), in the
// order LoTW, eQSL, Card, joined by ", ". One CASE on three bits gives constant texts, without
// building a string per row.
constexpr const char* kConfirmationsCell =
    "CASE (lotw_qsl_rcvd IS 'Y') + 2 * (eqsl_qsl_rcvd IS 'Y') + 4 * (qsl_rcvd IS 'Y')"
    " WHEN 0 THEN '' WHEN 1 THEN 'LoTW' WHEN 2 THEN 'eQSL' WHEN 3 THEN 'LoTW, eQSL' WHEN 4 THEN 'Card'"
    " WHEN 5 THEN 'LoTW, Card' WHEN 6 THEN 'eQSL, Card' ELSE 'LoTW, eQSL, Card' END";

const std::string& listing_select() {
    static const std::string sql = [] {
        std::string s = "SELECT ";
        bool first = true;
        for (const char* name : listing_column_names()) {
            if (!first) s += ", ";
            first = false;
            // The CASE needs IS, which gives 0 for a NULL flag; with = the sum would be NULL and
            // fall to ELSE, showing all three names. LoTW and Card give 1 + 4 = 5, so 'LoTW,
            // Card'.
            s += std::string_view(name) == kListedConfirmations ? kConfirmationsCell : name;
        }
        return s + " FROM qsos";
    }();
    return sql;
}

const std::string& contact_select() {
    static const std::string sql = [] {
        std::string s = "SELECT ";
        bool first = true;
        for (const ContactField& f : kContactFields) {
            if (!first) s += ", ";
            first = false;
            s += f.column;
        }
        return s + " FROM qsos";
    }();
    return sql;
}

void bind_insert(sqlite3* db, sqlite3_stmt* st, const Contact& c) {
    const bool known = has_entity(c);
    int i = 1;
    for (const ContactField& f : kContactFields) bind_field(db, st, i++, f, c, known);
}

int bind_update(sqlite3* db, sqlite3_stmt* st, const Contact& c) {
    const bool known = has_entity(c);
    int i = 1;
    for (const ContactField& f : kContactFields)
        if (edited(f, known)) bind_field(db, st, i++, f, c, known);
    // i is now one past the last field: after 5 bound fields it is 6, the ? of WHERE id=?.
    return i;
}

Contact read(sqlite3_stmt* st, int first) {
    Contact c;
    int i = first;
    for (const ContactField& f : kContactFields) {
        if (f.text)
            c.*f.text = std::string(column_view(st, i));
        else
            c.*f.number = static_cast<int>(sqlite3_column_int64(st, i));
        ++i;
    }
    return c;
}

}  // namespace contact_columns
