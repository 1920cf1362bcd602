// Lanczos3 resampling of opaque 4-byte pixels (any channel order), two separable passes with
// fixed-point weights. Pure; any thread. It exists because the live preview shrinks the whole
// card on every key release, and a fixed-point pass beats the general float one in picture.cpp at that size.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace qsl {

// Resamples w × h pixels (rows `stride` bytes apart) to exactly out_w × out_h. Returns an empty
// vector when the picture is smaller than the filter window (a few dozen pixels).
// swap_rb exchanges bytes 0 and 2 of each output pixel (Cairo's BGRA in, RGBA out).
std::vector<uint8_t> lanczos3_resample(const uint8_t* data, int w, int h, int stride, int out_w, int out_h,
                                       bool swap_rb = false);

// The same into `out` (out_w × out_h × 4 bytes), computing only the output rows of `runs`
// ([first, end) pairs). False when the picture is too small for the filter window.
bool lanczos3_resample_rows(const uint8_t* data, int w, int h, int stride, int out_w, int out_h, bool swap_rb,
                            uint8_t* out, const std::vector<std::pair<int, int>>& runs);

// The output rows, as [first, end) runs, whose filter window reads any input row marked changed.
std::vector<std::pair<int, int>> rows_reading(int in_h, int out_h, const std::vector<bool>& changed);

}  // namespace qsl
