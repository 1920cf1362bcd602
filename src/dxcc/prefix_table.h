// The program's current country-prefix table: the last table that could be read, kept when a
// reload fails, and the one status text a failure deserves. No Tk, no SQL; reload on any one
// thread at a time, and hand the shared table to others (a loaded CtyTable is never changed).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dxcc/cty.h"
#include "dxcc/resolver.h"

namespace dxcc {

class PrefixTable {
public:
    PrefixTable() = default;
    // For tests: package file paths other than those of hamradio-files.
    PrefixTable(std::string package_dat, std::string package_csv)
        : package_dat_(std::move(package_dat)), package_csv_(std::move(package_csv)) {}

    // Loads the table for `data_dir` (see load_cty). A table that could be read replaces the
    // current one; otherwise the current one stays. Returns "Country-prefix file unreadable:
    // {reason}" the first time a reason is met and empty text otherwise (also when the same
    // reason comes again), so the status bar says it once.
    std::string reload(const std::string& data_dir);

    // The current table, null before any table could be read.
    std::shared_ptr<const CtyTable> table() const { return table_; }

    // The entity of `callsign` with the current table; nullopt without a table.
    std::optional<Entity> resolve(std::string_view callsign) const {
        return table_ ? dxcc::resolve(*table_, callsign) : std::nullopt;
    }

private:
    std::string package_dat_{PACKAGE_CTY_DAT};
    std::string package_csv_{PACKAGE_CTY_CSV};
    std::shared_ptr<const CtyTable> table_;
    std::string last_reason_;
};

}  // namespace dxcc
