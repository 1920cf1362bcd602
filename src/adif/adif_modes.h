// The ADIF 3.1.4 mode enumeration: every MODE and the SUBMODEs listed under it, so the export
// writes a mode operators name by its submode ("FT4") as MODE MFSK with SUBMODE FT4, as a checking
// reader requires. Pure, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace adif {

struct AdifMode {
    std::string mode;     // "MFSK"
    std::string submode;  // "FT4"; "" when the stored mode is itself an ADIF mode
};

// The ADIF MODE and SUBMODE of a stored mode (letter case and blanks around aside; "PSK31" ->
// PSK/PSK31, "usb" -> SSB/USB, "FT8" -> FT8/""); nullopt when ADIF lists no such mode or submode
// ("Other", "", "DIGI").
std::optional<AdifMode> adif_mode(std::string_view stored_mode);

}  // namespace adif
