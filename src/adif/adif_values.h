// The checks an exported value passes before it goes into an ADIF record: older logs hold grids
// and states that no checking reader accepts ("ZZ99", "FN3", "New York"), and those are left out
// rather than written. Pure, any thread.
#pragma once

#include <string_view>

namespace adif {

// A Maidenhead locator of 2, 4, 6 or 8 characters (field AA-RR, square 00-99, subsquare AA-XX,
// extended 00-99; letters in either case): the ADIF GridSquare type.
bool valid_gridsquare(std::string_view grid);

// Whether `state` can be the STATE of a contact of DXCC entity `dxcc` (0: not known): for the
// United States (291, Alaska 6, Hawaii 110) and Canada (1) one of their codes; for any other
// entity a code of 1 to 3 ASCII letters or digits.
bool valid_state(std::string_view state, int dxcc);

}  // namespace adif
