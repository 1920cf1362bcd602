/*
 * Holds the band plan as constant text and searches it by plain substring. A search returns
 * positions in BAND_PLAN and not copies, so callers read the rows back by index and the order of
 * the table is the order of the results. The joined text of a row is rebuilt on each search and
 * kept nowhere, so a changed row needs no other update here.
 */
#include "platform/text.h"
#include "bandplan/band_plan.h"

#include <string>

// Frequency ranges use U+2013 EN DASH ("\u2013").
const std::array<BandPlanRow, 16> BAND_PLAN = {{
    {"160m", "1.800\u20132.000 MHz", "Tech/General/Advanced/Extra", "CW, phone, image, data", "1.900 MHz AM calling area"},
    {"80m", "3.500\u20134.000 MHz", "Tech CW; General/Advanced/Extra", "CW/data below phone segments", "3.885 MHz AM calling"},
    {"60m", "5.3515\u20135.3665 MHz + channels", "General/Advanced/Extra", "Special power/mode/channel rules", "Check current FCC/ARRL chart"},
    {"40m", "7.000\u20137.300 MHz", "Tech CW; General/Advanced/Extra", "CW/data and phone segments", "7.290 MHz AM calling"},
    {"30m", "10.100\u201310.150 MHz", "General/Advanced/Extra", "CW and data only; 200 W PEP max", "No phone operation"},
    {"20m", "14.000\u201314.350 MHz", "General/Advanced/Extra", "CW/data and phone segments", "14.300 MHz maritime mobile net"},
    {"17m", "18.068\u201318.168 MHz", "General/Advanced/Extra", "CW/data and phone segments", "WARC band; no contests"},
    {"15m", "21.000\u201321.450 MHz", "Tech CW; General/Advanced/Extra", "CW/data and phone segments", "21.400 MHz SSTV calling"},
    {"12m", "24.890\u201324.990 MHz", "General/Advanced/Extra", "CW/data and phone segments", "WARC band; no contests"},
    {"10m", "28.000\u201329.700 MHz", "Tech/General/Advanced/Extra", "CW, data, phone, image, satellite", "29.600 MHz FM simplex calling"},
    {"6m", "50.000\u201354.000 MHz", "All license classes", "CW, data, phone, image, FM", "50.125 SSB; 52.525 FM calling"},
    {"2m", "144.000\u2013148.000 MHz", "All license classes", "CW, weak signal, satellite, FM", "146.520 MHz FM simplex calling"},
    {"1.25m", "222.000\u2013225.000 MHz", "All license classes", "CW, data, phone, image, FM", "223.500 MHz FM simplex calling"},
    {"70cm", "420.000\u2013450.000 MHz", "All license classes", "CW, weak signal, satellite, FM", "446.000 MHz FM simplex calling"},
    {"33cm", "902.000\u2013928.000 MHz", "All license classes", "Weak signal, data, phone, FM", "927.500 MHz FM simplex calling"},
    {"23cm", "1240.000\u20131300.000 MHz", "All license classes", "Weak signal, data, phone, ATV, FM", "1294.500 MHz FM simplex calling"},
}};

namespace {


}  // namespace

// Only the ends of the search text are trimmed; blanks inside it have to match. The search knows
// nothing of whole words: "2m" gives {8, 11}, the rows 12m and 2m, and "WARC" gives {6, 8}, the
// rows 17m and 12m.
std::vector<std::size_t> band_plan_matches(std::string_view search) {
    const std::string term = text::lower_ascii(text::trim_ascii(search));
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < BAND_PLAN.size(); ++i) {
        const BandPlanRow& r = BAND_PLAN[i];
        std::string joined;
        for (std::string_view part : {r.band, r.range, r.license, r.modes, r.notes}) {
            // The blank keeps neighbouring columns from running together and lets a search span
            // them: "20m 14" finds the 20m row, whose joined text starts with "20m 14.000".
            joined += part;
            joined += ' ';
        }
        // Five blanks have been added by now, so joined cannot be empty and pop_back is valid.
        joined.pop_back();
        // Both sides are lower-cased, so letter case does not matter. The empty term is what makes
        // a cleared search box list the whole table.
        if (term.empty() || text::lower_ascii(joined).find(term) != std::string::npos) out.push_back(i);
    }
    return out;
}
