// The digital-mode journal file: length-prefixed entries, so any byte of a value is kept.
//   Q <seq> <program id bytes> <fields>\n<program id>\n  then per field  <NAME> <bytes>\n<value>\n
//   D <seq>\n  (the entry was stored)
#include "station/digimode_journal.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace digimode {
namespace {

// Reads "<token> " or "<token>\n" pieces from a journal text.
struct Cursor {
    std::string_view s;
    size_t pos = 0;
    bool number(uint64_t& out, char end) {
        const char* b = s.data() + pos;
        const char* e = s.data() + s.size();
        auto [p, ec] = std::from_chars(b, e, out);
        if (ec != std::errc() || p == e || *p != end) return false;
        pos = size_t(p - s.data()) + 1;
        return true;
    }
    bool word(std::string& out, char end) {
        size_t at = s.find(end, pos);
        if (at == std::string_view::npos || at == pos) return false;
        out.assign(s.substr(pos, at - pos));
        pos = at + 1;
        return true;
    }
    bool bytes(std::string& out, uint64_t n) {
        if (s.size() - pos < n + 1 || s[pos + n] != '\n') return false;
        out.assign(s.substr(pos, n));
        pos += n + 1;
        return true;
    }
    bool literal(std::string_view t) {
        if (s.substr(pos, t.size()) != t) return false;
        pos += t.size();
        return true;
    }
};

}  // namespace

std::string journal_entry_text(const JournalEntry& e) {
    std::string t = "Q " + std::to_string(e.seq) + " " + std::to_string(e.program_id.size()) + " " +
                    std::to_string(e.record.fields.size()) + "\n" + e.program_id + "\n";
    for (const adif::AdifField& f : e.record.fields)
        t += f.name + " " + std::to_string(f.value.size()) + "\n" + f.value + "\n";
    return t;
}

std::string journal_mark_text(uint64_t seq) { return "D " + std::to_string(seq) + "\n"; }

std::vector<JournalEntry> parse_journal(std::string_view text) {
    std::vector<JournalEntry> entries;
    std::set<uint64_t> stored;
    Cursor c{text};
    while (c.pos < text.size()) {
        uint64_t seq = 0;
        if (c.literal("D ")) {
            if (!c.number(seq, '\n')) break;
            stored.insert(seq);
            continue;
        }
        if (!c.literal("Q ")) break;
        uint64_t id_len = 0, count = 0;
        JournalEntry e;
        if (!c.number(seq, ' ') || !c.number(id_len, ' ') || !c.number(count, '\n') || !c.bytes(e.program_id, id_len))
            break;
        e.seq = seq;
        bool whole = count <= 4096;
        for (uint64_t i = 0; whole && i < count; ++i) {
            adif::AdifField f;
            uint64_t n = 0;
            whole = c.word(f.name, ' ') && c.number(n, '\n') && c.bytes(f.value, n);
            if (whole) e.record.fields.push_back(std::move(f));
        }
        if (!whole) break;
        e.record.number = 1;
        entries.push_back(std::move(e));
    }
    std::vector<JournalEntry> out;
    for (JournalEntry& e : entries)
        if (!stored.count(e.seq)) out.push_back(std::move(e));
    return out;
}

Journal::Journal(std::string path) : path_(std::move(path)) {
    if (path_.empty()) return;
    {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        unstored_ = parse_journal(ss.str());
    }
    for (const JournalEntry& e : unstored_) next_seq_ = std::max(next_seq_, e.seq + 1);
    // Start the file afresh with what is still to be stored, so its marks and any cut-off tail
    // do not carry over.
    reopen(true);
    std::string again;
    for (const JournalEntry& e : unstored_) again += journal_entry_text(e);
    write_all(again);
}

Journal::~Journal() {
    if (file_) std::fclose(file_);
}

void Journal::reopen(bool empty) {
    if (file_) std::fclose(file_);
    file_ = std::fopen(path_.c_str(), empty ? "wb" : "ab");
    if (!file_) throw std::runtime_error("cannot open " + path_ + ": " + std::strerror(errno));
}

// Each write reaches the file before it returns (the system's cache keeps it if the program
// ends), so only a crash of the whole machine can cut a tail.
void Journal::write_all(const std::string& text) {
    if (!file_ || text.empty()) return;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0)
        throw std::runtime_error("cannot write " + path_ + ": " + std::strerror(errno));
}

uint64_t Journal::append(const std::string& program_id, const adif::AdifRecord& record) {
    JournalEntry e{next_seq_, program_id, record};
    write_all(journal_entry_text(e));
    return next_seq_++;
}

void Journal::mark_stored(const std::vector<uint64_t>& seqs, bool nothing_left) {
    if (!file_) return;
    if (nothing_left) return reopen(true);
    std::string t;
    for (uint64_t s : seqs) t += journal_mark_text(s);
    write_all(t);
}

}  // namespace digimode
