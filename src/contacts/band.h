// Band name from a frequency in MHz, and the list of band names the log knows. Pure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// "20m" for " 14.074 ", "2190m" for "0.1365", "Other" for anything outside the band table or not
// a number.
std::string frequency_to_band(std::string_view freq);

// The band's name as the log writes it ("2190m" for " 2190M "), or "" when no amateur band of
// the table has that name ("Other" included).
std::string known_band(std::string_view name);

// Every band name of the table, lowest frequency first.
const std::vector<std::string>& band_names();
