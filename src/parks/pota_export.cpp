/*
 * Turns logged contacts into POTA upload files, writes them to a folder and words the result for
 * the user. Building is pure: contacts are filtered by role and day, grouped by day and own park,
 * sorted by time and rendered as ADIF text in memory. Writing is a separate step that stops at the
 * first failure and reports which names were finished and which were not. Activation counts come
 * from the tally in parks/activation.h rather than from the number of records, so a file's record
 * count and its validity can differ.
 */
#include "parks/pota_export.h"

#include "platform/text.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>
#include <set>

#include "adif/adif.h"
#include "adif/adif_modes.h"
#include "adif/adif_values.h"
#include "contacts/band.h"
#include "adif/export_file.h"
#include "parks/activation.h"
#include "contacts/pota_refs.h"

namespace fs = std::filesystem;

namespace parks {

namespace {

std::string_view trimmed(std::string_view s) { return text::trim_ascii(s); }

std::string upper_trimmed(std::string_view s) { return text::upper_ascii(text::trim_ascii(s)); }

// Expects YYYY-MM-DD and returns YYYYMMDD by skipping the two dashes. A shorter text would make
// substr throw, which is why upload_file_name tests the length before calling this.
std::string compact_day(std::string_view day) {
    return std::string(day.substr(0, 4)) + std::string(day.substr(5, 2)) + std::string(day.substr(8, 2));
}

// "HHMM" of the stored time, or "" when characters 9 to 12 of its compact form are not digits.
std::string time_on(std::string_view qso_utc) {
    // A compact form of 14 digits, day then time, yields its characters 8 to 11: a contact at
    // 14:32:10 gives "1432", the seconds dropped.
    std::string compact = adif::compact_time(qso_utc);
    if (compact.size() < 12) return {};
    std::string t = compact.substr(8, 4);
    for (char c : t)
        if (c < '0' || c > '9') return {};
    return t;
}

// One plain file name: no folder part, no "." or "..", nothing a path could be built from, and none
// of the characters Windows refuses in a name (a ":" there names a stream or a drive): the same
// names on every system.
bool plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || std::string_view("/\\<>:\"|?*").find(c) != std::string_view::npos)
            return false;
    // The platform's own path parser has the last word: a name that it splits into more than a
    // file name is refused even if the characters above let it through.
    return fs::path(name).filename() == fs::path(name);
}

std::string plural_contacts(int n) {
    char buf[16];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
    (void)ec;
    return std::string(buf, end) + (n == 1 ? " contact" : " contacts");
}

}  // namespace

// Based on the tally's count, not on records, because a contact with several parks on the other
// side is written more than once.
bool PotaFile::valid() const { return activation_count >= ACTIVATION_CONTACTS; }

// Takes the longest part between slashes as the call itself: "VE3/N0CALL/P" has parts of 3, 6 and
// 1 characters and gives "N0CALL". On a tie the first part wins, since the comparison is strict.
// Blank input gives "".
std::string base_callsign(std::string_view callsign) {
    const std::string call = upper_trimmed(callsign);
    std::string_view rest = call, best;
    while (true) {
        const size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        if (part.size() > best.size()) best = part;
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    // best is a view into the local call, so it has to be copied before returning.
    return std::string(best);
}

// Maps whatever is not an ASCII letter, digit or "-" to "-", byte by byte: "N0CALL/P" becomes
// "N0CALL-P". The length in bytes does not change, so only a blank callsign gives an empty part.
std::string station_file_part(std::string_view station_callsign) {
    std::string out = upper_trimmed(station_callsign);
    for (char& c : out) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!keep) c = '-';
    }
    return out;
}

std::optional<std::string> upload_file_name(std::string_view station_callsign, std::string_view park,
                                            std::string_view day) {
    std::string station = station_file_part(station_callsign);
    // Comparing the day with its own contact_day form accepts a bare, valid calendar day and
    // nothing else; the length test also guards the substr calls in compact_day.
    if (station.empty() || !is_park_ref(park) || day.size() != 10 || contact_day(day) != day) return std::nullopt;
    std::string name = station + "@" + std::string(park) + "-" + compact_day(day) + ".adi";
    if (!plain_file_name(name)) return std::nullopt;
    return name;
}

