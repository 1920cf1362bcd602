/*
 * Resizes 4-byte pixels with a Lanczos filter in integer arithmetic. make_taps turns an input and
 * output length into one window of weights per output coordinate, and cached_taps keeps recent
 * results for lanczos3_resample_rows and rows_reading. For each requested output row, the vertical
 * pass blends whole input rows into a single intermediate row, and the horizontal pass blends that
 * row's pixels into the output. The passes have scalar, SSE2 and AVX2 forms that must give the
 * same bytes, so a change to rounding or clamping in one belongs in the others.
 */
#include "qsl/resample.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QSL_HAVE_AVX2_PATH 1
#endif

namespace qsl {

namespace {

constexpr int PRECISION = 14;  // weights sum to 1 << PRECISION and fit int16
constexpr double PI = 3.14159265358979323846;

double sinc(double x) {
    // The limit at zero; the formula below would divide 0 by 0.
    if (x == 0) return 1;
    x *= PI;
    return std::sin(x) / x;
}
// Negative for |x| between 1 and 2, so a weighted sum can fall below 0 or rise above 255 near
// sharp edges. That is why the passes clamp.
double lanczos3(double x) { return (x > -3 && x < 3) ? sinc(x) * sinc(x / 3) : 0; }

// For each output coordinate: the first input coordinate and the fixed-point weights.
struct Taps {
    // One count serves the whole table, so the window of output o starts at weights[o * count] and
    // the passes need no per-output length.
    int count = 0;  // weights per output (padded to an even number)
    std::vector<int> first;
    std::vector<int16_t> weights;  // out_size × count
};

// `multiple`: the window length is rounded up to it (the SIMD passes read pairs or quads).
Taps make_taps(int in_size, int out_size, int multiple) {
    const double scale = static_cast<double>(in_size) / out_size;
    // Shrinking widens the filter so that every input pixel contributes; enlarging keeps it at its
    // natural width of 3 pixels each side. For 100 to 50 the scale is 2 and support is 6; for 100
    // to 200 support stays 3.
    const double filter_scale = std::max(scale, 1.0);
    const double support = 3.0 * filter_scale;
    Taps t;
    for (int o = 0; o < out_size; ++o) {  // the widest window actually needed
        const double centre = (o + 0.5) * scale;
        // An input pixel i has its centre at i + 0.5, and the window is [lo, hi). With 100 to 50
        // and o = 10 the centre is 21, giving 15 to 27, or 12 pixels. At o = 0 the edge cuts it to
        // 0 to 7. The cast truncates toward zero, but negative values end at 0 anyway.
        int lo = std::max(0, static_cast<int>(centre - support + 0.5));
        int hi = std::min(in_size, static_cast<int>(centre + support + 0.5));
        t.count = std::max(t.count, hi - lo);
    }
    // Rounds up to the multiple: a window of 6 stays 6 for pairs and becomes 8 for quads. The
    // extra weights stay 0 from the assign below.
    t.count = (t.count + multiple - 1) / multiple * multiple;
    t.first.resize(out_size);
    t.weights.assign(static_cast<size_t>(out_size) * t.count, 0);
    std::vector<double> w(t.count);
    for (int o = 0; o < out_size; ++o) {
        const double centre = (o + 0.5) * scale;
        int lo = std::max(0, static_cast<int>(centre - support + 0.5));
        int hi = std::min(in_size, static_cast<int>(centre + support + 0.5));
        // The bounds repeat the first loop's formulas and must stay in step with them; this cap
        // keeps the index into w within count.
        hi = std::min(hi, lo + t.count);
        double total = 0;
        // The raw weights do not add up to 1, least of all where an edge cuts the window, so their
        // total is kept to normalise them below.
        for (int i = lo; i < hi; ++i) total += w[i - lo] = lanczos3((i + 0.5 - centre) / filter_scale);
        // keep every window inside the picture so the passes never read past an edge
        int first = std::min(lo, in_size - t.count);
        // Happens only if the window is longer than the input. The table is then unusable for the
        // passes, and lanczos3_resample_rows refuses it by comparing count with the input size.
        if (first < 0) first = 0;
        int16_t* out = &t.weights[static_cast<size_t>(o) * t.count];
        int sum = 0, biggest = -1;
        for (int i = lo; i < hi; ++i) {
            // Moving the window back from the far edge leaves zeros in front of the real weights.
            // For 100 to 50 and o = 49, lo is 93 but first is 88, so the weights start at k = 5.
            int k = i - first;
            if (k < 0 || k >= t.count) continue;
            int v = static_cast<int>(std::lround(w[i - lo] / total * (1 << PRECISION)));
            out[k] = static_cast<int16_t>(v);
            sum += v;
            if (biggest < 0 || out[k] > out[biggest]) biggest = k;
        }
        // Rounding each weight can leave the sum slightly off 1 << PRECISION. The largest weight
        // takes the difference, where it matters least. With an exact sum a flat area keeps its
        // value: all 255 stays 255, which also keeps an opaque fourth byte opaque.
        if (biggest >= 0) out[biggest] = static_cast<int16_t>(out[biggest] + ((1 << PRECISION) - sum));
        t.first[o] = first;
    }
    return t;
}

inline uint8_t clamp8(int v) {
    // Adding half a unit before the shift rounds to nearest: a sum of 8191 gives 0 and 8192 gives
    // 1.
    v = (v + (1 << (PRECISION - 1))) >> PRECISION;
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Vertical pass: each output row is a weighted sum of whole input rows.
void vertical(const uint8_t* src, int stride, int row_bytes, const Taps& t, int o0, int o1, uint8_t* dst) {
    // Output goes to the start of dst whatever o0 is, which lets the caller pass a buffer of one
    // row. Channels do not matter here, since each byte column is filtered on its own.
    for (int o = o0; o < o1; ++o) {
        const int16_t* w = &t.weights[static_cast<size_t>(o) * t.count];
        const uint8_t* base = src + static_cast<size_t>(t.first[o]) * stride;
        uint8_t* out = dst + static_cast<size_t>(o - o0) * row_bytes;  // dst holds rows o0..o1
        int x = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        // The accumulators start from the rounding half, so the shift after the loop rounds just
        // as clamp8 does.
        const __m128i round = _mm_set1_epi32(1 << (PRECISION - 1));
        for (; x + 16 <= row_bytes; x += 16) {
            __m128i s0 = round, s1 = round, s2 = round, s3 = round;
            for (int k = 0; k < t.count; k += 2) {
                // Two weights share one 32-bit lane. The uint16_t cast stops a negative w[k] from
                // spreading its sign bits over w[k + 1]: the weights -1 and 2 must become
                // 0x0002FFFF. Reading w[k + 1] requires an even count.
                __m128i pair = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(w[k])) |
                                              (static_cast<int32_t>(w[k + 1]) << 16));
                __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + static_cast<size_t>(k) * stride + x));
                __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + static_cast<size_t>(k + 1) * stride + x));
                __m128i alo = _mm_unpacklo_epi8(a, zero), ahi = _mm_unpackhi_epi8(a, zero);
                __m128i blo = _mm_unpacklo_epi8(b, zero), bhi = _mm_unpackhi_epi8(b, zero);
                // Interleaving rows k and k + 1 puts both bytes of a column side by side, and madd
                // then yields a * w[k] + b * w[k + 1] as one 32-bit sum. The four accumulators
                // hold 16 neighbouring columns in order.
                s0 = _mm_add_epi32(s0, _mm_madd_epi16(_mm_unpacklo_epi16(alo, blo), pair));
                s1 = _mm_add_epi32(s1, _mm_madd_epi16(_mm_unpackhi_epi16(alo, blo), pair));
                s2 = _mm_add_epi32(s2, _mm_madd_epi16(_mm_unpacklo_epi16(ahi, bhi), pair));
                s3 = _mm_add_epi32(s3, _mm_madd_epi16(_mm_unpackhi_epi16(ahi, bhi), pair));
            }
            s0 = _mm_srai_epi32(s0, PRECISION);
            s1 = _mm_srai_epi32(s1, PRECISION);
            s2 = _mm_srai_epi32(s2, PRECISION);
            s3 = _mm_srai_epi32(s3, PRECISION);
            // Both packs saturate, first to int16 and then to 0..255, which replaces the explicit
            // clamp of clamp8.
            __m128i lo = _mm_packs_epi32(s0, s1), hi = _mm_packs_epi32(s2, s3);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
        }
