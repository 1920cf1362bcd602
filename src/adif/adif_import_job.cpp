/*
 * Imports in two passes. The first reads the whole file, maps each record and packs the good
 * contacts into one buffer; the second unpacks them one by one, drops repeats and writes the rest
 * in a single transaction. The database is not opened until the first pass has ended without an
 * error or a cancel, so stopping there needs no rollback. The outcome's counters run through both
 * passes and are reset whenever the import ends early, and two text functions turn outcome and
 * progress into what the user reads.
 */
#include "adif/adif_import_job.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/text.h"
#include "store/contact_import.h"

namespace adif {

namespace {

// The mapped contacts between reading and storing, packed as length-prefixed texts in one
// buffer: far smaller than Contact records, so a large file stays within a few times its size.
class ContactPack {
    // One list serves both directions: a const Contact gives pointers to read from, a mutable one
    // pointers to fill, so packing and unpacking cannot disagree on the order. A field left out
    // here does not reach the store.
    template <class C>
    static auto fields(C& c) {
        using P = decltype(&c.qso_utc);
        // The 17 must equal the number of entries: a larger number would leave null pointers at
        // the end, which add() and next() dereference.
        return std::array<P, 17>{&c.qso_utc,   &c.callsign,  &c.frequency,     &c.band,      &c.mode,
                                 &c.rst_sent,  &c.rst_received, &c.grid,       &c.state,     &c.county,
                                 &c.fips,      &c.notes,     &c.lookup_source, &c.pota_role, &c.my_pota_ref,
                                 &c.their_pota_ref, &c.country};
    }

public:
    void add(const ImportedContact& ic) {
        const Contact& c = ic.contact;
        for (const std::string* v : fields(c)) put(*v);
        put(ic.adif_extra);
        ++count_;
    }
    size_t size() const { return count_; }
    // Reads the next contact into `c`; `pos` starts at 0.
    void next(size_t& pos, Contact& c) const {
        for (std::string* v : fields(c)) get(pos, *v);
        get(pos, c.adif_extra);
    }

private:
    // The length goes in as four raw bytes, then the text: "FT8" takes 7 bytes, an empty text 4.
    // The buffer never leaves this process, so byte order does not matter.
    void put(const std::string& s) {
        const uint32_t n = static_cast<uint32_t>(s.size());
        buf_.append(reinterpret_cast<const char*>(&n), sizeof n);
        buf_ += s;
    }
    void get(size_t& pos, std::string& out) const {
        uint32_t n = 0;
        // Copied rather than read through a pointer, because a prefix can start at any offset and
        // need not be aligned.
        std::memcpy(&n, buf_.data() + pos, sizeof n);
        pos += sizeof n;
        out.assign(buf_, pos, n);
        pos += n;
    }
    std::string buf_;
    size_t count_ = 0;
};

std::string read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": " + std::strerror(errno));
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    std::string bytes;
    // tellg() gives -1 when the input cannot seek. The other branch copies straight from the
    // stream buffer, so a failed seek does not stop it.
    if (size > 0) {
        bytes.resize(static_cast<size_t>(size));
        in.read(bytes.data(), size);
        // Cuts the buffer to what was really read, in case the file shrank after it was measured.
        bytes.resize(static_cast<size_t>(in.gcount()));
    } else {
        std::ostringstream ss;  // a pipe or a file of unknown size
        ss << in.rdbuf();
        bytes = ss.str();
    }
    if (in.bad()) throw std::runtime_error(path + ": " + std::strerror(errno));
    return bytes;
}

}  // namespace

