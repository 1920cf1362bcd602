// The two export buttons of the log list: ask for a file, then write the whole log on a worker.
#include "log/log_export.h"

#include <chrono>

#include "adif/export_job.h"
#include "log/log_tab.h"
#include "platform/background.h"

namespace {

constexpr auto kProgressEvery = std::chrono::milliseconds(100);

FileDialogOptions export_dialog(const char* extension, const char* type_name, const char* pattern,
                                const char* initial) {
    FileDialogOptions o;
    o.default_extension = extension;
    o.types = {{type_name, pattern}};
    o.initial_file = initial;
    return o;
}

}  // namespace

LogExport::LogExport(Ui& ui, std::string db_path, std::string program_id, std::string toolbar)
    : ui_(ui), db_path_(std::move(db_path)), program_id_(std::move(program_id)), toolbar_(std::move(toolbar)) {}

LogExport::~LogExport() {
    if (cancel_) cancel_->store(true);
}

void LogExport::_set_running(bool on) {
    running_ = on;
    for (const char* b : {".adif", ".csv"}) {
        const std::string path = toolbar_ + b;
        if (ui_.interp.call({"winfo", "exists", path}).text() == "1")
            ui_.interp.call({path, "state", on ? "disabled" : "!disabled"});
    }
}

void LogExport::start(Format format, const std::string& path, size_t contacts) {
    if (running_) return;
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    const uint64_t gen = ++generation_;
    _set_running(true);
    ui_.status(adif::export_progress_text({0, contacts}));
    tk::Poster poster = ui_.interp.poster();
    auto cancel = cancel_;
    start_task(
        poster,
        [format, path, db = db_path_, program = program_id_, cancel, poster, gen, this]() -> std::string {
            auto last = std::chrono::steady_clock::now() - kProgressEvery;
            auto report = [&](const adif::ExportProgress& p) {
                const auto now = std::chrono::steady_clock::now();
                if (now - last < kProgressEvery) return;
                last = now;
                // Runs on the UI thread; a post of an earlier or finished export is ignored.
                poster.post([this, gen, text = adif::export_progress_text(p)] {
                    if (running_ && gen == generation_) ui_.status(text);
                });
            };
            if (format == Format::Adif) {
                const adif::ExportOutcome o = adif::run_adif_export(db, path, program, *cancel, report);
                return o.cancelled ? std::string() : adif::export_status(o.report);
            }
            const adif::ExportOutcome o = adif::run_csv_export(db, path, *cancel, report);
            return o.cancelled ? std::string() : "Exported " + std::to_string(o.contacts) + " contacts to CSV";
        },
        [this, format](std::string status) { _finished(format, status); },
        [this, format](std::string why) {
            _finished(format, std::string(format == Format::Adif ? "ADIF" : "CSV") + " export failed: " + why);
        });
}

void LogExport::_finished(Format, const std::string& status) {
    _set_running(false);
    if (!status.empty()) ui_.status(status);
}

void LogTab::export_adif() {
    if (exports_ && exports_->running()) return;
    auto path = ui_.dialogs.save_file(export_dialog(".adi", "ADIF", "*.adi", "amateur-radio-logbook.adi"));
    if (!path || path->empty()) return;
    _exports().start(LogExport::Format::Adif, *path, static_cast<size_t>(db_.contact_count()));
}

void LogTab::export_csv() {
    if (exports_ && exports_->running()) return;
    auto path = ui_.dialogs.save_file(export_dialog(".csv", "CSV", "*.csv", "amateur-radio-logbook.csv"));
    if (!path || path->empty()) return;
    _exports().start(LogExport::Format::Csv, *path, static_cast<size_t>(db_.contact_count()));
}

bool LogTab::exporting() const { return exports_ && exports_->running(); }

LogExport& LogTab::_exports() {
    if (!exports_) {
        // The buttons sit beside the counter on the toolbar.
        const size_t dot = count_label_.rfind('.');
        const std::string toolbar = dot == std::string::npos ? std::string() : count_label_.substr(0, dot);
        exports_ = std::make_shared<LogExport>(ui_, config_.db_path, config_.program_id, toolbar);
    }
    return *exports_;
}
