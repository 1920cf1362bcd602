// The store's typed answers about DXCC entities and awards: what the log holds of one entity, the
// US areas worked, and the fields of each contact the award counts read. Plain data, any thread.
// They live below the store so the store and the dxcc feature share them without a circle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Contacts with one entity and the bands they were on ("20m"; distinct, sorted).
struct EntityWorked {
    long long contacts = 0;
    std::vector<std::string> bands;
};

// The US states (upper-case, trimmed) and county FIPS codes (5 characters) of the whole log,
// distinct and sorted.
struct UsAreasWorked {
    std::vector<std::string> states, counties;
};

// The award fields of one contact as stored (dxcc 0 when unknown); the award counts read these.
struct AwardFields {
    std::string band, state, fips, grid, my_pota_ref, their_pota_ref;
    int dxcc = 0;
    bool confirmed = false;  // by LoTW or a paper card (eQSL does not count for the awards)
};

// The award fields of one contact as views into an AwardLog (valid while the log lives).
struct AwardFieldsView {
    std::string_view band, state, fips, grid, my_pota_ref, their_pota_ref;
    int dxcc = 0;
    bool confirmed = false;
};

// The award fields of every contact with its id, in the order read: all texts in one buffer
// and one small fixed entry per contact, so a 200,000-contact log is a few allocations.
class AwardLog {
public:
    static constexpr size_t kFields = 6;  // band, state, fips, grid, my_pota_ref, their_pota_ref

    void reserve(size_t contacts, size_t text_bytes) {
        entries_.reserve(contacts);
        text_.reserve(text_bytes);
    }
    // Appends one contact; the fields in the order of kFields.
    void add(long long id, const std::string_view (&fields)[kFields], int dxcc, bool confirmed = false) {
        size_t bytes = 0;
        for (std::string_view f : fields) bytes += f.size();
        if (text_.size() + bytes > UINT32_MAX) throw std::length_error("award fields over 4 GB");
        Entry& e = entries_.emplace_back();
        e.id = id;
        e.dxcc = dxcc;
        e.confirmed = confirmed;
        e.start = static_cast<uint32_t>(text_.size());
        for (size_t i = 0; i < kFields; ++i) {
            text_.append(fields[i]);
            e.end[i] = static_cast<uint32_t>(text_.size());
        }
    }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    long long id(size_t i) const { return entries_[i].id; }
    AwardFieldsView operator[](size_t i) const {
        const Entry& e = entries_[i];
        const std::string_view t(text_);
        auto field = [&](size_t k) {
            const size_t from = k == 0 ? e.start : e.end[k - 1];
            return t.substr(from, e.end[k] - from);
        };
        return {field(0), field(1), field(2), field(3), field(4), field(5), e.dxcc, e.confirmed};
    }

    // Brings the log up to date after the contacts of `ids` (ascending, distinct) changed:
    // their entries go, and those of `fresh` (the ones of them still in the log, ascending ids)
    // take their place, so the log stays in id order exactly as a whole new read gives it.
    // Texts of entries gone stay in the buffer until they are half of it.
    void patch(const std::vector<long long>& ids, const AwardLog& fresh) {
        std::vector<Entry> merged;
        merged.reserve(entries_.size() + fresh.entries_.size());
        size_t k = 0, f = 0;
        auto take_fresh_below = [&](long long bound, bool all) {
            for (; f < fresh.entries_.size() && (all || fresh.entries_[f].id < bound); ++f) {
                const Entry& src = fresh.entries_[f];
                const uint32_t from = src.start, to = src.end[kFields - 1];
                if (text_.size() + (to - from) > UINT32_MAX) throw std::length_error("award fields over 4 GB");
                Entry e = src;
                e.start = static_cast<uint32_t>(text_.size());
                for (size_t i = 0; i < kFields; ++i) e.end[i] = e.start + (src.end[i] - from);
                text_.append(fresh.text_, from, to - from);
                merged.push_back(e);
            }
        };
        for (const Entry& e : entries_) {
            while (k < ids.size() && ids[k] < e.id) ++k;
            take_fresh_below(e.id, false);
            if (k < ids.size() && ids[k] == e.id) {
                dead_bytes_ += e.end[kFields - 1] - e.start;
                continue;
            }
            merged.push_back(e);
        }
        take_fresh_below(0, true);
        entries_ = std::move(merged);
        if (dead_bytes_ > text_.size() / 2) _compact();
    }

private:
    struct Entry {
        long long id = 0;
        uint32_t start = 0;  // offsets into text_
        uint32_t end[kFields] = {};
        int dxcc = 0;
        bool confirmed = false;
    };
    void _compact() {
        std::string text;
        text.reserve(text_.size() - dead_bytes_);
        for (Entry& e : entries_) {
            const uint32_t from = e.start, start = static_cast<uint32_t>(text.size());
            text.append(text_, from, e.end[kFields - 1] - from);
            e.start = start;
            for (uint32_t& end : e.end) end = start + (end - from);
        }
        text_ = std::move(text);
        dead_bytes_ = 0;
    }
    std::string text_;
    std::vector<Entry> entries_;
    size_t dead_bytes_ = 0;  // texts of entries patched away
};

// What a list of contacts shows of each one.
struct ContactBrief {
    long long id = 0;
    std::string qso_utc, callsign, band, mode, county, entity;
};
