/*
 * Runs an ADIF import from button to closing box without holding up the window. The UI thread
 * picks the file, gathers all the worker needs into a job and starts the task; the worker copies
 * the log, imports, and posts status texts back. The result returns to the UI thread, where
 * _finished or _failed frees the buttons and tells the outcome. The two threads share only the
 * cancel flag, and a generation number ties each posted text to its run. build must come before an
 * import, because starting one configures the buttons made there.
 */
#include "log/log_import.h"

#include <chrono>
#include <filesystem>
#include <optional>

#include "platform/background.h"
#include "store/backup.h"

namespace {
constexpr const char* kTitle = "Import ADIF";
// Limits the status line to about ten progress texts a second, however often the import reports.
constexpr auto kProgressEvery = std::chrono::milliseconds(100);
}  // namespace

LogImport::LogImport(Ui& ui, LogConnection& log_file, ContactStore& db, LogImportConfig config)
    : ui_(ui), log_file_(log_file), db_(db), config_(std::move(config)) {}

void LogImport::build(const std::string& toolbar, const std::function<void(const std::string&)>& place) {
    tk::Interp& ip = ui_.interp;
    toolbar_ = toolbar;
    import_button_ = toolbar + ".import_adif";
    cancel_button_ = toolbar + ".cancel_import";
    ip.call({"ttk::button", import_button_, "-text", "Import ADIF", "-command",
             ip.action("import_adif", [this] { import_adif(); })});
    // Beside the exports: the log tab places it.
    if (place) place(import_button_);
    else ip.call({"pack", import_button_, "-side", "left", "-padx", 5});
    // Packed only while an import runs.
    ip.call({"ttk::button", cancel_button_, "-text", "Cancel Import", "-command",
             ip.action("cancel_import", [this] { cancel_import(); })});
}

void LogImport::import_adif() {
    // The toolbar button is disabled during an import, but this method is public and can be called
    // without it; start_import checks again for the same reason, and because time passes while the
    // dialog is open.
    if (running_) return;
    FileDialogOptions o;
    o.title = kTitle;
    o.types = {{"ADIF files", "*.adi *.adif"}, {"All files", "*.*"}};
    auto path = ui_.dialogs.open_file(o);
    if (!path || path->empty()) return;
    start_import(*path);
}

namespace {
// What the import's worker hands back: the outcome, or why the copy before it failed.
struct ImportRun {
    adif::ImportOutcome outcome;
    // When set, the import was never started and the outcome holds only its defaults, so this is
    // looked at first.
    std::optional<std::string> backup_failure;
};
}  // namespace

// The result can be empty in two ways, from a missing source or from a source that returns an
// empty filler, so a caller must test it before calling it.
std::function<void(Contact&)> LogImport::entity_fill() const {
    return config_.entity_source ? config_.entity_source() : std::function<void(Contact&)>{};
}

