// Regression tests for the faults that the fuzz targets and the whole-program tests (crash,
// network faults, hostile text) found, each named after what broke.
#include <gtest/gtest.h>

#include <string>

#include "maps/colors.h"

// Tcl 8.6's Tcl_UtfToLower crashed the program on any character beyond U+FFFF (an emoji or a
// musical symbol in a logged country or a boundary file's country name) at the next map redraw.
TEST(Findings, NormalizeCountrySurvivesCharactersBeyondTheBasicPlane) {
    EXPECT_EQ(maps::normalize_country("\xf0\x9d\x84\x9e"), "\xf0\x9d\x84\x9e");
    EXPECT_EQ(maps::normalize_country("  \xc3\x86R\xc3\x98 \xf0\x9f\x98\x80  Land. "), "\xc3\xa6r\xc3\xb8 \xf0\x9f\x98\x80 land");
    EXPECT_EQ(maps::normalize_country("\xf0\x9f\x87\xba\xf0\x9f\x87\xb8 USA"), "\xf0\x9f\x87\xba\xf0\x9f\x87\xb8 usa");
    EXPECT_EQ(maps::country_area_key("U.S.A."), "WORLD:united states of america");
    // Bytes that are no UTF-8 at all stay as they are, and a cut sequence at the end too.
    EXPECT_EQ(maps::normalize_country("A\xff\xf0\x9d"), "a\xff\xf0\x9d");
    EXPECT_EQ(maps::normalize_country("\xc4\xb0stanbul"), "istanbul");
}
