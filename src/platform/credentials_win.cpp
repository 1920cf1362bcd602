// The Windows half of the credential store: generic credentials of the Credential Manager, one
// per name, target "Halvoran Logbook/{name}", the secret as UTF-8 bytes of the blob.
#ifdef _WIN32

#include "platform/credentials.h"

#include <string>

#include <windows.h>
#include <wincred.h>

namespace credentials {
namespace {

// Converts in two passes: the first call, given no buffer, returns the length in wide characters,
// and the second fills a string of that size. Empty input returns early because
// MultiByteToWideChar treats a zero length as an error.
std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::wstring target(const std::string& name) { return L"Halvoran Logbook/" + widen(name); }

// Reads the thread's last error, so it belongs directly after the call that failed.
std::string failure(const char* what) {
    return std::string("the Credential Manager could not ") + what + " (error " + std::to_string(GetLastError()) + ")";
}

}  // namespace

Outcome store(const std::string& name, const std::string& secret) {
    std::wstring t = target(name);
    // The structure only points at `t`, `user` and the secret's bytes, so all three must outlive
    // CredWriteW. The blob size counts bytes, with no terminator.
    CREDENTIALW cred{};
    cred.Type = CRED_TYPE_GENERIC;
    cred.TargetName = t.data();
    cred.CredentialBlobSize = static_cast<DWORD>(secret.size());
    cred.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(secret.data()));
    cred.Persist = CRED_PERSIST_LOCAL_MACHINE;
    std::wstring user = L"halvoran-logbook";
    cred.UserName = user.data();
    if (!CredWriteW(&cred, 0)) return {false, failure("store the credential")};
    return {true, {}};
}

std::optional<std::string> lookup(const std::string& name, Outcome& outcome) {
    std::wstring t = target(name);
    PCREDENTIALW cred = nullptr;
    if (!CredReadW(t.c_str(), CRED_TYPE_GENERIC, 0, &cred)) {
        // A missing entry is still an answer from the store, so `ok` stays true.
        if (GetLastError() == ERROR_NOT_FOUND) {
            outcome = {true, {}};
            return std::nullopt;
        }
        outcome = {false, failure("read the credential")};
        return std::nullopt;
    }
    // The blob has a length but no terminator; copy it first, then wipe the system's buffer, then
    // free it.
    std::string value(reinterpret_cast<const char*>(cred->CredentialBlob), cred->CredentialBlobSize);
    SecureZeroMemory(cred->CredentialBlob, cred->CredentialBlobSize);
    CredFree(cred);
    outcome = {true, {}};
    return value;
}

Outcome forget(const std::string& name) {
    std::wstring t = target(name);
    // Nothing to delete counts as success, so forgetting the same name twice gives ok both times.
    if (!CredDeleteW(t.c_str(), CRED_TYPE_GENERIC, 0) && GetLastError() != ERROR_NOT_FOUND)
        return {false, failure("remove the credential")};
    return {true, {}};
}

}  // namespace credentials

#endif
