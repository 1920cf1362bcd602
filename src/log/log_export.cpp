// The two export buttons of the log list: ask for a file, write the whole log, report.
#include "log/log_tab.h"

#include "adif/adif.h"
#include "adif/csv_export.h"
#include "adif/export_file.h"

namespace {

FileDialogOptions export_dialog(const char* extension, const char* type_name, const char* pattern,
                                const char* initial) {
    FileDialogOptions o;
    o.default_extension = extension;
    o.types = {{type_name, pattern}};
    o.initial_file = initial;
    return o;
}

}  // namespace

// Builds the whole text in memory first and then writes it; the report filled while building
// supplies the closing status. A dialog left without a path ends the export silently.
void LogTab::export_adif() {
    auto path = ui_.dialogs.save_file(export_dialog(".adi", "ADIF", "*.adi", "amateur-radio-logbook.adi"));
    if (!path || path->empty()) return;
    adif::ExportReport report;
    std::string text = adif::document(db_.rows(), adif::kLineEnd, config_.program_id, &report);
    try {
        write_export_file(*path, text);
    } catch (const ExportFileError& e) {
        // A file that cannot be written is told in the status line, and the return keeps the
        // success text from replacing it.
        ui_.status(std::string("ADIF export failed: ") + e.what());
        return;
    }
    ui_.status(adif::export_status(report));
}

void LogTab::export_csv() {
    auto path = ui_.dialogs.save_file(export_dialog(".csv", "CSV", "*.csv", "amateur-radio-logbook.csv"));
    if (!path || path->empty()) return;
    // The rows are held in a variable because their number is needed again for the status after
    // the file is written.
    std::vector<Row> rows = db_.rows();
    try {
        write_export_file(*path, csv_export::document(rows));
    } catch (const ExportFileError& e) {
        ui_.status(std::string("CSV export failed: ") + e.what());
        return;
    }
    ui_.status("Exported " + std::to_string(rows.size()) + " contacts to CSV");
}
