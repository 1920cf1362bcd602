// The log's contacts (table qsos): saving, editing and deleting them, the log list's readings,
// the worked-before and activation questions, the DXCC entities and awards, and the notice of
// rows written. UI thread only, over the log's connection; every value is bound.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/contact.h"
#include "domain/contact_fields.h"
#include "domain/entity_records.h"
#include "domain/pota_contact.h"
#include "store/connection.h"
#include "store/entity_facts.h"
#include "store/row.h"

struct sqlite3;

// The log list's view of every contact in one buffer: no per-row allocation, so a large log
// lists quickly. `order` puts the rows in list order (domain/list_order.h), as rows() gives them.
struct LogListing {
    // id, the 13 list columns, then fips and notes (searched): made from the field table.
    static constexpr size_t kColumns = kListingColumnCount;
    static constexpr std::array<const char*, kColumns> kColumnNames = listing_column_names();
    std::string data;
    std::vector<uint32_t> bounds;  // kColumns + 1 offsets into data per row
    std::vector<uint32_t> order;   // row numbers in list order
    size_t size() const { return order.size(); }
    // Column c of the i-th row in list order.
    std::string_view cell(size_t i, size_t c) const {
        size_t base = static_cast<size_t>(order[i]) * (kColumns + 1);
        return std::string_view(data).substr(bounds[base + c], bounds[base + c + 1] - bounds[base + c]);
    }
};

class ContactStore {
public:
    explicit ContactStore(LogConnection& connection);
    ContactStore(const ContactStore&) = delete;
    ContactStore& operator=(const ContactStore&) = delete;

    void add(const Contact& c);
    long long last_insert_id() const;
    // Stores c and returns its id, unless another connection or program holds the log: then
    // nothing is written and nullopt comes back at once, without the lock wait (the form waits on
    // a worker instead, store/form_write.h). Other failures throw StoreError.
    std::optional<long long> add_unless_locked(const Contact& c);
    void remove(long long qso_id);  // `delete` is a keyword; a missing id is no error
    // The same without the lock wait (store/form_write.cpp): nullopt (nothing written) while
    // another connection or program holds the log; else what update() returns.
    std::optional<bool> update_unless_locked(long long qso_id, const Contact& c);
    // Deletes these contacts in one transaction; false (nothing deleted) while another
    // connection or program holds the log. Missing ids are no error.
    bool remove_unless_locked(const std::vector<long long>& ids);
    // contact(qso_id) into `out` without the lock wait; false (out untouched) while another
    // program holds the log.
    bool contact_unless_locked(long long qso_id, std::optional<Contact>& out);
    std::vector<Row> rows();        // in list order (domain/list_order.h), every column
    LogListing log_listing();       // the same order, only the log list's columns
    std::optional<Row> get_qso(long long qso_id);
    // The stored values of one contact (every field of domain/contact_fields.h); nothing when
    // no contact has that id.
    std::optional<Contact> contact(long long qso_id);
    CallsignHistory callsign_history(const std::string& callsign);

    // The park-activation columns of the contacts whose stored qso_utc text sorts in
    // [from_utc, before_utc): "2026-03-14" and "2026-03-15" give that UTC day. Oldest first,
    // ties by lower id.
    std::vector<PotaContact> pota_contacts_between(const std::string& from_utc, const std::string& before_utc);
    // Writes the form's values of c into the row `qso_id` (band and the 16 form values); the
    // stored lookup_source, created_at and adif_extra stay, and so does the stored entity unless
    // c carries one. False when no contact has that id (nothing written). Throws StoreError.
    bool update(long long qso_id, const Contact& c);
    // The listing of one contact (empty when it does not exist), columns as log_listing().
    LogListing log_listing_of(long long qso_id);
    // The first n contacts of the list order, in that order.
    LogListing log_listing_first(size_t n);
    // Appends the contacts with ids above after_id, by id, with `order` their row numbers in
    // reading order, until `until` has passed (at least one is read): a slice of a full read that
    // holds the caller for about the same time on any machine. Returns the last id read, -1 when
    // none was left; `done` tells whether the log's last contact was read.
    long long log_listing_part(LogListing& into, long long after_id, std::chrono::steady_clock::time_point until,
                               bool& done);
    // The same without waiting on a lock (the meeting is marked, so a writer on a worker lets
    // the window in before its next transaction): nullopt, with nothing appended, while another
    // connection or program holds the log.
    std::optional<long long> log_listing_part_unless_locked(LogListing& into, long long after_id,
                                                            std::chrono::steady_clock::time_point until, bool& done);
    long long contact_count();

    // Stores the contacts in one transaction (all or none), as add() stores each.
    std::vector<long long> add_contacts(const std::vector<Contact>& contacts);  // their ids, in order
    // Calls fn(callsign, band, mode, qso_utc) for each logged contact with this callsign (letter
    // case aside; null reads as ""): what the "same contact" rule is asked about.
    void each_logged_key(const std::string& callsign,
                         const std::function<void(std::string_view, std::string_view, std::string_view,
                                                  std::string_view)>& fn);
    // The same waiting at most `wait` on another connection's lock; false when it was still
    // held (fn was called for none of the contacts then).
    bool each_logged_key_within(std::chrono::milliseconds wait, const std::string& callsign,
                                const std::function<void(std::string_view, std::string_view, std::string_view,
                                                         std::string_view)>& fn);

    // DXCC entities of the contacts (store/entity_queries.cpp).
    // Gives each contact without an entity (dxcc NULL and entity empty) the one `fill` sets on a
    // Contact holding only its callsign; one transaction. Returns the number of contacts filled.
    long long fill_missing_entities(const std::function<void(Contact&)>& fill);
    // Contacts with an entity: by DXCC number when it is not 0, else by entity name.
    EntityWorked entity_worked(int dxcc, const std::string& entity);
    UsAreasWorked us_areas_worked();
    AwardLog award_log();  // every contact, in id order
    // The award fields of the contacts of these ids (ascending), in id order; ids not in the log
    // are left out.
    AwardLog award_log_of(const std::vector<long long>& ids);
    // The contacts of these ids, in the order given; ids not in the log are left out.
    std::vector<ContactBrief> contact_briefs(const std::vector<long long>& ids);
    // What the worked-before note counts: every contact in id order, or those of `ids` still
    // stored (store/entity_queries.cpp).
    std::vector<EntityFact> entity_facts();
    std::vector<EntityFact> entity_facts_of(const std::vector<long long>& ids);

    // Rows of qsos changed through this connection (store/row_changes.cpp). Each listener is told
    // the SQLite operation (SQLITE_INSERT, SQLITE_UPDATE, SQLITE_DELETE) and the row's id as each
    // row is written, even in a transaction later rolled back; writes by other connections are
    // not told (data_version() sees them). A listener must not use the database. Returns the
    // token remove_row_listener() takes.
    size_t on_row_change(std::function<void(int op, long long rowid)> listener);
    void remove_row_listener(size_t token);
    // Changes whenever another connection (the import's, another program's) committed a write.
    uint64_t data_version();

private:
    static void row_changed(void* self, int op, const char* db, const char* table, long long rowid);
    sqlite3* conn_;
    std::map<size_t, std::function<void(int, long long)>> row_listeners_;
    size_t next_row_listener_ = 0;
};
