// What the log holds of each DXCC entity and the US areas, kept in memory for the worked-before
// note: one narrow read of the log, then patched with the rows this connection writes, so a
// focus-out of the callsign on a 200,000-contact log asks the store for nothing but its changes.
// UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dxcc/new_one.h"
#include "store/contact_store.h"

namespace dxcc {

// The counts themselves, from facts added and removed one contact at a time. Pure; the same
// answers as the store's entity_worked() and us_areas_worked() over the same contacts.
class EntityTally {
public:
    void clear();
    void add(const EntityFact& fact);  // a contact already counted is replaced
    void remove(long long id);         // nothing when not counted
    // The history of the entity by DXCC number, or by name when the number is 0; the worked US
    // states and counties of the whole log when `us_areas`.
    EntityHistory history(int dxcc, const std::string& entity, bool us_areas) const;
    size_t contacts() const { return count_; }

private:
    // Texts stored once, counted by their index.
    struct Pool {
        std::vector<std::string> names;
        std::unordered_map<std::string, uint32_t> index;
        uint32_t intern(std::string_view s);
    };
    struct Counts {
        long long contacts = 0;
        std::map<uint32_t, long long> bands;  // band index -> contacts
    };
    static constexpr uint32_t kNone = UINT32_MAX;
    struct Counted {
        bool present = false;
        int dxcc = 0;
        uint32_t entity = kNone, band = kNone, state = kNone, fips = kNone;
    };
    Counted* slot(long long id, bool make);
    void apply(const Counted& c, int sign);
    static void bump(Counts& counts, uint32_t band, int sign);

    Pool entities_, bands_, states_, counties_;
    std::unordered_map<int, Counts> by_dxcc_;
    std::unordered_map<uint32_t, Counts> by_entity_;
    std::vector<long long> state_counts_, county_counts_;  // by pool index
    std::vector<Counted> by_id_;                   // dense ids
    std::unordered_map<long long, Counted> far_;  // ids far beyond the dense range
    size_t count_ = 0;
};

// The tally of the store's log, brought up to date before each answer: the rows written through
// this connection since are read again; a write by another connection reads the log whole.
class WorkedEntities {
public:
    explicit WorkedEntities(ContactStore& db);
    ~WorkedEntities();
    WorkedEntities(const WorkedEntities&) = delete;
    WorkedEntities& operator=(const WorkedEntities&) = delete;

    EntityHistory history(int dxcc, const std::string& entity, bool us_areas);

private:
    void bring_up_to_date();

    static constexpr size_t kMaxDirty = 20000;  // more changed rows than this: read it all again
    ContactStore& db_;
    EntityTally tally_;
    bool read_ = false;
    bool overflow_ = false;
    uint64_t read_version_ = 0;
    std::vector<long long> dirty_;
    size_t listener_ = 0;
};

}  // namespace dxcc
