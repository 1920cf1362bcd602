// A TrustedQSL data folder for tests: a test root and a callsign certificate (TE1ST, DXCC 230,
// contacts 2000-2030) made with openssl at test time, the key file, the station location
// "Test Home", and a home folder whose ~/.tqslapp sends uploads to a test server. Sets TQSLDIR
// and HOME for its lifetime. A fresh one per test: tqsl keeps its own record of uploads.
#pragma once

#include <optional>
#include <string>

#include "support/temp_dir.h"

class TqslFixture {
public:
    // upload_url: the address tqsl posts the signed log to.
    explicit TqslFixture(const std::string& upload_url);
    const std::string& tqsl_dir() const { return tqsl_dir_; }
    static constexpr const char* kLocation = "Test Home";
    static constexpr const char* kCall = "TE1ST";
    // The upload pages of LoTW, as tqsl reads them.
    static std::string accepted_page();
    static std::string rejected_page(const std::string& message);

private:
    TempDir dir_;
    std::string tqsl_dir_;
    std::optional<EnvGuard> home_, tqsldir_;
};