// The request is validated first, and a bad callsign or day throws before any row is looked at.
// Rows that do not qualify are skipped without an error; own park references that cannot be read
// are collected for the user.
PotaExport build_pota_export(std::span<const PotaContact> rows, const PotaExportRequest& request) {
    const std::string station = upper_trimmed(request.station_callsign);
    if (station.empty()) throw PotaExportError("A station callsign is needed for the upload files.");
    std::string op = base_callsign(request.operator_callsign);
    // Without an operator the station's call stands in, stripped of prefix and suffix: "N0CALL/P"
    // gives the operator "N0CALL".
    if (op.empty()) op = base_callsign(station);
    // The station's own place, the same on every record.
    const std::string my_state = upper_trimmed(request.my_state);
    const std::string my_grid = adif::valid_gridsquare(trimmed(request.my_grid)) ? upper_trimmed(request.my_grid) : "";
    const std::string my_county(trimmed(request.my_county));
    const std::string my_place = adif::tag("MY_STATE", my_state) + adif::tag("MY_GRIDSQUARE", my_grid) +
                                 adif::tag("MY_CNTY", adif::cnty_value(my_state, my_county));
    const std::string first = request.first_day;
    // An empty last day means a single-day export.
    const std::string last = request.last_day.empty() ? request.first_day : request.last_day;
    for (const auto& d : {first, last})
        if (d.size() != 10 || contact_day(d) != d) throw PotaExportError("Not a calendar day: " + d);

    // Day first, then park: the files of one day stay together in the box.
    std::map<std::pair<std::string, std::string>, std::vector<const PotaContact*>> groups;
    std::set<std::string> unrecognised;
    for (const auto& c : rows) {
        if (!activates(c.pota_role)) continue;
        auto day = contact_day(c.qso_utc);
        // Days are compared as text, which is also calendar order because YYYY-MM-DD has a fixed
        // width with the largest unit first. Both ends of the range are included.
        if (!day || *day < first || *day > last) continue;
        // A contact made from two of the station's parks at once goes into both groups, and so
        // into two files.
        for (auto& park : split_refs(c.my_pota_ref)) {
            if (is_park_ref(park))
                groups[{*day, std::move(park)}].push_back(&c);
            else
                unrecognised.insert(std::move(park));
        }
    }

    PotaExport out;
    // Coming from a set, the references are sorted and free of duplicates, however many contacts
    // carried them.
    out.unrecognised.assign(unrecognised.begin(), unrecognised.end());
    for (auto& [key, contacts] : groups) {
        const auto& [day, park] = key;
        // Orders by time, with the id deciding between equal times, so the same log gives the same
        // file whatever order the rows arrive in.
        std::stable_sort(contacts.begin(), contacts.end(), [](const PotaContact* a, const PotaContact* b) {
            return a->qso_utc != b->qso_utc ? a->qso_utc < b->qso_utc : a->id < b->id;
        });
        PotaFile f;
        f.name = *upload_file_name(station, park, day);  // park and day are checked above
        f.park = park;
        f.day = day;
        f.contacts = static_cast<int>(contacts.size());
        f.text = adif::tag("ADIF_VER", "3.1.4") + adif::tag("PROGRAMID", request.program_id) + "<EOH>";
        f.text += adif::kLineEnd;
        const std::string date = compact_day(day);
        // A fresh tally per file: it is fed with this group's contacts and later asked for this
        // park and day alone.
        ActivationTally count;
        for (const PotaContact* c : contacts) {
            count.add(*c);
            const auto mode = adif::adif_mode(c->mode);
            std::string common = adif::tag("STATION_CALLSIGN", station) + adif::tag("OPERATOR", op) +
                                 adif::tag("CALL", trimmed(c->callsign)) + adif::tag("QSO_DATE", date) +
                                 adif::tag("TIME_ON", time_on(c->qso_utc)) + adif::tag("BAND", known_band(c->band)) +
                                 adif::tag("MODE", mode ? mode->mode : "") +
                                 adif::tag("SUBMODE", mode ? mode->submode : "") +
                                 adif::tag("FREQ", trimmed(c->frequency)) + adif::tag("MY_SIG", "POTA") +
                                 adif::tag("MY_SIG_INFO", park) + adif::tag("MY_POTA_REF", park) + my_place;
            // A contact with several parks on the other side becomes one record per park. Three
            // contacts, one of them with two such parks, give contacts = 3 and records = 4.
            std::vector<std::string> others = split_refs(c->their_pota_ref);
            if (others.empty()) {
                f.text += common + "<EOR>";
                f.text += adif::kLineEnd;
                ++f.records;
            }
            for (const auto& other : others) {
                f.text += common + adif::tag("SIG", "POTA") + adif::tag("SIG_INFO", other) +
                          adif::tag("POTA_REF", other) + "<EOR>";
                f.text += adif::kLineEnd;
                ++f.records;
            }
        }
        f.activation_count = count.count(park, day);
        out.files.push_back(std::move(f));
    }
    return out;
}

