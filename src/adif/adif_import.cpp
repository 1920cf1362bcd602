/*
 * Maps one parsed ADIF record to a contact, and finds contacts that are already known. map_record
 * sorts the fields into slots, checks and converts them in turn, and returns at the first fault
 * with a problem line instead of a contact; fields it did not use are tagged again into
 * adif_extra, which the export appends. DuplicateIndex works apart from that: it groups contacts
 * by call, band and mode in a hash table and keeps the times of each group, so that add_if_new can
 * ask seen for a contact close in time before it adds one.
 */
#include "adif/adif_import.h"

#include <algorithm>
#include <array>

#include "adif/adif.h"
#include "contacts/band.h"
#include "contacts/contact_form.h"
#include "contacts/qso_checks.h"
#include "contacts/same_contact.h"
#include "domain/pota.h"
#include "platform/text.h"

namespace adif {

namespace {

// The record fields the mapping reads; every other field is kept as extra.
enum Slot : int {
    kQsoDate, kTimeOn, kCall, kFreq, kBand, kMode, kSubmode, kRstSent, kRstRcvd, kGrid, kState,
    kCnty, kCountry, kComment, kNotes, kMyPotaRef, kMySig, kMySigInfo, kPotaRef, kSig, kSigInfo,
    kLotwSent, kLotwSentDate, kLotwRcvd, kLotwRcvdDate, kEqslSent, kEqslSentDate, kEqslRcvd, kEqslRcvdDate,
    kCardSent, kCardRcvd, kQrzStatus, kQrzDate,
    // The slots index the arrays in map_record and kSlots sizes them, so a new slot goes before
    // kSlots and needs its own line in kSlotNames. A missing line would leave an entry with an
    // empty name that points to slot 0, kQsoDate.
    kSlots, kNone = -1
};

constexpr std::array<std::pair<std::string_view, Slot>, kSlots> kSlotNames = {{
    {"QSO_DATE", kQsoDate}, {"TIME_ON", kTimeOn}, {"CALL", kCall}, {"FREQ", kFreq}, {"BAND", kBand},
    {"MODE", kMode}, {"SUBMODE", kSubmode}, {"RST_SENT", kRstSent}, {"RST_RCVD", kRstRcvd},
    {"GRIDSQUARE", kGrid}, {"STATE", kState}, {"CNTY", kCnty}, {"COUNTRY", kCountry},
    {"COMMENT", kComment}, {"NOTES", kNotes}, {"MY_POTA_REF", kMyPotaRef}, {"MY_SIG", kMySig},
    {"MY_SIG_INFO", kMySigInfo}, {"POTA_REF", kPotaRef}, {"SIG", kSig}, {"SIG_INFO", kSigInfo},
    {"LOTW_QSL_SENT", kLotwSent}, {"LOTW_QSLSDATE", kLotwSentDate}, {"LOTW_QSL_RCVD", kLotwRcvd},
    {"LOTW_QSLRDATE", kLotwRcvdDate}, {"EQSL_QSL_SENT", kEqslSent}, {"EQSL_QSLSDATE", kEqslSentDate},
    {"EQSL_QSL_RCVD", kEqslRcvd}, {"EQSL_QSLRDATE", kEqslRcvdDate}, {"QSL_SENT", kCardSent},
    {"QSL_RCVD", kCardRcvd}, {"QRZCOM_QSO_UPLOAD_STATUS", kQrzStatus}, {"QRZCOM_QSO_UPLOAD_DATE", kQrzDate},
}};

// The confirmation fields and the contact's member each one is read into (upper-cased, trimmed).
constexpr std::pair<Slot, std::string Contact::*> kConfirmationSlots[] = {
    {kLotwSent, &Contact::lotw_qsl_sent},   {kLotwSentDate, &Contact::lotw_qslsdate},
    {kLotwRcvd, &Contact::lotw_qsl_rcvd},   {kLotwRcvdDate, &Contact::lotw_qslrdate},
    {kEqslSent, &Contact::eqsl_qsl_sent},   {kEqslSentDate, &Contact::eqsl_qslsdate},
    {kEqslRcvd, &Contact::eqsl_qsl_rcvd},   {kEqslRcvdDate, &Contact::eqsl_qslrdate},
    {kCardSent, &Contact::qsl_sent},        {kCardRcvd, &Contact::qsl_rcvd},
    {kQrzStatus, &Contact::qrzcom_qso_upload_status}, {kQrzDate, &Contact::qrzcom_qso_upload_date},
};

// The comparison is exact, so a name in another letter case counts as unmapped and its field ends
// up in the extra text.
Slot slot_of(std::string_view name) {
    for (const auto& [n, s] : kSlotNames)
        if (n == name) return s;
    return kNone;
}

// ADIF modes whose submodes are distinct modes on the air (MFSK/FT4, PSK/PSK31, OLIVIA/OLIVIA
// 8/250 ...). Left out on purpose: SSB (USB/LSB are its sidebands), CW, RTTY, and JT4/JT9/JT65/
// QRA64/ISCAT, whose submodes are tone-spacing variants of the one mode.
constexpr std::string_view kContainers[] = {
    "CHIP", "CONTESTI", "DIGITALVOICE", "DOMINO", "DYNAMIC", "HELL", "MFSK", "OLIVIA",
    "OPERA", "PAC", "PAX", "PSK", "ROS", "THOR", "THRB", "TOR"};


// An absent field (null) and a blank one both read as "", so the mapping below treats them alike.
std::string trimmed(const std::string* v) { return v ? std::string(text::trim_ascii(*v)) : std::string(); }

bool equals_pota(const std::string* v) { return v && text::upper_ascii(std::string(text::trim_ascii(*v))) == "POTA"; }

// "YYYY-MM-DD HH:MM" of an ADIF date and a four- or six-digit time, or "" when either is no
// real date/time.
std::string qso_utc_of(const std::string& date, const std::string& time) {
    // The lengths are tested first because the substr calls below rely on them. Characters that
    // are not digits are left for valid_qso_utc to refuse.
    if (date.size() != 8 || (time.size() != 4 && time.size() != 6)) return {};
    std::string utc = date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2) + " " +
                      time.substr(0, 2) + ":" + time.substr(2, 2);
    // Seconds have to be valid too, although they are not stored: 143210 gives "14:32".
    if (time.size() == 6 && !valid_qso_utc(utc + ":" + time.substr(4, 2))) return {};
    return valid_qso_utc(utc) ? utc : std::string();
}

// Whether the part before the comma of CNTY is a subdivision code ("CT", "NSW").
bool looks_like_state_code(std::string_view s) {
    if (s.empty() || s.size() > 3) return false;
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    return true;
}

std::string problem_text(size_t number, std::string_view what) {
    return "Record " + std::to_string(number) + ": " + std::string(what);
}

}  // namespace