void LogImport::start_import(const std::string& path) {
    if (running_) return;
    file_name_ = std::filesystem::path(path).filename().string();
    // Each run gets a flag of its own. The worker holds a share of it, so the flag lives as long
    // as the worker does, and a new import cannot clear the cancel of an older one.
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    const uint64_t gen = ++generation_;
    _set_running(true);
    ui_.status("Importing " + file_name_ + "\u2026");

    // Both sources are called here on the UI thread, and the worker receives only their results.
    adif::ImportJob job{path, config_.db_path, config_.program_id,
                        config_.fips_source ? config_.fips_source() : adif::FipsLookup{}, entity_fill()};
    tk::Poster poster = ui_.interp.poster();
    auto cancel = cancel_;
    std::string name = file_name_;
    const std::string data_folder = config_.data_folder;
    const auto now = ui_.now();
    // Runs on the UI thread; a post of an earlier or finished import is ignored.
    auto show = [this, gen](std::string text) {
        if (running_ && gen == generation_) ui_.status(text);
    };
    start_task<ImportRun>(
        poster,
        [job = std::move(job), cancel, poster, name, data_folder, now, show]() {
            ImportRun run;
            // The copy comes first, on this worker: a log another program holds is waited for
            // here (the window goes on; "Cancel Import" ends the wait), and a log that cannot be
            // copied is not imported into.
            backup::CopyControl control;
            // A bare pointer is enough, as the task's own copy of the shared pointer keeps the
            // flag alive during the copy.
            control.cancel = cancel.get();
            control.on_waiting = [&] {
                poster.post([show] { show("Waiting for the log (in use by another program)\u2026"); });
            };
            std::filesystem::path copy;
            try {
                copy = backup::backup_file(job.db_path, data_folder, now, backup::Kind::Import, false, control);
            } catch (const backup::Cancelled&) {
                // Cancelling the wait is reported as a cancelled import and not as a failed
                // backup, so it ends with a status text and no box.
                run.outcome.cancelled = true;
                return run;
            } catch (const std::exception& e) {
                run.backup_failure = e.what();
                return run;
            }
            // Takes back the "Waiting for the log" text, which would otherwise stay until the
            // first progress report.
            poster.post([show, name] { show("Importing " + name + "\u2026"); });
            auto last = std::chrono::steady_clock::now();
            try {
                run.outcome = adif::run_import(job, *cancel, [&](const adif::ImportProgress& p) {
                    const auto t = std::chrono::steady_clock::now();
                    // The clock starts just before the import. Reports at 40, 90 and 130 ms give
                    // one text, at 130, and the next cannot come before 230.
                    if (t - last < kProgressEvery) return;
                    last = t;
                    poster.post([show, text = adif::import_progress_text(name, p)] { show(text); });
                });
            } catch (...) {
                // The copy is removed before the exception goes on to _failed. The error code form
                // of remove does not throw for a file it cannot delete, so the first failure is
                // the one reported.
                std::error_code ec;
                std::filesystem::remove(copy, ec);
                throw;
            }
            // The copy is kept only for an import that wrote something (then the newest five
            // import copies stay); one that wrote nothing, or read no ADIF, leaves no copy.
            std::error_code ec;
            if (run.outcome.imported == 0)
                std::filesystem::remove(copy, ec);
            else
                backup::prune(data_folder, backup::Kind::Import);
            return run;
        },
        [this](ImportRun run) {
            if (run.backup_failure) {
                _set_running(false);
                ui_.status("Nothing imported from " + file_name_);
                ui_.dialogs.info(kTitle, "The log could not be backed up, so nothing was imported.\n\n" +
                                             *run.backup_failure);
                return;
            }
            _finished(run.outcome);
        },
        [this](std::string why) { _failed(why); });
}

// Only raises the flag. The import counts as running until the worker has noticed and handed back
// its outcome, so the buttons change in _finished and not here.
void LogImport::cancel_import() {
    if (!running_ || !cancel_) return;
    cancel_->store(true);
    ui_.status("Cancelling the import of " + file_name_ + "\u2026");
}

// Keeps the flag and both buttons in step. Forgetting the cancel button only unpacks it, so the
// same widget is packed again for the next import.
void LogImport::_set_running(bool on) {
    running_ = on;
    tk::Interp& ip = ui_.interp;
    ip.call({import_button_, "configure", "-state", on ? "disabled" : "normal"});
    if (on)
        ip.call({"pack", cancel_button_, "-side", "left", "-after", import_button_});
    else
        ip.call({"pack", "forget", cancel_button_});
}

void LogImport::_finished(const adif::ImportOutcome& outcome) {
    _set_running(false);
    if (outcome.cancelled) {
        ui_.status("Import of " + file_name_ + " cancelled \u2022 the log is unchanged");
        return;
    }
    if (outcome.error) {
        ui_.status("Nothing imported from " + file_name_);
        ui_.dialogs.info(kTitle, *outcome.error);
        return;
    }
    // Emitted ahead of the closing box, and only if contacts were stored; a file that added none
    // still gets its status and summary.
    if (outcome.imported > 0) imported.emit();
    ui_.status("Imported " + std::to_string(outcome.imported) + " contacts from " + file_name_);
    ui_.dialogs.info(kTitle, adif::import_summary(outcome));
}

void LogImport::_failed(const std::string& why) {
    _set_running(false);
    ui_.status("Nothing imported from " + file_name_);
    ui_.dialogs.info(kTitle, "The import failed, so nothing was imported.\n\n" + why);
}
