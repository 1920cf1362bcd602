// Band name from a frequency in MHz. Pure.
#pragma once

#include <string>
#include <string_view>

// "20m" for " 14.074 ", "Other" for anything outside the band table or not a number.
std::string frequency_to_band(std::string_view freq);