#endif
        // Takes the bytes left over from the blocks of 16, or the whole row without SSE2. A row of
        // 100 bytes leaves the last 4 to this loop.
        for (; x < row_bytes; ++x) {
            int s = 0;
            for (int k = 0; k < t.count; ++k) s += w[k] * base[static_cast<size_t>(k) * stride + x];
            out[x] = clamp8(s);
        }
    }
}

// Horizontal pass: each output pixel is a weighted sum of neighbouring input pixels. Rows of src
// must be readable 16 bytes past the last pixel (the quads may run over a window's end).
void horizontal(const uint8_t* src, int in_w, int y0, int y1, const Taps& t, int out_w, uint8_t* dst) {
#if defined(__SSE2__)
    // weight pairs packed as one 32-bit lane each: (w[k], w[k+1])
    std::vector<int32_t> pairs(t.weights.size() / 2);
    for (size_t i = 0; i < pairs.size(); ++i)
        pairs[i] = static_cast<int32_t>(static_cast<uint16_t>(t.weights[2 * i])) |
                   (static_cast<int32_t>(t.weights[2 * i + 1]) << 16);
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi32(1 << (PRECISION - 1));
    // The loop below uses two pairs, so four pixels, per step. The count must therefore be a
    // multiple of 4, or wp[k + 1] would belong to the next output.
    const int npairs = t.count / 2;
#endif
    for (int y = y0; y < y1; ++y) {
        // Input rows are taken as tightly packed, in_w * 4 bytes apart; there is no stride as in
        // the vertical pass.
        const uint8_t* row = src + static_cast<size_t>(y) * in_w * 4;
        uint8_t* out = dst + static_cast<size_t>(y) * out_w * 4;
        for (int o = 0; o < out_w; ++o) {
            const uint8_t* p = row + static_cast<size_t>(t.first[o]) * 4;
#if defined(__SSE2__)
            const int32_t* wp = &pairs[static_cast<size_t>(o) * npairs];
            // Only one accumulator gets the rounding half, because s0 and s1 are added together
            // before the shift.
            __m128i s0 = round, s1 = _mm_setzero_si128();
            for (int k = 0; k < npairs; k += 2, p += 16) {
                __m128i quad = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                __m128i p01 = _mm_unpacklo_epi8(quad, zero), p23 = _mm_unpackhi_epi8(quad, zero);
                // [c0 c1 c2 c3 | d0 d1 d2 d3] -> [c0 d0 c1 d1 c2 d2 c3 d3]
                __m128i m01 = _mm_unpacklo_epi16(p01, _mm_srli_si128(p01, 8));
                // Pixels 2 and 3 of the quad, arranged the same way, use the next weight pair.
                // Each 32-bit lane then holds one channel, so all four channels are summed at
                // once.
                __m128i m23 = _mm_unpacklo_epi16(p23, _mm_srli_si128(p23, 8));
                s0 = _mm_add_epi32(s0, _mm_madd_epi16(m01, _mm_set1_epi32(wp[k])));
                s1 = _mm_add_epi32(s1, _mm_madd_epi16(m23, _mm_set1_epi32(wp[k + 1])));
            }
            __m128i s = _mm_srai_epi32(_mm_add_epi32(s0, s1), PRECISION);
            s = _mm_packs_epi32(s, s);
            // After the two packs the low 32 bits are the finished pixel, with its channels in
            // input order.
            int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(s, s));
            __builtin_memcpy(out + o * 4, &packed, 4);
#else
            const int16_t* w = &t.weights[static_cast<size_t>(o) * t.count];
            for (int c = 0; c < 4; ++c) {
                int s = 0;
                for (int k = 0; k < t.count; ++k) s += w[k] * p[k * 4 + c];
                out[o * 4 + c] = clamp8(s);
            }
#endif
        }
    }
}

