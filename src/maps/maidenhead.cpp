/*
 * Turns a grid locator into the centre of its finest cell: each pair of characters adds a smaller
 * offset to the south-west corner, then half a cell is added. FN31 has its corner at 41, -74 and
 * gives (41.5, -73).
 */
#include "maps/maidenhead.h"

#include "platform/text.h"

#include <string>

namespace {

bool is_letter(char c) { return c >= 'A' && c <= 'Z'; }  // after upper-casing
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::pair<double, double>> maidenhead_to_latlon(std::string_view grid) {
    const std::string g = text::upper_ascii(text::trim_ascii(grid));

    if (g.size() < 4 || !is_letter(g[0]) || !is_letter(g[1]) || !is_digit(g[2]) || !is_digit(g[3]))
        return std::nullopt;
    if (g[0] > 'R' || g[1] > 'R') return std::nullopt;

    double lon = (g[0] - 'A') * 20 - 180 + (g[2] - '0') * 2;
    double lat = (g[1] - 'A') * 10 - 90 + (g[3] - '0');
    double cell_w = 2.0, cell_h = 1.0;
    // A third pair that is not two letters A to X does not fail the locator: the four-character
    // cell stands, and the digits after it are not read.
    if (g.size() >= 6 && is_letter(g[4]) && is_letter(g[5]) && g[4] <= 'X' && g[5] <= 'X') {
        cell_w = 0.08333333333333333;
        cell_h = 0.041666666666666664;
        lon += (g[4] - 'A') * cell_w;
        lat += (g[5] - 'A') * cell_h;
        if (g.size() >= 8 && is_digit(g[6]) && is_digit(g[7])) {
            cell_w /= 10;
            cell_h /= 10;
            lon += (g[6] - '0') * cell_w;
            lat += (g[7] - '0') * cell_h;
        }
    }
    return std::make_pair(lat + cell_h / 2, lon + cell_w / 2);
}