bool is_container_mode(std::string_view mode) {
    return std::find(std::begin(kContainers), std::end(kContainers), mode) != std::end(kContainers);
}

MappedRecord map_record(const AdifRecord& record, const FipsLookup& fips) {
    MappedRecord out;
    const size_t n = record.number;
    // The order of these three tests decides the message: a record that is both too large and cut
    // off is reported as too large.
    if (record.too_large) {
        out.problem = problem_text(n, "too large to be a contact (over 10,000 fields or 16 MB), passed over");
        return out;
    }
    if (record.broken) {
        out.problem = problem_text(n, "not well-formed XML, passed over");
        return out;
    }
    if (!record.complete) {
        out.problem = problem_text(n, "the file ends before this record's end (<EOR>)");
        return out;
    }
    // Null means the record has no such field. The pointers refer into record.fields and hold only
    // as long as the record does.
    std::array<const std::string*, kSlots> v{};
    std::array<size_t, kSlots> index{};
    std::vector<bool> used(record.fields.size(), false);
    for (size_t i = 0; i < record.fields.size(); ++i) {
        const Slot s = slot_of(record.fields[i].name);
        if (s != kNone && !v[s]) {
            v[s] = &record.fields[i].value;
            index[s] = i;
            used[i] = true;
        } else if (s != kNone) {
            used[i] = true;  // a second field of a name we map: the first one counts
        }
    }
    auto give_back = [&](Slot s) {  // a mapped field that the contact did not use stays as extra
        // The test matters because index starts at 0: giving back an absent slot would otherwise
        // release the record's first field. Only the field that filled the slot comes back;
        // repeats of its name stay dropped.
        if (v[s]) used[index[s]] = false;
    };

    // Filled step by step but moved into out only at the end, so an early return carries a problem
    // and no half-made contact.
    ImportedContact ic;
    ic.record_number = n;
    Contact& c = ic.contact;

    c.callsign = text::upper_ascii(trimmed(v[kCall]));
    if (c.callsign.empty()) {
        out.problem = problem_text(n, "no callsign (CALL)");
        return out;
    }
    if (!valid_callsign(c.callsign)) {
        out.problem = problem_text(n, "the callsign \"" + c.callsign + "\" is not a callsign");
        return out;
    }
    const std::string date = trimmed(v[kQsoDate]), time = trimmed(v[kTimeOn]);
    if (date.empty()) {
        out.problem = problem_text(n, "no date (QSO_DATE)");
        return out;
    }
    if (time.empty()) {
        out.problem = problem_text(n, "no time (TIME_ON)");
        return out;
    }
    c.qso_utc = qso_utc_of(date, time);
    if (c.qso_utc.empty()) {
        out.problem = problem_text(n, "the date/time \"" + date + " " + time + "\" is not a date and time");
        return out;
    }
    const auto freq = normalize_frequency(trimmed(v[kFreq]));
    if (!freq) {
        out.problem = problem_text(n, "the frequency \"" + trimmed(v[kFreq]) + "\" is not a number in MHz");
        return out;
    }
    c.frequency = *freq;
    // The frequency decides the band. A BAND field that disagrees with it is not kept as extra
    // either, because its slot stays marked as used.
    c.band = frequency_to_band(c.frequency);
    if (c.band == "Other") {
        // No frequency, or one outside every band: the record's own BAND when it names a band.
        if (std::string file_band = known_band(trimmed(v[kBand])); !file_band.empty()) c.band = file_band;
    }

    c.mode = text::upper_ascii(trimmed(v[kMode]));
    const std::string submode = text::upper_ascii(trimmed(v[kSubmode]));
    // MFSK with submode FT4 is stored as FT4. SSB with submode USB stays SSB, and SUBMODE goes
    // back to the extra fields so that the export still carries it.
    if (!submode.empty() && is_container_mode(c.mode)) c.mode = submode;
    else give_back(kSubmode);
    if (c.mode == "OTHER") c.mode = "Other";  // our own older exports; an absent mode stays empty

    c.rst_sent = trimmed(v[kRstSent]);
    c.rst_received = trimmed(v[kRstRcvd]);
    c.grid = text::upper_ascii(trimmed(v[kGrid]));
    if (!c.grid.empty() && !valid_grid_square(c.grid)) {
        out.problem = problem_text(n, "the grid square \"" + c.grid + "\" is not a Maidenhead locator of 2, 4, 6 or 8 characters");
        return out;
    }
    c.state = text::upper_ascii(trimmed(v[kState]));
    std::string county = trimmed(v[kCnty]);
    // "CT,Hartford" gives county Hartford, and state CT unless STATE was filled, which wins. When
    // the part before the comma is not one to three letters, the county keeps its whole text,
    // comma included.
    if (const size_t comma = county.find(','); comma != std::string::npos) {
        const std::string code = std::string(text::trim_ascii(county.substr(0, comma)));
        if (looks_like_state_code(code)) {
            if (c.state.empty()) c.state = text::upper_ascii(code);
            county = std::string(text::trim_ascii(county.substr(comma + 1)));
        }
    }
    c.county = county;
    // Has to follow the split above, since the lookup needs the bare county and its state. The
    // lookup itself may be empty, and then fips is left unset.
    if (fips && !c.county.empty() && !c.state.empty()) c.fips = normalize_fips(fips(c.state, c.county));
    c.country = trimmed(v[kCountry]);

    const std::string comment = trimmed(v[kComment]), notes = trimmed(v[kNotes]);
    c.notes = comment.empty() ? notes : notes.empty() ? comment : comment + " \u2022 " + notes;

    // Own park: MY_POTA_REF, else MY_SIG_INFO under MY_SIG POTA. A signal group other than POTA
    // (WWFF, SOTA ...) is kept with the extra fields, both name and reference.
    c.my_pota_ref = text::upper_ascii(trimmed(v[kMyPotaRef]));
    // MY_SIG_INFO only fills in for a missing MY_POTA_REF. Under POTA neither signal field is
    // given back, because record writes both again from my_pota_ref.
    if (equals_pota(v[kMySig])) {
        if (c.my_pota_ref.empty()) c.my_pota_ref = text::upper_ascii(trimmed(v[kMySigInfo]));
    } else {
        give_back(kMySig);
        give_back(kMySigInfo);
    }
    c.their_pota_ref = text::upper_ascii(trimmed(v[kPotaRef]));
    // The same rule for the other station's park, with POTA_REF, SIG and SIG_INFO.
    if (equals_pota(v[kSig])) {
        if (c.their_pota_ref.empty()) c.their_pota_ref = text::upper_ascii(trimmed(v[kSigInfo]));
    } else {
        give_back(kSig);
        give_back(kSigInfo);
    }
    // The role follows from the references found, not from a field of the file, so both blocks
    // above have to run first.
    const bool mine = !c.my_pota_ref.empty(), theirs = !c.their_pota_ref.empty();
    c.pota_role = pota_role_text(pota_role_for(mine, theirs));
    c.lookup_source = std::string(kImportSource);
    for (const auto& [slot, member] : kConfirmationSlots) c.*member = text::upper_ascii(trimmed(v[slot]));

    // Runs after the last give_back, when used is final. Fields keep the order of the file, and
    // those with an empty value vanish in tag.
    for (size_t i = 0; i < record.fields.size(); ++i)
        if (!used[i]) ic.adif_extra += tag(record.fields[i].name, record.fields[i].value);
    out.ok = std::move(ic);
    return out;
}

