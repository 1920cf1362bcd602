// County FIPS codes by state and county name, from the county boundary names: the state code
// table ("CT" -> "09") and a snapshot lookup the import hands to its worker. Pure, any thread
// (the snapshot is immutable). It exists so an imported CNTY gets the FIPS the map colours by.
#pragma once

#include <string>
#include <string_view>

#include "adif/adif_import.h"
#include "maps/geodata.h"

// The two-digit FIPS code of a US state, DC or territory postal code (any letter case);
// "" when unknown.
std::string state_fips_prefix(std::string_view state_code);

// A lookup over a copy of the county names of `counties` (keys of five digits, the first two
// the state's code): the county's key for ("CT", "Hartford"), the letter case and a trailing
// " County", " Parish" or " Borough" aside; "" when not found. Empty counties give a lookup
// that always answers "".
adif::FipsLookup county_fips_lookup(const maps::BoundarySet& counties);
