// Whether the card maker's imaging facility works: FreeType initialises (the picture codecs are linked in).
// Decided once, on first use (before the window is built); UI thread.
// HALVORAN_FORCE_NO_IMAGING (any non-empty value) or force_imaging() makes it false for tests.
#pragma once

#include <optional>

namespace qsl {

bool IMAGING_AVAILABLE();

// Tests: fix the answer (nullopt goes back to the real check). Call before building the window.
void force_imaging(std::optional<bool> available);

}  // namespace qsl
