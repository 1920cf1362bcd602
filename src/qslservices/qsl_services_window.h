// The "QSL Services" window: LoTW through TrustedQSL, the QRZ Logbook and eQSL, each with its
// names and secrets, its upload and download buttons, and one box that says what each run did.
// Secrets go to the credential store (kept for this run only where none answers); names to the
// settings. UI thread only; each run works on a worker, one at a time, "Cancel" ends tqsl. The
// credential store is asked on workers too (it can block): the window opens at once and the
// secrets fill in when the store answers.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/tk.h"
#include "platform/ui.h"
#include "qslservices/service_clients.h"
#include "domain/confirmation_records.h"
#include "store/row.h"

class ConfirmationStore;
class SettingsStore;

class QslServicesWindow {
public:
    QslServicesWindow(Ui& ui, ConfirmationStore& store, SettingsStore& settings, qslservices::ServiceSettings services);
    ~QslServicesWindow();

    // Opens the window (or raises it).
    void open_qsl_services();
    void close();

    void upload_to_lotw();
    void download_lotw_confirmations();
    void upload_to_qrz_logbook();
    void upload_to_eqsl();
    void download_eqsl_confirmations();
    void cancel();  // ends the running tqsl

    // A contact was saved: with "Upload each new contact" on, the new unsent ones go to the QRZ
    // Logbook in the background.
    void contacts_saved();
    // A logged contact was edited: services that had it get it again.
    void contact_edited(long long id);

    // Notification: confirmations were written (the award window counts them).
    Signal<> confirmations_changed;

    // Read by tests.
    static constexpr const char* kPath = ".qslservices";
    bool is_open() const;
    bool busy() const { return busy_; }
    std::string box_text() const;         // what the last run said
    std::string credential_note() const;  // "" while the credential store answers
    bool secrets_read() const { return secrets_ == SecretsRead::done; }  // the store answered (or failed)
    const tk::Var& var(const std::string& key) const;  // tqsl, location, lotw_user, lotw_password, ...
    void set_service_settings(const qslservices::ServiceSettings& s) { services_ = s; }

private:
    // The secret as this run knows it: read from the store, or saved in this run ("" when neither).
    std::string secret(const std::string& name) const;
    void read_secrets();  // asks the store on a worker, once per run
    void secrets_arrived(std::map<std::string, std::optional<std::string>> found, const std::string& error);
    void keep_secret(const std::string& name, const std::string& value);
    void write_secret(const std::string& name);  // on a worker, one write per name at a time
    void show_note();
    void save_fields();
    bool start(const std::string& what);
    void finish(const std::string& text);
    void show(const std::string& text);
    void say(const std::string& text);  // a message that starts no run
    std::string today() const;
    void qrz_run(const std::vector<Row>& rows, bool quiet);
    // Writes a report's matched confirmations a slice per turn of the event loop (a large report
    // never holds the window), then done(how many were new).
    void apply_matches(QslService service, std::shared_ptr<const std::vector<ConfirmationUpdate>> updates,
                       size_t from, size_t fresh, std::function<void(size_t)> done);

    Ui& ui_;
    ConfirmationStore& store_;
    SettingsStore& settings_;
    qslservices::ServiceSettings services_;
    std::map<std::string, tk::Var> vars_;
    enum class SecretsRead { no, reading, done };
    SecretsRead secrets_ = SecretsRead::no;
    std::map<std::string, std::string> held_;  // the secrets of this run, by name (store or typed)
    std::set<std::string> writing_;            // names with a store write on a worker
    bool auto_waits_for_key_ = false;          // a save waits for the QRZ key's read
    std::string credential_note_;
    std::string box_;
    bool busy_ = false;
    bool qrz_auto_busy_ = false;
    long long auto_after_id_ = 0;
    std::shared_ptr<process::CancelSignal> cancel_;
    tk::TimerId apply_timer_ = 0;
};
