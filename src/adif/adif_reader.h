// Reading ADIF logs written by other programs: ADI (3.1.x and older 2.x) and ADX (XML). Owns the
// tolerance real files need: tags in any case, header or none, type letters, byte- or
// character-counted lengths, Latin-1 fields, garbage between fields, lengths past the end, and
// records too large to be contacts (read past, never held).
// Pure, no files, any thread (a reader object is used by one thread at a time).
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace adif {

// The one error text of input that is no ADIF log at all (a picture, an empty file, a CSV).
inline constexpr std::string_view kNotAdif = "The file does not look like an ADIF log.";

struct AdifField {
    std::string name;   // upper case
    std::string value;  // UTF-8
};

struct AdifRecord {
    std::vector<AdifField> fields;  // in file order
    size_t number = 0;              // 1-based position of the record in the file
    bool complete = true;           // false: the file ended before this record's <EOR>
    bool windows_1252 = false;      // a field was not UTF-8 and was read as Windows-1252
    bool too_large = false;         // over kMaxRecordFields fields or kMaxRecordBytes: read past, no fields
    bool broken = false;            // an ADX record that is not well-formed XML: no fields
    // The value of the first field of that (upper-case) name, or null.
    const std::string* find(std::string_view name) const;
};

// A record beyond these is no contact (a record that never ends, a hostile file): its fields are
// read past without being kept, so memory stays near the file's size whatever its shape.
inline constexpr size_t kMaxRecordFields = 10000;
inline constexpr size_t kMaxRecordBytes = 16u << 20;

struct AdifLog {
    std::vector<AdifField> header;
    std::vector<AdifRecord> records;
    bool has_header = false;
    bool cancelled = false;            // the progress callback asked to stop
    std::optional<std::string> error;  // kNotAdif when the input is no ADIF log
};

class AdifReaderImpl;

// Pulls one record at a time, so a large file is mapped and stored without every record held
// in memory (an ADX file too: its elements are walked, and each record parsed on its own). `bytes` must outlive the reader. own_program_id: the PROGRAMID of this program's own
// exports, whose lengths count characters (the reading that decides when both are clean).
class AdifReader {
public:
    explicit AdifReader(std::string_view bytes, std::string_view own_program_id = {});
    ~AdifReader();
    AdifReader(const AdifReader&) = delete;
    AdifReader& operator=(const AdifReader&) = delete;

    // The next record into `out` (its storage is reused); false at the end of the input.
    bool next(AdifRecord& out);
    size_t records_read() const;
    // Records the whole input probably holds, from the bytes read so far (0 before the first).
    size_t estimate() const;
    size_t bytes_read() const;
    bool has_header() const;
    const std::vector<AdifField>& header() const;
    // Some field so far was not UTF-8 and was read as Windows-1252 (Latin-1 with the letters of
    // 0x80-0x9F); the encoding is decided field by field, so valid UTF-8 around it stays UTF-8.
    bool latin1() const;
    // Makes next() stop soon (within a few thousand tags, even inside one endless record) and
    // return false once *stop is set; stopped() then tells.
    void stop_when(const std::atomic<bool>* stop);
    bool stopped() const;
    // Set once next() has returned false: kNotAdif when neither a header nor a record was found.
    const std::optional<std::string>& error() const;

private:
    std::unique_ptr<AdifReaderImpl> impl_;
};

// Every record of an ADI or ADX file. `progress(done, estimate)` is called after every 1,000
// records; returning false stops the reading (cancelled set, the records so far kept).
AdifLog read_adif(std::string_view bytes, const std::function<bool(size_t done, size_t estimate)>& progress = {},
                  std::string_view own_program_id = {});

// The first record of a piece of ADIF text (a header before it is passed over; the <EOR> may be
// missing), as a digital-mode program sends one logged contact; nullopt when it holds no field.
std::optional<AdifRecord> read_adif_record(std::string_view text);

}  // namespace adif