#if defined(QSL_HAVE_AVX2_PATH)
// The same two passes, 32 bytes (vertical) or two output pixels (horizontal) at a time, for
// processors with AVX2; chosen at run time.
__attribute__((target("avx2"))) void vertical_avx2(const uint8_t* src, int stride, int row_bytes, const Taps& t,
                                                   int o0, int o1, uint8_t* dst) {
    // Only this function and horizontal_avx2 are compiled for AVX2, so neither may be called
    // unless has_avx2 returned true.
    const __m256i zero = _mm256_setzero_si256();
    const __m256i round = _mm256_set1_epi32(1 << (PRECISION - 1));
    for (int o = o0; o < o1; ++o) {
        const int16_t* w = &t.weights[static_cast<size_t>(o) * t.count];
        const uint8_t* base = src + static_cast<size_t>(t.first[o]) * stride;
        uint8_t* out = dst + static_cast<size_t>(o - o0) * row_bytes;  // dst holds rows o0..o1
        int x = 0;
        for (; x + 32 <= row_bytes; x += 32) {
            __m256i s0 = round, s1 = round, s2 = round, s3 = round;
            for (int k = 0; k < t.count; k += 2) {
                __m256i pair = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(w[k])) |
                                                 (static_cast<int32_t>(w[k + 1]) << 16));
                __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + static_cast<size_t>(k) * stride + x));
                __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + static_cast<size_t>(k + 1) * stride + x));
                // AVX2 unpacks and packs work within each 128-bit half. The packs further down
                // undo this split in the same halves, so the 32 bytes come out in order without a
                // permute.
                __m256i alo = _mm256_unpacklo_epi8(a, zero), ahi = _mm256_unpackhi_epi8(a, zero);
                __m256i blo = _mm256_unpacklo_epi8(b, zero), bhi = _mm256_unpackhi_epi8(b, zero);
                s0 = _mm256_add_epi32(s0, _mm256_madd_epi16(_mm256_unpacklo_epi16(alo, blo), pair));
                s1 = _mm256_add_epi32(s1, _mm256_madd_epi16(_mm256_unpackhi_epi16(alo, blo), pair));
                s2 = _mm256_add_epi32(s2, _mm256_madd_epi16(_mm256_unpacklo_epi16(ahi, bhi), pair));
                s3 = _mm256_add_epi32(s3, _mm256_madd_epi16(_mm256_unpackhi_epi16(ahi, bhi), pair));
            }
            s0 = _mm256_srai_epi32(s0, PRECISION);
            s1 = _mm256_srai_epi32(s1, PRECISION);
            s2 = _mm256_srai_epi32(s2, PRECISION);
            s3 = _mm256_srai_epi32(s3, PRECISION);
            __m256i lo = _mm256_packs_epi32(s0, s1), hi = _mm256_packs_epi32(s2, s3);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_packus_epi16(lo, hi));
        }
        // Up to 31 bytes are left here, more than in the SSE2 version, and use the same integer
        // sums.
        for (; x < row_bytes; ++x) {
            int s = 0;
            for (int k = 0; k < t.count; ++k) s += w[k] * base[static_cast<size_t>(k) * stride + x];
            out[x] = clamp8(s);
        }
    }
}