std::string DuplicateIndex::key(std::string_view call, std::string_view band, std::string_view mode) {
    return same_contact_key(call, band, mode);
}

namespace {
// The product wraps modulo 2^64, which is well defined for unsigned numbers. Two keys with the
// same hash cost only time, because find also compares the text.
uint64_t fnv1a(std::string_view s) {
    uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ULL;
    return h;
}
}  // namespace

void DuplicateIndex::reserve(size_t n) {
    groups_.reserve(n);
    // Twelve bytes a key is only an estimate; the arena grows when keys are longer.
    arena_.reserve(n * 12);
    // The table size is a power of two, so that hash & (size - 1) picks a slot, and at least twice
    // n, so that half of it stays free. For n = 100 it doubles from 16 up to 256.
    size_t want = 16;
    while (want < n * 2) want *= 2;
    if (want > slots_.size()) {
        // A new size changes the slot each hash falls on, so the table is emptied and every group
        // placed again from its stored hash. The groups themselves do not move.
        slots_.assign(want, 0);
        for (size_t g = 0; g < groups_.size(); ++g) {
            size_t i = groups_[g].hash & (slots_.size() - 1);
            while (slots_[i]) i = (i + 1) & (slots_.size() - 1);
            // Slots hold the group's position plus one, because 0 marks a free slot.
            slots_[i] = static_cast<uint32_t>(g + 1);
        }
    }
}

