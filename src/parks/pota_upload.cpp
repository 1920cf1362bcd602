// "Export for POTA…" of the log tab. UI thread only.
#include "parks/pota_upload.h"

#include <optional>

#include "domain/settings_keys.h"
#include "parks/pota_export.h"
#include "parks/activation.h"
#include "platform/text.h"

namespace {
// The station settings' key of the own callsign (the Station Settings window writes it).
}  // namespace

PotaUpload::PotaUpload(Ui& ui, ContactStore& db, SettingsStore& settings, std::string program_id)
    : ui_(ui), db_(db), settings_(settings), program_id_(std::move(program_id)) {}

// Asks everything first, then reads the store, builds all the files in memory and only then
// writes, so a cancelled or refused answer returns before any contact is read.
void PotaUpload::export_pota() {
    const std::string title = parks::EXPORT_BOX_TITLE;
    const std::optional<std::string> folder = ui_.dialogs.choose_folder("Export for POTA: choose a folder");
    if (!folder) return;

    // Taken once, so the date shown in the prompt and the one an empty answer stands for agree
    // even if UTC midnight passes while the prompt is open.
    const std::string today = parks::utc_day(ui_.now());
    const std::optional<std::string> typed = ui_.dialogs.prompt(
        title, "UTC days to export: YYYY-MM-DD, or YYYY-MM-DD to YYYY-MM-DD.\nLeave empty for today (" + today + ").");
    if (!typed) return;
    const std::optional<parks::DayRange> days = parks::parse_day_range(*typed, today);
    if (!days) {
        ui_.dialogs.warning(title, "Enter the UTC days as YYYY-MM-DD or YYYY-MM-DD to YYYY-MM-DD.");
        return;
    }

    // A setting of blanks only trims to empty and leads to the question below; the answer serves
    // this export alone and is not stored.
    std::string station = text::upper_ascii(text::trim_ascii(settings_.get_setting(settings_keys::station_call)));
    if (station.empty()) {
        const std::optional<std::string> answer =
            ui_.dialogs.prompt("Station Callsign", "Station callsign for the upload files (for example W1AW/P):");
        if (!answer) return;
        station = text::upper_ascii(text::trim_ascii(*answer));
        if (parks::station_file_part(station).empty()) {
            ui_.dialogs.warning("Station Callsign", "Enter the station callsign to name the upload files.");
            return;
        }
    }

    // For "2026-03-12 to 2026-03-14" the store is asked with 2026-03-12 and 2026-03-15; rows
    // outside the typed days are passed over by build_pota_export.
    const std::optional<std::string> after_last = parks::day_after(days->last_day);
    const std::vector<PotaContact> rows = db_.pota_contacts_between(days->first_day, after_last.value_or(days->last_day));
    parks::PotaExportRequest request{station, "", program_id_, days->first_day, days->last_day};
    parks::PotaExport result;
    try {
        // A refusal here comes before the first write; a failure in the next call can leave
        // earlier files of the same export in the folder.
        result = parks::build_pota_export(rows, request);
        parks::write_pota_files(*folder, result.files);
    } catch (const parks::PotaExportError& e) {
        ui_.status("POTA export failed: " + std::string(e.what()));
        ui_.dialogs.warning(title, "The upload files could not be written.\n\n" + std::string(e.what()));
        return;
    }
    // Also reached with no files: the status then says "0 files" and the box explains that no
    // activation contacts were found.
    ui_.status("POTA export complete \u2022 " + std::to_string(result.files.size()) +
               (result.files.size() == 1 ? " file" : " files") + " in " + *folder);
    ui_.dialogs.info(title, parks::export_box_text(result, *folder));
}
