// The canvas tags of the map picture, in one place: the map redraw, the view changes, the
// selection by click and every overlay name their items with these. Any thread (constants).
#pragma once

namespace maps::tags {

inline constexpr const char* kCounty = "county";
inline constexpr const char* kStateBorder = "state-border";
inline constexpr const char* kCountry = "country";
inline constexpr const char* kFipsPrefix = "fips:";        // + county key, on each county area
inline constexpr const char* kCountryPrefix = "country:";  // + country name, on each country area
inline constexpr const char* kNightLayer = "night-layer";
inline constexpr const char* kSunMarker = "sun-marker";
inline constexpr const char* kDxMarker = "dx-marker";
inline constexpr const char* kDxLabel = "dx-label";
inline constexpr const char* kPotaMarker = "pota-marker";
inline constexpr const char* kStandardMarker = "standard-marker";
inline constexpr const char* kPotaLabel = "pota-label";
inline constexpr const char* kStandardLabel = "standard-label";
inline constexpr const char* kPropagationPanel = "propagation-panel";
inline constexpr const char* kHeader = "map-header";  // the header box and its two lines

}  // namespace maps::tags