ImportOutcome run_import(const ImportJob& job, const std::atomic<bool>& cancel,
                         const std::function<void(const ImportProgress&)>& progress) {
    ImportOutcome out;
    ContactPack pack;
    {
        std::string bytes;
        try {
            bytes = read_whole_file(job.file_path);
        } catch (const std::exception& e) {
            out.error = std::string("The file could not be read.\n\n") + e.what();
            return out;
        }
        // The reader keeps a view of the bytes, not a copy, so it must not outlive them; both end
        // with this block.
        AdifReader reader(bytes, job.own_program_id);
        AdifRecord rec;
        while (reader.next(rec)) {
            MappedRecord m = map_record(rec, job.fips);
            if (m.ok) {
                pack.add(*m.ok);
            } else {
                // Every refused record is counted, but only the first kProblemsShown texts are
                // kept, so a file full of bad records does not pile up messages.
                ++out.unreadable;
                if (out.problems.size() < kProblemsShown) out.problems.push_back(std::move(m.problem));
            }
            if (reader.records_read() % 1000 == 0) {
                if (cancel.load()) {
                    // Starting from a fresh outcome drops the counts and problems gathered so far,
                    // since nothing has been imported.
                    out = ImportOutcome{};
                    out.cancelled = true;
                    return out;
                }
                if (progress) progress({reader.records_read(), reader.estimate(), false});
            }
        }
        if (reader.error()) {
            out = ImportOutcome{};
            out.error = *reader.error();
            return out;
        }
    }  // the file's bytes are freed before storing

    ContactImportWriter writer(job.db_path);
    writer.begin();
    DuplicateIndex index;
    index.reserve(pack.size());
    writer.each_logged_key([&](std::string_view call, std::string_view band, std::string_view mode,
                               std::string_view utc) { index.add(call, band, mode, utc); });
    Contact c;
    size_t pos = 0;
    for (size_t i = 0; i < pack.size(); ++i) {
        pack.next(pos, c);
        // A new contact enters the index at once, so a later copy in the same file counts as a
        // duplicate just like one already in the log.
        if (index.add_if_new(c)) {
            if (job.fill_entity) job.fill_entity(c);
            writer.add(c);
            ++out.imported;
        } else {
            ++out.duplicates;
        }
        if ((i + 1) % 1000 == 0) {
            if (cancel.load()) {
                writer.rollback();
                out = ImportOutcome{};
                out.cancelled = true;
                return out;
            }
            if (progress) progress({i + 1, pack.size(), true});
        }
    }
    // Catches a cancel set since the last check: with 2,500 contacts the loop looks only after
    // 1,000 and 2,000. Past this point a cancel has no effect.
    if (cancel.load()) {
        writer.rollback();
        out = ImportOutcome{};
        out.cancelled = true;
        return out;
    }
    writer.commit();
    return out;
}

std::string import_summary(const ImportOutcome& o) {
    std::string s = "Imported " + std::to_string(o.imported) + " contacts \u2022 " + std::to_string(o.duplicates) +
                    " duplicates skipped \u2022 " + std::to_string(o.unreadable) + " records not readable";
    if (o.unreadable > 0) {
        s += "\n";
        for (const std::string& p : o.problems) s += "\n" + p;
        // With 25 unreadable records and 20 texts kept, the last line says 5 more.
        if (o.unreadable > o.problems.size())
            s += "\n\u2026 and " + std::to_string(o.unreadable - o.problems.size()) + " more";
    }
    return s;
}

std::string import_progress_text(std::string_view file_name, const ImportProgress& p) {
    std::string s = "Importing " + std::string(file_name) + "\u2026 ";
    if (p.storing)
        return s + "storing " + text::thousands(static_cast<long long>(p.done)) + " of " +
               text::thousands(static_cast<long long>(p.estimate)) + " contacts";
    s += text::thousands(static_cast<long long>(p.done));
    // An estimate of 0 means none is known, so the total is left out. Otherwise it is never shown
    // below the count: 1,000 done with an estimate of 900 reads "1,000 of ~1,000".
    if (p.estimate > 0) s += " of ~" + text::thousands(static_cast<long long>(std::max(p.estimate, p.done)));
    return s + " contacts";
}

}  // namespace adif