// Works like the SSE2 pass, but pairs two outputs instead of widening one window, since the
// windows of neighbouring outputs may start at different input pixels.
__attribute__((target("avx2"))) void horizontal_avx2(const uint8_t* src, int in_w, int y0, int y1, const Taps& t,
                                                     int out_w, uint8_t* dst) {
    std::vector<int32_t> pairs(t.weights.size() / 2);
    for (size_t i = 0; i < pairs.size(); ++i)
        pairs[i] = static_cast<int32_t>(static_cast<uint16_t>(t.weights[2 * i])) |
                   (static_cast<int32_t>(t.weights[2 * i + 1]) << 16);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i round = _mm256_set1_epi32(1 << (PRECISION - 1));
    const int npairs = t.count / 2;
    for (int y = y0; y < y1; ++y) {
        const uint8_t* row = src + static_cast<size_t>(y) * in_w * 4;
        uint8_t* out = dst + static_cast<size_t>(y) * out_w * 4;
        int o = 0;
        for (; o + 2 <= out_w; o += 2) {
            // lane 0 works for output o, lane 1 for output o + 1
            const uint8_t* p0 = row + static_cast<size_t>(t.first[o]) * 4;
            const uint8_t* p1 = row + static_cast<size_t>(t.first[o + 1]) * 4;
            const int32_t* w0 = &pairs[static_cast<size_t>(o) * npairs];
            // The pairs of successive outputs lie back to back, npairs apart.
            const int32_t* w1 = w0 + npairs;
            __m256i s0 = round, s1 = _mm256_setzero_si256();
            for (int k = 0; k < npairs; k += 2, p0 += 16, p1 += 16) {
                // The low half loads four pixels of the window of o, the high half four of the
                // window of o + 1.
                __m256i quad = _mm256_inserti128_si256(
                    _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p0))),
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(p1)), 1);
                __m256i p01 = _mm256_unpacklo_epi8(quad, zero), p23 = _mm256_unpackhi_epi8(quad, zero);
                __m256i m01 = _mm256_unpacklo_epi16(p01, _mm256_srli_si256(p01, 8));
                __m256i m23 = _mm256_unpacklo_epi16(p23, _mm256_srli_si256(p23, 8));
                // _mm256_set_epi32 lists the highest element first, so w1 comes first to land in
                // the upper half, beside the pixels from p1.
                __m256i wa = _mm256_set_epi32(w1[k], w1[k], w1[k], w1[k], w0[k], w0[k], w0[k], w0[k]);
                __m256i wb = _mm256_set_epi32(w1[k + 1], w1[k + 1], w1[k + 1], w1[k + 1], w0[k + 1], w0[k + 1],
                                              w0[k + 1], w0[k + 1]);
                s0 = _mm256_add_epi32(s0, _mm256_madd_epi16(m01, wa));
                s1 = _mm256_add_epi32(s1, _mm256_madd_epi16(m23, wb));
            }
            __m256i s = _mm256_srai_epi32(_mm256_add_epi32(s0, s1), PRECISION);
            s = _mm256_packs_epi32(s, s);
            s = _mm256_packus_epi16(s, s);  // lane 0: pixel o in bytes 0..3, lane 1: pixel o + 1
            // Element 4 is the first 32-bit element of the upper half.
            int32_t a = _mm256_extract_epi32(s, 0), b = _mm256_extract_epi32(s, 4);
            __builtin_memcpy(out + o * 4, &a, 4);
            __builtin_memcpy(out + (o + 1) * 4, &b, 4);
        }
        // Runs at most once, for the last pixel of an odd out_w.
        for (; o < out_w; ++o) {
            const int16_t* w = &t.weights[static_cast<size_t>(o) * t.count];
            const uint8_t* p = row + static_cast<size_t>(t.first[o]) * 4;
            for (int c = 0; c < 4; ++c) {
                int s = 0;
                for (int k = 0; k < t.count; ++k) s += w[k] * p[k * 4 + c];
                out[o * 4 + c] = clamp8(s);
            }
        }
    }
}

