/*
 * Exports the contact log through one page loop that both formats share. The two public functions
 * supply only the reading order, a header writer and a row formatter; run_export owns the reader,
 * the file and the outcome. Rows travel from the reader into a text buffer and on to the file
 * writer, one page at a time. Only a run that reaches the empty last page commits the file, so a
 * cancel or an exception leaves through the writer's destructor.
 */
#include "adif/export_job.h"

#include <algorithm>

#include "adif/csv_export.h"
#include "adif/export_file.h"
#include "platform/text.h"
#include "store/contact_export.h"

namespace adif {

namespace {

constexpr size_t kPage = 2000;

template <class Write>
ExportOutcome run_export(const std::string& db_path, const std::string& file_path, ContactExportReader::Order order,
                         const std::atomic<bool>& cancel, const std::function<void(const ExportProgress&)>& progress,
                         const std::function<void(ExportFileWriter&, ContactExportReader&, size_t total)>& header,
                         Write write_row) {
    ExportOutcome out;
    // The log is opened and counted before the file is created, so a log that can't be read leaves
    // no temporary file behind.
    ContactExportReader reader(db_path, order);
    const size_t total = reader.count();
    ExportFileWriter file(file_path);
    header(file, reader, total);
    std::string text;
    while (true) {
        // Also checked before the read that finds no more rows, so a cancel during the last page
        // still stops the commit.
        if (cancel.load()) {
            out.cancelled = true;
            return out;  // the writer removes its temporary file
        }
        const std::vector<Row> page = reader.next_page(kPage);
        if (page.empty()) break;
        text.clear();
        // The report gathers over all pages; the CSV formatter ignores it, which leaves its counts
        // at their defaults.
        for (const Row& row : page) write_row(text, row, out.report);
        file.write(text);
        out.contacts += page.size();
        // The count was taken before the first page and the log may have grown since. With 4,000
        // counted and 4,001 written, the report is 4,001 of 4,001, never more than the total. An
        // empty `progress` must be skipped, as calling it would throw.
        if (progress) progress({out.contacts, std::max(total, out.contacts)});
    }
    file.commit();
    return out;
}

}  // namespace

ExportOutcome run_adif_export(const std::string& db_path, const std::string& file_path, std::string_view program_id,
                              const std::atomic<bool>& cancel,
                              const std::function<void(const ExportProgress&)>& progress) {
    const std::string head = tag("ADIF_VER", "3.1.4") + tag("PROGRAMID", program_id) + "<EOH>" + std::string(kLineEnd);
    return run_export(
        db_path, file_path, ContactExportReader::Order::OldestFirst, cancel, progress,
        [&](ExportFileWriter& f, ContactExportReader&, size_t) { f.write(head); },
        [](std::string& text, const Row& row, ExportReport& report) {
            text += record(row, &report);
            text += kLineEnd;
        });
}

ExportOutcome run_csv_export(const std::string& db_path, const std::string& file_path,
                             const std::atomic<bool>& cancel,
                             const std::function<void(const ExportProgress&)>& progress) {
    return run_export(
        db_path, file_path, ContactExportReader::Order::NewestFirst, cancel, progress,
        [](ExportFileWriter& f, ContactExportReader& r, size_t total) {
            // An empty log has no row to take the column names from: the two the header then holds.
            f.write(csv_export::header_text(total == 0 ? csv_export::header({}) : r.columns()));
        },
        [](std::string& text, const Row& row, ExportReport&) { csv_export::append_row(text, row); });
}

std::string export_progress_text(const ExportProgress& p) {
    return "Exporting " + text::thousands(static_cast<long long>(p.done)) + " of " +
           text::thousands(static_cast<long long>(p.total)) + " contacts\u2026";
}

}  // namespace adif
