#include "log/log_import.h"

#include <chrono>
#include <filesystem>

#include "platform/background.h"
#include "store/backup.h"

namespace {
constexpr const char* kTitle = "Import ADIF";
constexpr auto kProgressEvery = std::chrono::milliseconds(100);
}  // namespace

LogImport::LogImport(Ui& ui, LogConnection& log_file, ContactStore& db, LogImportConfig config)
    : ui_(ui), log_file_(log_file), db_(db), config_(std::move(config)) {}

void LogImport::_build(const std::string& toolbar) {
    tk::Interp& ip = ui_.interp;
    toolbar_ = toolbar;
    import_button_ = toolbar + ".import_adif";
    cancel_button_ = toolbar + ".cancel_import";
    ip.call({"ttk::button", import_button_, "-text", "Import ADIF", "-command",
             ip.action("import_adif", [this] { import_adif(); })});
    // Beside the exports: after "Export CSV", else after the last button packed on the left.
    std::string after;
    for (const tk::Obj& w : ip.call({"pack", "slaves", toolbar}).elements()) {
        const std::string path = w.text();
        if (ip.call({"dict", "get", ip.call({"pack", "info", path}), "-side"}).text() == "left") after = path;
        if (path == toolbar + ".csv") break;
    }
    if (after.empty())
        ip.call({"pack", import_button_, "-side", "left", "-padx", 5});
    else
        ip.call({"pack", import_button_, "-side", "left", "-padx", 5, "-after", after});
    // Packed only while an import runs.
    ip.call({"ttk::button", cancel_button_, "-text", "Cancel Import", "-command",
             ip.action("cancel_import", [this] { cancel_import(); })});
}

void LogImport::import_adif() {
    if (running_) return;
    FileDialogOptions o;
    o.title = kTitle;
    o.types = {{"ADIF files", "*.adi *.adif"}, {"All files", "*.*"}};
    auto path = ui_.dialogs.open_file(o);
    if (!path || path->empty()) return;
    start_import(*path);
}

void LogImport::start_import(const std::string& path) {
    if (running_) return;
    // The copy comes first: a log that cannot be copied is not imported into.
    try {
        backup::backup_log(log_file_.conn(), config_.data_folder, ui_.now());
    } catch (const std::exception& e) {
        ui_.dialogs.info(kTitle, std::string("The log could not be backed up, so nothing was imported.\n\n") + e.what());
        return;
    }
    file_name_ = std::filesystem::path(path).filename().string();
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    const uint64_t gen = ++generation_;
    _set_running(true);
    ui_.status("Importing " + file_name_ + "\u2026");

    adif::ImportJob job{path, config_.db_path, config_.program_id, fips_source ? fips_source() : adif::FipsLookup{},
                        entity_source ? entity_source() : std::function<void(Contact&)>{}};
    tk::Poster poster = ui_.interp.poster();
    auto cancel = cancel_;
    std::string name = file_name_;
    start_task(
        poster,
        [job = std::move(job), cancel, poster, name, gen, this]() {
            auto last = std::chrono::steady_clock::now();
            return adif::run_import(job, *cancel, [&](const adif::ImportProgress& p) {
                const auto now = std::chrono::steady_clock::now();
                if (now - last < kProgressEvery) return;
                last = now;
                // Runs on the UI thread; a post of an earlier or finished import is ignored.
                poster.post([this, gen, text = adif::import_progress_text(name, p)] {
                    if (running_ && gen == generation_) ui_.status(text);
                });
            });
        },
        [this](adif::ImportOutcome outcome) { _finished(outcome); },
        [this](std::string why) { _failed(why); });
}

void LogImport::cancel_import() {
    if (!running_ || !cancel_) return;
    cancel_->store(true);
    ui_.status("Cancelling the import of " + file_name_ + "\u2026");
}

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
    if (outcome.imported > 0 && on_imported) on_imported();
    ui_.status("Imported " + std::to_string(outcome.imported) + " contacts from " + file_name_);
    ui_.dialogs.info(kTitle, adif::import_summary(outcome));
}

void LogImport::_failed(const std::string& why) {
    _set_running(false);
    ui_.status("Nothing imported from " + file_name_);
    ui_.dialogs.info(kTitle, "The import failed, so nothing was imported.\n\n" + why);
}
