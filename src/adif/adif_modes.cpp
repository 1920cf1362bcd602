/*
 * Finds the ADIF MODE and SUBMODE for a mode name by one lookup in a hash map, in which modes and
 * submodes alike are keys. The map is built from a constant table on the first lookup that needs
 * it and is only read afterwards; since C++ makes that first initialisation thread-safe, callers
 * need no lock. Lookups are upper-cased first, so the table's names must be in upper case to be
 * found.
 */
#include "adif/adif_modes.h"

#include <unordered_map>

#include "platform/text.h"

namespace adif {

namespace {

// An empty submodes text means the mode has none. Blanks inside a name belong to it, as in "JT9E
// FAST", so none may be put around the bars.
struct ModeEntry {
    const char* mode;
    const char* submodes;  // "|"-separated, in ADIF's spelling
};

// The mode enumeration of ADIF 3.1.4 (modes that are only "import-only" aliases left out).
constexpr ModeEntry kModes[] = {
    {"AM", ""},
    {"ARDOP", ""},
    {"ATV", ""},
    {"CHIP", "CHIP64|CHIP128"},
    {"CLO", ""},
    {"CONTESTI", ""},
    {"CW", "PCW"},
    {"DIGITALVOICE", "C4FM|DMR|DSTAR|FREEDV|M17"},
    {"DOMINO", "DOM-M|DOM4|DOM5|DOM8|DOM11|DOM16|DOM22|DOM44|DOM88|DOMINOEX|DOMINOF"},
    {"DYNAMIC", "VARA HF|VARA SATELLITE|VARA FM 1200|VARA FM 9600"},
    {"FAX", ""},
    {"FM", ""},
    {"FSK441", ""},
    {"FT8", ""},
    {"HELL", "FMHELL|FSKHELL|HELL80|HELLX5|HELLX9|HFSK|PSKHELL|SLOWHELL"},
    {"ISCAT", "ISCAT-A|ISCAT-B"},
    {"JT4", "JT4A|JT4B|JT4C|JT4D|JT4E|JT4F|JT4G"},
    {"JT6M", ""},
    {"JT9", "JT9-1|JT9-2|JT9-5|JT9-10|JT9-30|JT9A|JT9B|JT9C|JT9D|JT9E|JT9E FAST|JT9F|JT9F FAST|JT9G|JT9G FAST|"
            "JT9H|JT9H FAST"},
    {"JT44", ""},
    {"JT65", "JT65A|JT65B|JT65B2|JT65C|JT65C2"},
    {"MFSK", "FSQCALL|FST4|FST4W|FT4|JS8|JTMS|MFSK4|MFSK8|MFSK11|MFSK16|MFSK22|MFSK31|MFSK32|MFSK64|MFSK64L|"
             "MFSK128|MFSK128L|Q65"},
    {"MSK144", ""},
    {"MT63", ""},
    {"OLIVIA", "OLIVIA 4/125|OLIVIA 4/250|OLIVIA 8/250|OLIVIA 8/500|OLIVIA 16/500|OLIVIA 16/1000|OLIVIA 32/1000"},
    {"OPERA", "OPERA-BEACON|OPERA-QSO"},
    {"PAC", "PAC2|PAC3|PAC4"},
    {"PAX", "PAX2"},
    {"PKT", ""},
    {"PSK", "8PSK125|8PSK125F|8PSK125FL|8PSK250|8PSK250F|8PSK250FL|8PSK500|8PSK500F|8PSK1000|8PSK1000F|"
            "8PSK1200F|FSK31|PSK10|PSK31|PSK63|PSK63F|PSK63RC10|PSK63RC20|PSK63RC32|PSK63RC4|PSK63RC5|PSK125|"
            "PSK125C12|PSK125R|PSK125RC10|PSK125RC12|PSK125RC16|PSK125RC4|PSK125RC5|PSK250|PSK250C6|PSK250R|"
            "PSK250RC2|PSK250RC3|PSK250RC5|PSK250RC6|PSK250RC7|PSK500|PSK500C2|PSK500C4|PSK500R|PSK500RC2|"
            "PSK500RC3|PSK500RC4|PSK800C2|PSK800RC2|PSK1000|PSK1000C2|PSK1000R|PSK1000RC2|PSKAM10|PSKAM31|"
            "PSKAM50|PSKFEC31|QPSK31|QPSK63|QPSK125|QPSK250|QPSK500|SIM31"},
    {"PSK2K", ""},
    {"Q15", ""},
    {"QRA64", "QRA64A|QRA64B|QRA64C|QRA64D|QRA64E"},
    {"ROS", "ROS-EME|ROS-HF|ROS-MF"},
    {"RTTY", "ASCI"},
    {"RTTYM", ""},
    {"SSB", "LSB|USB"},
    {"SSTV", ""},
    {"T10", ""},
    {"THOR", "THOR-M|THOR4|THOR5|THOR8|THOR11|THOR16|THOR22|THOR25X4|THOR50X1|THOR50X2|THOR100"},
    {"THRB", "THRBX|THRBX1|THRBX2|THRBX4|THROB1|THROB2|THROB4"},
    {"TOR", "AMTORFEC|GTOR|NAVTEX|SITORB"},
    {"V4", ""},
    {"VOI", ""},
    {"WINMOR", ""},
    {"WSPR", ""},
};

const std::unordered_map<std::string, AdifMode>& table() {
    static const std::unordered_map<std::string, AdifMode> t = [] {
        std::unordered_map<std::string, AdifMode> m;
        for (const ModeEntry& e : kModes) {
            // The mode's own name maps to itself with no submode. emplace() leaves an existing key
            // alone, so a name listed twice would keep the meaning of its first row.
            m.emplace(e.mode, AdifMode{e.mode, ""});
            std::string_view subs = e.submodes;
            // Cuts off one name per turn: "PAC2|PAC3|PAC4" gives PAC2, leaves "PAC3|PAC4", and so
            // on.
            while (!subs.empty()) {
                const size_t bar = subs.find('|');
                const std::string_view sub = subs.substr(0, bar);
                m.emplace(std::string(sub), AdifMode{e.mode, std::string(sub)});
                // The last name has no bar after it. Without this exit, npos + 1 would wrap to 0,
                // nothing would be removed and the loop would never end.
                if (bar == std::string_view::npos) break;
                subs.remove_prefix(bar + 1);
            }
        }
        return m;
    }();
    return t;
}

}  // namespace

std::optional<AdifMode> adif_mode(std::string_view stored_mode) {
    // " ft4 " becomes "FT4" and so finds MFSK/FT4; blanks inside the name are left for the table
    // to match.
    const std::string key = text::upper_ascii(text::trim_ascii(stored_mode));
    if (key.empty()) return std::nullopt;
    const auto& t = table();
    const auto it = t.find(key);
    if (it == t.end()) return std::nullopt;
    // Returns a copy, so the caller holds no reference into the shared table.
    return it->second;
}

}  // namespace adif
