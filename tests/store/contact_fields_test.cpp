// The contact's field table against the schema of a real log file: every column of qsos but the
// store's own is one field, and saving, editing, the import writer and the listing each write or
// read each field once, into its own column.
#include <gtest/gtest.h>

#include <set>

#include "domain/contact_fields.h"
#include "store/contact_import.h"
#include "store/database.h"
#include "support/temp_dir.h"

namespace {

// A contact whose every field holds a value of its own ("callsign:1", ..., numbers 101, 102 ...).
Contact distinct_contact(int salt) {
    Contact c;
    int n = 0;
    for (const ContactField& f : kContactFields) {
        ++n;
        if (f.text)
            c.*f.text = std::string(f.column) + ":" + std::to_string(salt);
        else
            c.*f.number = salt * 100 + n;
    }
    return c;
}

std::string stored(const ContactField& f, const Contact& c) {
    return f.text ? c.*f.text : std::to_string(c.*f.number);
}

std::vector<std::string> table_columns(Database& db) {
    std::vector<std::string> out;
    for (const Row& r : db.rows()) return r.columns();
    return out;
}

}  // namespace

TEST(ContactFields, AreTheColumnsOfTheSchemaEachOnce) {
    TempDir dir;
    Database db((dir / "logbook.db").string());
    db.add(distinct_contact(1));
    std::vector<std::string> expected = {"id"};
    std::set<std::string> columns;
    for (const ContactField& f : kContactFields) {
        if (f.text == nullptr && f.number == nullptr) ADD_FAILURE() << f.column << " has no member";
        if (f.text != nullptr && f.number != nullptr) ADD_FAILURE() << f.column << " has two members";
        EXPECT_TRUE(columns.insert(f.column).second) << f.column;
        expected.push_back(f.column);
        if (std::string(f.column) == "lookup_source") expected.push_back("created_at");  // the store's own
    }
    EXPECT_EQ(table_columns(db), expected);
}

TEST(ContactFields, SaveImportEditAndListingEachWriteOrReadEveryFieldOnce) {
    TempDir dir;
    const std::string path = (dir / "logbook.db").string();
    Database db(path);
    const Contact saved = distinct_contact(1);
    db.add(saved);
    const long long id = db.last_insert_id();
    {
        ContactImportWriter writer(path);
        writer.begin();
        writer.add(distinct_contact(2));
        writer.commit();
    }
    const long long imported = id + 1;
    ASSERT_EQ(db.contact_count(), 2);

    // Saved and imported: each column holds its own field's value; the Contact read back is the one saved.
    for (const auto& [qso, c] : {std::pair{id, saved}, std::pair{imported, distinct_contact(2)}}) {
        const std::optional<Row> row = db.get_qso(qso);
        ASSERT_TRUE(row);
        const std::optional<Contact> back = db.contact(qso);
        ASSERT_TRUE(back);
        for (const ContactField& f : kContactFields) {
            EXPECT_EQ(row->str(f.column), stored(f, c)) << f.column;
            EXPECT_EQ(stored(f, *back), stored(f, c)) << f.column;
        }
    }

    // The listing: id, then each listed field in its place.
    const LogListing one = db.log_listing_of(id);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one.cell(0, 0), std::to_string(id));
    for (const ContactField& f : kContactFields) {
        if (f.listed > 0) {
            EXPECT_STREQ(LogListing::kColumnNames[static_cast<size_t>(f.listed)], f.column);
            EXPECT_EQ(one.cell(0, static_cast<size_t>(f.listed)), stored(f, saved)) << f.column;
        }
    }

    // An edit writes what its rule says and keeps the rest; without an entity the entity stays.
    struct Case {
        const char* what;
        Contact edit;
    };
    Contact with_entity = distinct_contact(3);
    Contact without_entity = distinct_contact(4);
    without_entity.dxcc = 0;
    without_entity.entity.clear();
    for (const Case& k : {Case{"with an entity", with_entity}, Case{"without an entity", without_entity}}) {
        SCOPED_TRACE(k.what);
        const std::optional<Contact> before = db.contact(id);
        ASSERT_TRUE(db.update(id, k.edit));
        const std::optional<Contact> after = db.contact(id);
        for (const ContactField& f : kContactFields) {
            const bool written = f.edit == ContactField::Edit::Written ||
                                 (f.edit == ContactField::Edit::WithEntity && has_entity(k.edit));
            EXPECT_EQ(stored(f, *after), stored(f, written ? k.edit : *before)) << f.column;
        }
    }
    EXPECT_FALSE(db.update(imported + 1, with_entity));
}

TEST(ContactFields, UnknownEntityStoresNullNumbers) {
    TempDir dir;
    Database db((dir / "logbook.db").string());
    Contact c = distinct_contact(1);
    c.dxcc = 0;
    c.entity.clear();
    db.add(c);
    const std::optional<Row> row = db.get_qso(db.last_insert_id());
    for (const ContactField& f : kContactFields) {
        if (f.number) {
            EXPECT_TRUE(row->is_null(f.column)) << f.column;
        }
    }
}
