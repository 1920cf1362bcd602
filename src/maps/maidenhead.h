// Maidenhead grid locators (2, 4, 6 or 8 characters read in pairs) to the centre of the
// finest cell given. Pure function, any thread; shared by the DX plot and anything that
// places a grid square.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

// (latitude, longitude) in degrees of the centre of the locator's finest valid cell, or
// nothing when the text (trimmed, any case) is not a usable locator of at least 4 characters.
std::optional<std::pair<double, double>> maidenhead_to_latlon(std::string_view grid);
