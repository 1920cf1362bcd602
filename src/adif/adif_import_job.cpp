#include "adif/adif_import_job.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cstring>
#include <fstream>
#include <sstream>

#include "contacts/same_contact.h"
#include "platform/text.h"
#include "store/contact_import.h"

namespace adif {
namespace {

// Whether the contact carries any confirmation field.
bool has_confirmation(const Contact& c) {
    for (const std::string* v : {&c.lotw_qsl_sent, &c.lotw_qsl_rcvd, &c.eqsl_qsl_sent, &c.eqsl_qsl_rcvd, &c.qsl_sent,
                                 &c.qsl_rcvd, &c.qrzcom_qso_upload_status})
        if (!v->empty()) return true;
    return false;
}

}  // namespace


namespace {

// The mapped contacts between reading and storing, packed as length-prefixed texts in one
// buffer: far smaller than Contact records, so a large file stays within a few times its size.
class ContactPack {
    template <class C>
    static auto fields(C& c) {
        using P = decltype(&c.qso_utc);
        return std::array<P, 31>{&c.qso_utc,   &c.callsign,  &c.frequency,     &c.band,      &c.mode,
                                 &c.rst_sent,  &c.rst_received, &c.grid,       &c.state,     &c.county,
                                 &c.fips,      &c.notes,     &c.lookup_source, &c.pota_role, &c.my_pota_ref,
                                 &c.their_pota_ref, &c.country, &c.entity,     &c.continent,
                                 // the confirmations the import reads
                                 &c.lotw_qsl_sent, &c.lotw_qslsdate, &c.lotw_qsl_rcvd, &c.lotw_qslrdate,
                                 &c.eqsl_qsl_sent, &c.eqsl_qslsdate, &c.eqsl_qsl_rcvd, &c.eqsl_qslrdate,
                                 &c.qsl_sent, &c.qsl_rcvd, &c.qrzcom_qso_upload_status, &c.qrzcom_qso_upload_date};
    }

public:
    void add(const ImportedContact& ic) {
        const Contact& c = ic.contact;
        for (const std::string* v : fields(c)) put(*v);
        put(ic.adif_extra);
        for (int n : {c.dxcc, c.cq_zone, c.itu_zone}) buf_.append(reinterpret_cast<const char*>(&n), sizeof n);
        ++count_;
    }
    size_t size() const { return count_; }
    // Reads the next contact into `c`; `pos` starts at 0.
    void next(size_t& pos, Contact& c) const {
        for (std::string* v : fields(c)) get(pos, *v);
        get(pos, c.adif_extra);
        for (int* n : {&c.dxcc, &c.cq_zone, &c.itu_zone}) {
            std::memcpy(n, buf_.data() + pos, sizeof *n);
            pos += sizeof *n;
        }
    }

private:
    // Lengths as base-128 varints: one byte for the short texts that most fields are.
    void put(const std::string& s) {
        size_t n = s.size();
        while (n >= 0x80) {
            buf_ += static_cast<char>(0x80 | (n & 0x7F));
            n >>= 7;
        }
        buf_ += static_cast<char>(n);
        buf_ += s;
    }
    void get(size_t& pos, std::string& out) const {
        size_t n = 0;
        for (int shift = 0;; shift += 7) {
            const unsigned char b = static_cast<unsigned char>(buf_[pos++]);
            n |= static_cast<size_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) break;
        }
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
    if (size > 0) {
        bytes.resize(static_cast<size_t>(size));
        in.read(bytes.data(), size);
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

namespace {

// Contacts handed from the reading thread to the storing one, in batches, at most kQueued batches
// waiting: memory stays a few batches above the file's bytes whatever the file's size.
constexpr size_t kBatch = 2000;
constexpr size_t kQueued = 4;

class BatchQueue {
public:
    // False when the consumer has stopped taking (a store failure): the producer ends.
    bool push(ContactPack&& batch) {
        std::unique_lock lock(mutex_);
        space_.wait(lock, [&] { return queue_.size() < kQueued || closed_; });
        if (closed_) return false;
        queue_.push_back(std::move(batch));
        ready_.notify_one();
        return true;
    }
    void finish() {
        std::lock_guard lock(mutex_);
        finished_ = true;
        ready_.notify_one();
    }
    // The next batch; false once the producer finished and everything was taken.
    bool pop(ContactPack& out) {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !queue_.empty() || finished_; });
        if (queue_.empty()) return false;
        out = std::move(queue_.front());
        queue_.pop_front();
        space_.notify_one();
        return true;
    }
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        space_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_, space_;
    std::deque<ContactPack> queue_;
    bool finished_ = false, closed_ = false;
};

// What the reading thread found besides the contacts.
struct ReadResult {
    ImportOutcome counts;  // unreadable, recoded, problems
    std::optional<std::string> error;
    bool stopped = false;
};

// Reads and maps every record of `bytes` into batches on the queue (the reading thread).
ReadResult read_records(const ImportJob& job, std::string_view bytes, const std::atomic<bool>& cancel,
                        BatchQueue& queue, std::atomic<size_t>& read, std::atomic<size_t>& estimate) {
    ReadResult r;
    AdifReader reader(bytes, job.own_program_id);
    reader.stop_when(&cancel);
    AdifRecord rec;
    ContactPack batch;
    while (reader.next(rec)) {
        MappedRecord m = map_record(rec, job.fips);
        if (m.ok) {
            if (job.fill_entity) job.fill_entity(m.ok->contact);
            batch.add(*m.ok);
            if (rec.windows_1252) {
                ++r.counts.recoded;
                if (r.counts.problems.size() < kProblemsShown)
                    r.counts.problems.push_back("Record " + std::to_string(rec.number) +
                                                ": text that is not UTF-8 read as Windows-1252");
            }
        } else {
            ++r.counts.unreadable;
            if (r.counts.problems.size() < kProblemsShown) r.counts.problems.push_back(std::move(m.problem));
        }
        if (batch.size() >= kBatch) {
            read.store(reader.records_read(), std::memory_order_relaxed);
            estimate.store(reader.estimate(), std::memory_order_relaxed);
            if (!queue.push(std::move(batch))) break;
            batch = ContactPack();
        }
    }
    if (batch.size() > 0) queue.push(std::move(batch));
    read.store(reader.records_read(), std::memory_order_relaxed);
    r.stopped = reader.stopped();
    if (!r.stopped) r.error = reader.error();
    return r;
}

ImportOutcome cancelled_outcome() {
    ImportOutcome o;
    o.cancelled = true;
    return o;
}

}  // namespace

ImportOutcome run_import(const ImportJob& job, const std::atomic<bool>& cancel,
                         const std::function<void(const ImportProgress&)>& progress) {
    std::string bytes;
    try {
        bytes = read_whole_file(job.file_path);
    } catch (const std::exception& e) {
        ImportOutcome out;
        out.error = std::string("The file could not be read.\n\n") + e.what();
        return out;
    }

    // One write transaction; the logged contacts' keys first, then the file's contacts as the
    // reading thread maps them, so reading and storing overlap.
    ContactImportWriter writer(job.db_path);
    writer.begin();
    DuplicateIndex index;
    writer.each_logged_key([&](std::string_view call, std::string_view band, std::string_view mode,
                               std::string_view utc) { index.add(call, band, mode, utc); });

    BatchQueue queue;
    std::atomic<size_t> read{0}, estimate{0};
    ReadResult found;
    std::thread reader([&] {
        try {
            found = read_records(job, bytes, cancel, queue, read, estimate);
        } catch (const std::exception& e) {
            found.error = std::string("The file could not be read.\n\n") + e.what();
        }
        queue.finish();
    });
    struct Join {  // the reading thread ends before this frame, whatever is thrown
        std::thread& t;
        BatchQueue& q;
        ~Join() {
            q.close();
            if (t.joinable()) t.join();
        }
    } join{reader, queue};

    ImportOutcome out;
    ContactPack batch;
    Contact c;
    while (queue.pop(batch)) {
        size_t pos = 0;
        for (size_t i = 0; i < batch.size(); ++i) {
            batch.next(pos, c);
            if (index.add_if_new(c)) {
                writer.add(c);
                ++out.imported;
            } else {
                ++out.duplicates;
                // A duplicate that brings confirmations (a QSL service's report) gives them to the
                // logged contact it repeats.
                if (has_confirmation(c)) {
                    for (const auto& logged : writer.logged_with_call(c.callsign))
                        if (same_contact(identity_of(c), {logged.callsign, logged.band, logged.mode, logged.qso_utc})) {
                            writer.merge_confirmations(logged.id, c);
                            ++out.merged;
                            break;
                        }
                }
            }
        }
        if (cancel.load()) break;
        if (progress) progress({read.load(std::memory_order_relaxed), estimate.load(std::memory_order_relaxed), false});
    }
    queue.close();
    reader.join();
    if (cancel.load() || found.stopped) {
        writer.rollback();
        return cancelled_outcome();
    }
    if (found.error) {
        writer.rollback();
        ImportOutcome o;
        o.error = *found.error;
        return o;
    }
    writer.commit();
    out.unreadable = found.counts.unreadable;
    out.recoded = found.counts.recoded;
    out.problems = std::move(found.counts.problems);
    return out;
}

std::string import_summary(const ImportOutcome& o) {
    std::string s = "Imported " + std::to_string(o.imported) + " contacts \u2022 " + std::to_string(o.duplicates) +
                    " duplicates skipped \u2022 " + std::to_string(o.unreadable) + " records not readable";
    if (o.recoded > 0)
        s += " \u2022 " + std::to_string(o.recoded) + (o.recoded == 1 ? " record" : " records") +
             " read as Windows-1252";
    if (o.merged > 0) s += " \u2022 " + std::to_string(o.merged) + " confirmations merged";
    const size_t problems = o.unreadable + o.recoded;
    if (problems > 0) {
        s += "\n";
        for (const std::string& p : o.problems) s += "\n" + p;
        if (problems > o.problems.size()) s += "\n\u2026 and " + std::to_string(problems - o.problems.size()) + " more";
    }
    return s;
}

std::string import_progress_text(std::string_view file_name, const ImportProgress& p) {
    std::string s = "Importing " + std::string(file_name) + "\u2026 ";
    if (p.storing)
        return s + "storing " + text::thousands(static_cast<long long>(p.done)) + " of " +
               text::thousands(static_cast<long long>(p.estimate)) + " contacts";
    s += text::thousands(static_cast<long long>(p.done));
    if (p.estimate > 0) s += " of ~" + text::thousands(static_cast<long long>(std::max(p.estimate, p.done)));
    return s + " contacts";
}

}  // namespace adif
