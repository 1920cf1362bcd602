// The journal of digital-mode contacts received and not yet stored: a small append-only file
// beside the log, one entry per contact as it arrives and one mark per contact once its commit
// is done, so a crash or a quit between the datagram and the commit loses nothing. The file is
// emptied whenever nothing is left to store. One owner thread (the UI thread of StationLinks).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "adif/adif_reader.h"

namespace digimode {

struct JournalEntry {
    uint64_t seq = 0;        // its number within the file
    std::string program_id;  // the program that sent it ("WSJT-X")
    adif::AdifRecord record; // the contact's fields as received
};

// The text of one entry and of one mark, and the entries of a journal's text not marked stored,
// in file order. A tail that a crash cut short, or any line that does not read, ends the reading
// (everything before it is kept). Pure.
std::string journal_entry_text(const JournalEntry& e);
std::string journal_mark_text(uint64_t seq);
std::vector<JournalEntry> parse_journal(std::string_view text);

class Journal {
public:
    // Opens (creating) the file at `path`; an empty path keeps the journal in memory only.
    // Throws std::runtime_error with the reason when the file cannot be opened.
    explicit Journal(std::string path);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // The entries the file holds that were never marked stored (read at start).
    std::vector<JournalEntry> take_unstored() { return std::move(unstored_); }
    // Writes the entry and returns its number. Throws std::runtime_error when it cannot be written.
    uint64_t append(const std::string& program_id, const adif::AdifRecord& record);
    // Marks these entries stored; with nothing left unstored the file is emptied.
    void mark_stored(const std::vector<uint64_t>& seqs, bool nothing_left);
    const std::string& path() const { return path_; }

private:
    void reopen(bool empty);
    void write_all(const std::string& text);
    std::string path_;
    std::FILE* file_ = nullptr;
    uint64_t next_seq_ = 1;
    std::vector<JournalEntry> unstored_;
};

}  // namespace digimode