bool has_avx2() {
    // The processor is asked once, on the first call; later calls reuse the answer.
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#endif

// The windows of the last few sizes asked for (the preview asks for the same size again and again).
// Shared: a window in use stays whole while a later look-up drops it from the cache or moves the
// cache's entries.
std::shared_ptr<const Taps> cached_taps(int in_size, int out_size, int multiple) {
    struct Entry {
        int in, out, multiple;
        std::shared_ptr<const Taps> taps;
    };
    static std::vector<Entry> cache;  // UI thread only
    for (const Entry& e : cache)
        if (e.in == in_size && e.out == out_size && e.multiple == multiple) return e.taps;
    // Drops the entry that was added first, even if it was used recently, as a hit does not
    // reorder the list.
    if (cache.size() >= 8) cache.erase(cache.begin());
    cache.push_back({in_size, out_size, multiple, std::make_shared<const Taps>(make_taps(in_size, out_size, multiple))});
    return cache.back().taps;
}

void swap_red_blue(uint8_t* p, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i, p += 4) std::swap(p[0], p[2]);
}

}  // namespace

std::vector<std::pair<int, int>> rows_reading(int in_h, int out_h, const std::vector<bool>& changed) {
    // Must use the same arguments as the vertical look-up in lanczos3_resample_rows, so that the
    // windows tested here are the ones read there.
    const std::shared_ptr<const Taps> taps = cached_taps(in_h, out_h, 2);
    const Taps& t = *taps;
    std::vector<int> before(in_h + 1, 0);  // changed rows above each row
    // Running totals let each window be tested with one subtraction. If only row 3 changed,
    // before[3] is 0 and before[4] is 1, so a window of rows 2 to 7 gives before[8] - before[2] =
    // 1. Rows beyond the end of changed count as unchanged.
    for (int y = 0; y < in_h; ++y) before[y + 1] = before[y] + (y < static_cast<int>(changed.size()) && changed[y]);
    std::vector<std::pair<int, int>> runs;
    for (int o = 0; o < out_h; ++o) {
        // The end is capped because a padded window may be longer than a small picture. Rows under
        // a zero padding weight count as read too, which can only add output rows, not lose any.
        int a = t.first[o], b = std::min(in_h, t.first[o] + t.count);
        if (before[b] - before[a] == 0) continue;
        // Extends the last run when this row follows it directly: rows 4, 5 and 7 become [4, 6)
        // and [7, 8).
        if (!runs.empty() && runs.back().second == o)
            runs.back().second = o + 1;
        else
            runs.emplace_back(o, o + 1);
    }
    return runs;
}

