// The current country-prefix table. See prefix_table.h.
#include "dxcc/prefix_table.h"

namespace dxcc {

std::string PrefixTable::reload(const std::string& data_dir) {
    std::string reason;
    auto loaded = load_cty(data_dir, &reason, package_dat_, package_csv_);
    if (loaded) table_ = std::make_shared<const CtyTable>(std::move(*loaded));
    // The test is on the reason, not on loaded, because a fallback file can serve while another
    // failed. Clearing last_reason_ after a clean load lets the same failure be reported again
    // later.
    if (reason.empty() || reason == last_reason_) {
        if (reason.empty()) last_reason_.clear();
        return {};
    }
    last_reason_ = reason;
    return "Country-prefix file unreadable: " + reason;
}

}  // namespace dxcc
