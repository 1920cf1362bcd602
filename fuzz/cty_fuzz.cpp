// The cty.dat reader on arbitrary bytes: parses or gives a reason, never fails otherwise; a table it
// accepts resolves a few calls (plain, exact, portable, hostile) without harm, and every entity it
// returns carries a zone and continent the reader checked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dxcc/cty.h"
#include "dxcc/resolver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto table = dxcc::parse_cty_dat(text, &error);
    if (!table) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (table->entities().empty()) std::abort();
    static const char* kCalls[] = {"W1AW", "JA1XYZ", "VP8/G4ABC", "G4ABC/P", "W1AW/KH6", "KG4AB", "KG4ABC",
                                   "W1AW/4", "W1AW/MM", "k2kw", "3D2AG/P", "[exec ls]", "A/B/C/D/E/F/G", ""};
    for (const char* call : kCalls) {
        auto e = dxcc::resolve(*table, call);
        if (e && (e->cq_zone < 1 || e->cq_zone > 40 || e->itu_zone < 1 || e->itu_zone > 90 || e->continent.size() != 2))
            std::abort();
    }
    // The input's own first line as a call, too.
    (void)dxcc::resolve(*table, text.substr(0, std::min<size_t>(text.size(), 40)));
    return 0;
}