bool lanczos3_resample_rows(const uint8_t* data, int w, int h, int stride, int out_w, int out_h, bool swap_rb,
                            uint8_t* out, const std::vector<std::pair<int, int>>& runs) {
    // Comes before the look-ups because make_taps divides by the output size and needs a non-empty
    // input.
    if (w <= 0 || h <= 0 || out_w <= 0 || out_h <= 0) return false;
    const std::shared_ptr<const Taps> vertical_taps = cached_taps(h, out_h, 2);
    const std::shared_ptr<const Taps> horizontal_taps = cached_taps(w, out_w, 4);
    const Taps& tv = *vertical_taps;
    const Taps& th = *horizontal_taps;
    // Five rows kept at five need a window of 5, padded to 6, and are refused. Nothing has been
    // written to out at this point.
    if (tv.count > h || th.count > w) return false;  // too small for the fixed windows: caller falls back
    // one intermediate row at a time, padded: the last quads read 16 bytes past a row (weight 0)
    std::vector<uint8_t> mid(static_cast<size_t>(w) * 4 + 16, 0);
    // Runs must lie within 0..out_h, since o directly indexes both the weights and out. Rows
    // outside the runs keep what out already held.
    for (auto [o0, o1] : runs) {
        for (int o = o0; o < o1; ++o) {
            uint8_t* out_row = out + static_cast<size_t>(o) * out_w * 4;
#if defined(QSL_HAVE_AVX2_PATH)
            if (has_avx2()) {
                // Each call makes just row o, placed at the start of mid, so the horizontal pass
                // sees it as row 0.
                vertical_avx2(data, stride, w * 4, tv, o, o + 1, mid.data());
                horizontal_avx2(mid.data(), w, 0, 1, th, out_w, out_row);
            } else
#endif
            {
                vertical(data, stride, w * 4, tv, o, o + 1, mid.data());
                horizontal(mid.data(), w, 0, 1, th, out_w, out_row);
            }
            // Done on the output, which leaves the caller's input untouched; the filter treats all
            // channels alike, so the order does not affect it.
            if (swap_rb) swap_red_blue(out_row, static_cast<size_t>(out_w));
        }
    }
    return true;
}

std::vector<uint8_t> lanczos3_resample(const uint8_t* data, int w, int h, int stride, int out_w, int out_h,
                                       bool swap_rb) {
    // Negative sizes count as 0 and give an empty result, without reaching the resampler.
    std::vector<uint8_t> out(static_cast<size_t>(std::max(out_w, 0)) * std::max(out_h, 0) * 4);
    if (out.empty()) return out;
    if (!lanczos3_resample_rows(data, w, h, stride, out_w, out_h, swap_rb, out.data(), {{0, out_h}})) return {};
    return out;
}

}  // namespace qsl
