// The system credential store: passwords and keys by name, kept by the Secret Service (libsecret,
// credentials_linux.cpp) or the Windows Credential Manager (credentials_win.cpp), never in a file
// of ours. Blocking calls (a D-Bus round trip); any thread, no shared state of ours.
#pragma once

#include <optional>
#include <string>

namespace credentials {

// What a call could do. `unavailable` means no store answered (no Secret Service on the session
// bus, no session bus, a locked keyring that cannot be opened): keep the secret for this run only.
struct Outcome {
    bool ok = false;
    std::string error;  // why not, in words; never holds the secret
};

// Stores `secret` under `name` ("LoTW password"), replacing what was stored there.
Outcome store(const std::string& name, const std::string& secret);

// The secret stored under `name`: nullopt with ok true when none is stored, nullopt with ok
// false when no store answered.
std::optional<std::string> lookup(const std::string& name, Outcome& outcome);

// Removes what is stored under `name`; removing nothing is no error.
Outcome forget(const std::string& name);

}  // namespace credentials
