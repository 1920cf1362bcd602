// The value checks every contact passes before it is stored: a real UTC date/time, a callsign of
// letters, digits and "/", a frequency that is a positive number. Pure, any thread. Shared by the
// form's save, the ADIF import and digital-mode logging so no path stores a value the exports garble.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "contacts/contact_form.h"
#include "store/database.h"

// "YYYY-MM-DD HH:MM" or "YYYY-MM-DD HH:MM:SS" naming a real instant: month 1-12, a day the month
// has (leap years included), hours 00-23, minutes and seconds 00-59, year 1930 or later (the
// earliest date an ADIF QSO_DATE may carry).
bool valid_qso_utc(std::string_view utc);

// Seconds since 1970-01-01 00:00:00 UTC of a valid_qso_utc text; nullopt otherwise.
std::optional<int64_t> qso_utc_seconds(std::string_view utc);

// Only ASCII letters, digits and "/", with at least one letter and one digit and no empty part
// around a "/" ("W1AW/", "/W1AW", "W1AW//P" are refused). The text is taken as it is (the callers
// trim and upper-case first).
bool valid_callsign(std::string_view call);

// The frequency to store: "" stays "" (no frequency), "14,074" becomes "14.074", a positive
// decimal number (digits with at most one point) stays as typed; anything else is nullopt.
// Surrounding blanks are trimmed.
std::optional<std::string> normalize_frequency(std::string_view freq);

// A Maidenhead locator of 2, 4, 6 or 8 characters (AA-RR, 00-99, AA-XX, 00-99), any case.
bool valid_grid_square(std::string_view grid);

// A County FIPS field as typed: blank, or five digits (four when a spreadsheet dropped the
// leading zero), with "-" or blanks between them allowed ("09-003").
bool valid_fips_field(std::string_view field);

// The frequency in MHz of a field normalize_frequency accepts and that is not empty.
std::optional<double> frequency_mhz_value(std::string_view freq);

// For a frequency outside every amateur band that reads as one in kHz or Hz ("14074",
// "14074000"), that frequency in MHz ("14.074"); nothing otherwise.
std::optional<std::string> frequency_in_mhz_for(std::string_view freq);

// The warning box of each failed check.
FormProblem qso_utc_problem();
FormProblem callsign_problem();
FormProblem frequency_problem();
FormProblem grid_problem();
FormProblem fips_problem();

// The first failed check of a contact's date/time, callsign, frequency, grid square and County
// FIPS, in that order.
std::optional<FormProblem> check_contact_values(const Contact& c);

// check_contact_values, and on success stores the frequency in its normalised form and derives
// the band from it again (so "14,074" is kept as "14.074", band "20m").
std::optional<FormProblem> normalize_contact_values(Contact& c);