// The first call reserves 16 groups and so 32 slots; the 17th group then brings 64 slots.
void DuplicateIndex::grow() { reserve(std::max<size_t>(groups_.size() * 2, 16)); }

const DuplicateIndex::Group* DuplicateIndex::find(std::string_view k, uint64_t h) const {
    // An empty table has no free slot to end the search below, and its size minus one would wrap
    // around.
    if (slots_.empty()) return nullptr;
    // Walks on from the hash's own slot and round the end of the table until it meets the key or a
    // free slot. There is no other stop, so it relies on find_or_add keeping half of the table
    // free.
    for (size_t i = h & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
        const uint32_t s = slots_[i];
        if (!s) return nullptr;
        const Group& g = groups_[s - 1];
        if (g.hash == h && std::string_view(arena_).substr(g.key_at, g.key_size) == k) return &g;
    }
}

DuplicateIndex::Group& DuplicateIndex::find_or_add(std::string_view k, uint64_t h) {
    if (const Group* g = find(k, h)) return const_cast<Group&>(*g);
    // Has to come before the slot is worked out below, since growing changes the mask.
    if ((groups_.size() + 1) * 2 > slots_.size()) grow();
    Group g;
    g.hash = h;
    // An offset and not a pointer, because the arena may move when it grows.
    g.key_at = static_cast<uint32_t>(arena_.size());
    g.key_size = static_cast<uint32_t>(k.size());
    arena_ += k;
    groups_.push_back(g);
    size_t i = h & (slots_.size() - 1);
    while (slots_[i]) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = static_cast<uint32_t>(groups_.size());
    // The reference points into groups_ and can dangle once another group is added, so callers use
    // it at once.
    return groups_.back();
}

