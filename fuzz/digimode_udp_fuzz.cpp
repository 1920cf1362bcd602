// The digital-mode datagram decoder on arbitrary bytes: never reads outside the input, and
// whatever it accepts carries clean UTF-8 text and encodes back to a datagram that decodes to
// the same message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_util.h"
#include "station/digimode_udp.h"

namespace {
void check_text(const std::string& s) {
    if (!fuzz_util::valid_utf8(s) || s.find('\0') != std::string::npos) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    digimode::DecodeResult r = digimode::decode(std::span<const uint8_t>(data, size));
    if (!r.ok) {
        if (r.error.empty()) std::abort();
        return 0;
    }
    std::visit([](const auto& m) { check_text(m.id); }, r.message);
    if (auto* q = std::get_if<digimode::QsoLogged>(&r.message)) {
        check_text(q->dx_call);
        check_text(q->comments);
        (void)q->time_on.utc_text();
        (void)q->time_off.utc_text_seconds();
    }
    if (auto* a = std::get_if<digimode::LoggedAdif>(&r.message)) check_text(a->adif);
    digimode::DecodeResult again = digimode::decode(digimode::encode(r.message, r.schema));
    if (!again.ok || !(again.message == r.message)) std::abort();
    return 0;
}
