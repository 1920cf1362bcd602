// The Secret Service half of the credential store, through libsecret's simple password calls.
// Each secret is an item of the default collection (the login keyring) with the attributes
// application = "halvoran-logbook" and name = the credential's name.
#ifndef _WIN32

#include "platform/credentials.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <cstdlib>

namespace credentials {
namespace {

// Whether a session bus is there to ask, as GLib finds it: the address in the environment, or
// the user's bus socket in the runtime folder. Without either GLib would start `dbus-launch`
// itself, forking this many-threaded process, and a child forked while another thread holds
// Tcl's allocator lock hangs in Tcl's fork handler, with the caller waiting for it for ever.
// So no bus means no store, said at once.
bool session_bus_known() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    struct stat st {};
    return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

constexpr const char* kNoBus = "no credential store answered (no session bus)";

const SecretSchema* schema() {
    static const SecretSchema s = {
        "org.halvoran.Logbook.Credential",
        SECRET_SCHEMA_NONE,
        {
            {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"name", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

constexpr const char* kApplication = "halvoran-logbook";

// Takes the error's message and frees it.
std::string take_message(GError* err) {
    std::string text = err && err->message ? err->message : "the credential store did not answer";
    if (err) g_error_free(err);
    return "no credential store answered (" + text + ")";
}

}  // namespace

Outcome store(const std::string& name, const std::string& secret) {
    if (!session_bus_known()) return {false, kNoBus};
    GError* err = nullptr;
    const std::string label = "Halvoran Logbook: " + name;
    gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                             nullptr, &err, "application", kApplication, "name", name.c_str(),
                                             nullptr);
    if (!ok || err) return {false, take_message(err)};
    return {true, {}};
}

std::optional<std::string> lookup(const std::string& name, Outcome& outcome) {
    if (!session_bus_known()) {
        outcome = {false, kNoBus};
        return std::nullopt;
    }
    GError* err = nullptr;
    gchar* found = secret_password_lookup_sync(schema(), nullptr, &err, "application", kApplication, "name",
                                               name.c_str(), nullptr);
    if (err) {
        if (found) secret_password_free(found);
        outcome = {false, take_message(err)};
        return std::nullopt;
    }
    outcome = {true, {}};
    if (!found) return std::nullopt;
    std::string value = found;
    secret_password_free(found);  // clears the memory before freeing it
    return value;
}

Outcome forget(const std::string& name) {
    if (!session_bus_known()) return {false, kNoBus};
    GError* err = nullptr;
    secret_password_clear_sync(schema(), nullptr, &err, "application", kApplication, "name", name.c_str(), nullptr);
    if (err) return {false, take_message(err)};
    return {true, {}};
}

}  // namespace credentials

#endif