// Files are written in the order given. A failure throws PotaWriteError, and files finished before
// it stay on disk; returning normally means that each file was written.
std::vector<std::string> write_pota_files(const std::string& folder, std::span<const PotaFile> files) {
    std::vector<std::string> written, names;
    for (size_t i = 0; i < files.size(); ++i) {
        const PotaFile& f = files[i];
        const std::string path = (fs::path(folder) / f.name).string();
        // Throws in every case, so the code after a call to it is not reached. The unwritten names
        // start at the current file: if the second of three fails, the first is listed as written
        // and the other two as not written.
        auto fail = [&](const std::string& why) {
            std::vector<std::string> rest;
            for (size_t j = i; j < files.size(); ++j) rest.push_back(files[j].name);
            throw PotaWriteError(why, names, std::move(rest));
        };
        if (!plain_file_name(f.name)) fail(path + ": not a plain file name");
        std::error_code ec;
        // symlink_status looks at the entry itself without following it, so a link is refused just
        // like a folder. A name that does not exist yet passes.
        fs::file_status st = fs::symlink_status(path, ec);
        if (!ec && fs::exists(st) && !fs::is_regular_file(st)) fail(path + ": exists and is not a regular file");
        try {
            write_export_file(path, f.text);
        } catch (const ExportFileError& e) {
            // Converted so that the caller gets the lists of written and unwritten files along
            // with the reason.
            fail(e.what());
        }
        // Recorded after the write has returned, so a file that failed halfway is not counted as
        // written. Paths go to the caller, bare names into the error.
        written.push_back(path);
        names.push_back(f.name);
    }
    return written;
}

std::string write_failure_text(const PotaWriteError& e) {
    std::string out = std::string(e.written.empty() ? "The upload files could not be written."
                                                    : "The upload files could not all be written.") +
                      "\n\n" + e.what();
    // An empty list is left out together with its title, so a failure on the first file shows just
    // the unwritten names.
    auto list = [&](const char* title, const std::vector<std::string>& names) {
        if (names.empty()) return;
        out += "\n\n";
        out += title;
        for (const auto& n : names) out += "\n" + n;
    };
    list("Written completely:", e.written);
    list("Not written:", e.not_written);
    return out;
}

std::string export_box_text(const PotaExport& result, std::string_view folder) {
    std::string out;
    if (result.files.empty()) {
        out = "No activation contacts on the chosen days.";
    } else {
        char buf[16];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, result.files.size());
        (void)ec;
        out = "Wrote " + std::string(buf, end) + (result.files.size() == 1 ? " file" : " files") + " to " +
              std::string(folder) + ":";
        for (const auto& f : result.files) {
            // Shows the contacts that count for the activation, not the records in the file, so
            // the number agrees with the validity note next to it.
            out += "\n" + f.name + ": " + plural_contacts(f.activation_count);
            if (!f.valid()) out += " (not yet a valid activation)";
        }
    }
    // Added even when no file was made, since an unreadable reference may be the very reason for
    // that.
    if (!result.unrecognised.empty()) {
        out += "\nPassed over, park reference not recognised: ";
        for (size_t i = 0; i < result.unrecognised.size(); ++i)
            out += (i ? ", " : "") + result.unrecognised[i];
    }
    return out;
}

// Accepts one day, "first..last" or "first to last"; blank input means today. A single day fills
// both ends. Anything that is not a valid day, or a range running backwards, gives nullopt.
std::optional<DayRange> parse_day_range(std::string_view typed, std::string_view today) {
    std::string_view t = trimmed(typed);
    if (t.empty()) t = today;
    std::string_view first = t, last = t;
    for (std::string_view sep : {std::string_view(".."), std::string_view(" to ")}) {
        size_t at = t.find(sep);
        // The first separator found decides, with ".." tried before " to ". An open range such as
        // a day followed by ".." leaves the last day empty, which is_day rejects below.
        if (at == std::string_view::npos) continue;
        first = trimmed(t.substr(0, at));
        last = trimmed(t.substr(at + sep.size()));
        break;
    }
    auto is_day = [](std::string_view d) { return d.size() == 10 && contact_day(d).has_value(); };
    if (!is_day(first) || !is_day(last) || first > last) return std::nullopt;
    // The views point into the caller's texts, so the result takes copies.
    return DayRange{std::string(first), std::string(last)};
}

}  // namespace parks
