// The in-memory tally of the worked-before note. See worked_entities.h.
#include "dxcc/worked_entities.h"

#include <algorithm>

#include "platform/text.h"

namespace dxcc {

namespace {

// Ids up to this far past the dense table's end join it; others are kept by a map.
constexpr long long kDenseSlack = 1 << 20;

}  // namespace

// Names are only appended, so an index held in a Counted record or a count vector stays valid
// until clear() replaces the whole tally.
uint32_t EntityTally::Pool::intern(std::string_view s) {
    auto it = index.find(std::string(s));
    if (it != index.end()) return it->second;
    const auto i = static_cast<uint32_t>(names.size());
    names.emplace_back(s);
    index.emplace(names.back(), i);
    return i;
}

// Pools, counts and records refer to each other by index, so they have to be emptied together.
void EntityTally::clear() { *this = EntityTally(); }

// Finds the record of an id, in the dense vector or in far_. With make false it gives null for an
// id not counted. The pointer is good only until the next call with make true, which may resize
// the vector.
EntityTally::Counted* EntityTally::slot(long long id, bool make) {
    const bool dense = id >= 0 && static_cast<unsigned long long>(id) < by_id_.size();
    if (!make) {
        // An absent dense entry does not settle it: the id may have gone into far_ before the
        // vector grew past it, so the map is searched too.
        if (dense && by_id_[static_cast<size_t>(id)].present) return &by_id_[static_cast<size_t>(id)];
        auto it = far_.find(id);
        return it == far_.end() ? nullptr : &it->second;
    }
    if (dense) return &by_id_[static_cast<size_t>(id)];
    // With an empty vector, id 1048575 still joins it and id 1048576 goes to far_. One huge or
    // negative id therefore cannot make the vector enormous.
    if (id >= 0 && id < static_cast<long long>(by_id_.size()) + kDenseSlack) {
        const auto i = static_cast<size_t>(id);
        // Growing by half keeps rising ids from resizing on each add: at size 1000, id 1000 gives
        // max(1001, 1500) = 1500. The extra entries start as not present.
        by_id_.resize(std::max(i + 1, by_id_.size() * 3 / 2));
        return &by_id_[i];
    }
    return &far_[id];
}

// A band is erased when its count reaches zero, because history() reports each band in the map
// without looking at the count.
void EntityTally::bump(Counts& counts, uint32_t band, int sign) {
    counts.contacts += sign;
    if (band == kNone) return;
    auto& n = counts.bands[band];
    n += sign;
    if (n == 0) counts.bands.erase(band);
}

// Adds (+1) or takes back (-1) one contact in all its counters, so removal must pass the same
// record that was added. The number and the name are counted separately, as history() may ask by
// either.
void EntityTally::apply(const Counted& c, int sign) {
    if (c.dxcc != 0) {
        Counts& counts = by_dxcc_[c.dxcc];
        bump(counts, c.band, sign);
        if (counts.contacts == 0) by_dxcc_.erase(c.dxcc);
    }
    if (c.entity != kNone) {
        Counts& counts = by_entity_[c.entity];
        bump(counts, c.band, sign);
        if (counts.contacts == 0) by_entity_.erase(c.entity);
    }
    if (c.state != kNone) state_counts_[c.state] += sign;
    if (c.fips != kNone) county_counts_[c.fips] += sign;
}

void EntityTally::add(const EntityFact& fact) {
    // Taking out the old record first keeps an edited contact from being counted twice, and from
    // lingering under its former band or entity.
    remove(fact.id);
    Counted c;
    c.present = true;
    c.dxcc = fact.dxcc;
    if (!fact.entity.empty()) c.entity = entities_.intern(fact.entity);
    if (!fact.band.empty()) c.band = bands_.intern(fact.band);
    const std::string state = text::upper_ascii(text::trim_ascii(fact.state));
    if (!state.empty()) {
        c.state = states_.intern(state);
        // apply() indexes this vector without a check, so it must reach the new index beforehand.
        if (state_counts_.size() <= c.state) state_counts_.resize(c.state + 1);
    }
    const std::string fips = text::upper_ascii(text::trim_ascii(fact.fips));
    // Only five-character codes are counted as counties; others leave fips at kNone.
    if (fips.size() == 5) {
        c.fips = counties_.intern(fips);
        if (county_counts_.size() <= c.fips) county_counts_.resize(c.fips + 1);
    }
    apply(c, +1);
    *slot(fact.id, true) = c;
    ++count_;
}

void EntityTally::remove(long long id) {
    Counted* c = slot(id, false);
    if (!c || !c->present) return;
    apply(*c, -1);
    // The address is compared as well as the range, because an id inside the range may still have
    // its record in far_, which then has to be erased.
    const bool dense = id >= 0 && static_cast<unsigned long long>(id) < by_id_.size() && c == &by_id_[static_cast<size_t>(id)];
    *c = Counted();
    if (!dense) far_.erase(id);
    --count_;
}

EntityHistory EntityTally::history(int dxcc, const std::string& entity, bool us_areas) const {
    EntityHistory out;
    const Counts* counts = nullptr;
    if (dxcc != 0) {
        auto it = by_dxcc_.find(dxcc);
        // An unknown number or name leaves counts null, and the result has zero contacts and no
        // bands. The name is used only when dxcc is 0.
        if (it != by_dxcc_.end()) counts = &it->second;
    } else if (!entity.empty()) {
        auto e = entities_.index.find(entity);
        if (e != entities_.index.end()) {
            auto it = by_entity_.find(e->second);
            if (it != by_entity_.end()) counts = &it->second;
        }
    }
    if (counts) {
        out.contacts = counts->contacts;
        for (const auto& [band, n] : counts->bands) out.bands.insert(bands_.names[band]);
    }
    if (us_areas) {
        // Counts that fell back to zero stay in the vector, so only positive ones are listed.
        for (size_t i = 0; i < state_counts_.size(); ++i)
            if (state_counts_[i] > 0) out.states.insert(states_.names[i]);
        for (size_t i = 0; i < county_counts_.size(); ++i)
            if (county_counts_[i] > 0) out.counties.insert(counties_.names[i]);
    }
    return out;
}

WorkedEntities::WorkedEntities(ContactStore& db) : db_(db) {
    // The listener only notes the row id; the store is read at the next history(). Nothing is
    // noted before the first whole read, which will see those rows anyway.
    listener_ = db_.on_row_change([this](int, long long rowid) {
        if (!read_ || overflow_) return;
        dirty_.push_back(rowid);
        // Past the limit the list is dropped and its memory released; overflow_ then forces a
        // whole read.
        if (dirty_.size() > kMaxDirty) {
            overflow_ = true;
            dirty_.clear();
            dirty_.shrink_to_fit();
        }
    });
}

// The listener captures this, so it must be gone before the object is.
WorkedEntities::~WorkedEntities() { db_.remove_row_listener(listener_); }

void WorkedEntities::bring_up_to_date() {
    // Another connection's writes are not told row by row: only a whole read sees them.
    if (!read_ || overflow_ || db_.data_version() != read_version_) {
        read_ = false;  // until the read below succeeds
        // The version is taken before the read, so a foreign write that lands in between shows as
        // a difference next time and causes another read.
        read_version_ = db_.data_version();
        dirty_.clear();
        overflow_ = false;
        tally_.clear();
        for (const EntityFact& f : db_.entity_facts()) tally_.add(f);
        read_ = true;
        return;
    }
    if (dirty_.empty()) return;
    // A row written several times appears several times; sorting lets unique drop the repeats, so
    // each is fetched once.
    std::sort(dirty_.begin(), dirty_.end());
    dirty_.erase(std::unique(dirty_.begin(), dirty_.end()), dirty_.end());
    // The facts are fetched before the tally is touched, so if the fetch throws, the tally and
    // dirty_ are left as they were for another try.
    const std::vector<EntityFact> now = db_.entity_facts_of(dirty_);
    // All changed rows are removed first. A deleted row has no fact in now, so it stays out.
    for (long long id : dirty_) tally_.remove(id);
    for (const EntityFact& f : now) tally_.add(f);
    dirty_.clear();
}

EntityHistory WorkedEntities::history(int dxcc, const std::string& entity, bool us_areas) {
    bring_up_to_date();
    return tally_.history(dxcc, entity, us_areas);
}

}  // namespace dxcc