void DuplicateIndex::add(std::string_view call, std::string_view band, std::string_view mode, std::string_view qso_utc) {
    const std::string k = key(call, band, mode);
    Group& g = find_or_add(k, fnv1a(k));
    if (auto s = qso_utc_seconds(qso_utc)) {
        // The first time lives in the group itself, so a key with a single contact needs no
        // vector. It is the first one added, not necessarily the earliest.
        if (!g.has_first) {
            g.first = *s;
            g.has_first = true;
            return;
        }
        // more and unparsed are positions plus one, like the slots, with 0 for no list yet.
        if (!g.more) {
            more_.emplace_back();
            g.more = static_cast<uint32_t>(more_.size());
        }
        auto& t = more_[g.more - 1];
        // Inserting at the upper bound keeps the list sorted, which the binary search in seen
        // depends on.
        t.insert(std::upper_bound(t.begin(), t.end(), *s), *s);
    } else {
        if (!g.unparsed) {
            unparsed_.emplace_back();
            g.unparsed = static_cast<uint32_t>(unparsed_.size());
        }
        // A time that cannot be read is kept as text, as it can only be compared for equality.
        unparsed_[g.unparsed - 1].emplace_back(qso_utc);
    }
}

bool DuplicateIndex::seen(std::string_view call, std::string_view band, std::string_view mode, std::string_view qso_utc) const {
    const std::string k = key(call, band, mode);
    const Group* g = find(k, fnv1a(k));
    if (!g) return false;
    if (auto s = qso_utc_seconds(qso_utc)) {
        if (g->has_first && g->first >= *s - kSameContactSeconds && g->first <= *s + kSameContactSeconds) return true;
        if (!g->more) return false;
        const auto& t = more_[g->more - 1];
        // Finds the earliest time not before the window; if that one lies past the window's end,
        // none is inside. Were the window 600 seconds, a contact at 10000 against 9000, 9500 and
        // 12000 would find 9500, which is below 10600, so it has been seen.
        const auto near = std::lower_bound(t.begin(), t.end(), *s - kSameContactSeconds);
        return near != t.end() && *near <= *s + kSameContactSeconds;
    }
    if (!g->unparsed) return false;
    const auto& u = unparsed_[g->unparsed - 1];
    return std::find(u.begin(), u.end(), qso_utc) != u.end();
}

bool DuplicateIndex::add_if_new(const Contact& c) {
    // Asked before adding, or the contact would find itself. A duplicate's time is not stored, so
    // a chain of near repeats is measured against the contacts kept and does not stretch the
    // window.
    if (seen(c.callsign, c.band, c.mode, c.qso_utc)) return false;
    add(c.callsign, c.band, c.mode, c.qso_utc);
    return true;
}

}  // namespace adif
