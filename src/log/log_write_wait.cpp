// "Update Contact" and "Delete Selected" when another program holds the log: the write is tried
// at once, and when the log is locked it is done on a worker with a connection of its own while
// the window goes on. The status line says what waits and then the outcome; a failure stays on
// the tab and the form keeps the edit, so nothing is lost. Part of LogTab; UI thread only.
#include <memory>
#include <string>
#include <vector>

#include "log/log_list_view.h"
#include "log/log_tab.h"
#include "platform/background.h"
#include "platform/text.h"
#include "store/form_write.h"

namespace {

constexpr const char* kSaveMessage = "save";      // the standing message of a failed save or update
constexpr const char* kDeleteMessage = "delete";  // that of a failed delete

std::string deleted_text(size_t n) {
    return n == 1 ? std::string("1 contact") : text::thousands(static_cast<long long>(n)) + " contacts";
}

std::string not_deleted_text(size_t n, const std::string& why) {
    return (n == 1 ? std::string("The selected contact was")
                   : "The " + text::thousands(static_cast<long long>(n)) + " selected contacts were") +
           " NOT deleted: " + why;
}

}  // namespace

// While a write waits, the form's other writes and the edit's end wait for it.
void LogTab::_write_waits(const std::string& status) {
    save_pending_ = true;
    pending_status_ = status;
    for (const std::string* b : {&save_button_, &delete_button_, &cancel_button_})
        if (!b->empty()) ui_.interp.call({*b, "state", "disabled"});
    ui_.status(status);
}

void LogTab::_write_ended() {
    save_pending_ = false;
    pending_status_.clear();
    if (!cancel_button_.empty()) ui_.interp.call({cancel_button_, "state", "!disabled"});
    if (read_only()) return;
    for (const std::string* b : {&save_button_, &delete_button_})
        if (!b->empty()) ui_.interp.call({*b, "state", "!disabled"});
}

void LogTab::_store_update(long long id, const Contact& c) {
    auto failed = [this, call = c.callsign](const std::string& why) {
        // The form keeps the edit so nothing is lost; the line on the tab says why.
        ui_.keep(kSaveMessage, "Contact with " + call + " was NOT updated: " + why);
    };
    std::optional<bool> found;
    try {
        found = db_.update_unless_locked(id, c);
    } catch (const StoreError& e) {
        failed(e.what());
        return;
    }
    if (found) {
        _updated(id, c, *found);
        return;
    }
    _write_waits("Updating " + c.callsign + ": the log is in use by another program\u2026");
    start_task(
        ui_.interp.poster(),
        [path = config_.db_path, id, c, counted = std::make_shared<const FormWriteUnderWay>()] {
            return update_on_own_connection(path, id, c);
        },
        [this, id, c](bool stored) {
            _write_ended();
            _updated(id, c, stored);
        },
        [this, failed](const std::string& why) {
            _write_ended();
            failed(why);
        });
}

void LogTab::_updated(long long id, const Contact& c, bool found) {
    if (!found) {
        list_->contact_removed(id);
        _update_count();
        ui_.keep(kSaveMessage, "Contact with " + c.callsign + " was NOT updated: the contact no longer exists");
        return;
    }
    ++save_serial_;  // a lookup started before this update no longer fills the form
    ui_.resolve(kSaveMessage);
    contact_updated.emit(id);
    list_->contact_changed(id);
    _update_count();
    // Back to what the form held before the edit (mode, reports, parks), as "Cancel Edit" does.
    _restore_before_edit();
    ui_.status("Updated contact with " + c.callsign);
    contacts_changed.emit();
}

void LogTab::_store_delete(const std::vector<long long>& ids) {
    ui_.resolve(kDeleteMessage);
    const size_t n = ids.size();
    bool done = false;
    try {
        done = db_.remove_unless_locked(ids);
    } catch (const StoreError& e) {
        ui_.keep(kDeleteMessage, not_deleted_text(n, e.what()));
        return;
    }
    if (done) {
        _deleted(ids);
        return;
    }
    // The rows stay listed until the worker has deleted them.
    _write_waits("Deleting " + deleted_text(n) + ": the log is in use by another program\u2026");
    start_task(
        ui_.interp.poster(),
        [path = config_.db_path, ids, counted = std::make_shared<const FormWriteUnderWay>()] {
            remove_on_own_connection(path, ids);
            return true;
        },
        [this, ids](bool) {
            _write_ended();
            _deleted(ids);
        },
        [this, n](const std::string& why) {
            _write_ended();
            ui_.keep(kDeleteMessage, not_deleted_text(n, why));
        });
}

void LogTab::_deleted(const std::vector<long long>& ids) {
    for (long long id : ids) list_->contact_removed(id);
    _update_count();
    ui_.status("Deleted " + deleted_text(ids.size()));
    contacts_changed.emit();
}
