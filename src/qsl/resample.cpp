#include "qsl/resample.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qsl {

namespace {

constexpr int PRECISION = 14;  // weights sum to 1 << PRECISION and fit int16
constexpr double PI = 3.14159265358979323846;

double sinc(double x) {
    if (x == 0) return 1;
    x *= PI;
    return std::sin(x) / x;
}
double lanczos3(double x) { return (x > -3 && x < 3) ? sinc(x) * sinc(x / 3) : 0; }

// For each output coordinate: the first input coordinate and the fixed-point weights.
struct Taps {
    int count = 0;  // weights per output (padded to an even number)
    std::vector<int> first;
    std::vector<int16_t> weights;  // out_size × count
};

// `multiple`: the window length is rounded up to it (the SIMD passes read pairs or quads).
Taps make_taps(int in_size, int out_size, int multiple) {
    const double scale = static_cast<double>(in_size) / out_size;
    const double filter_scale = std::max(scale, 1.0);
    const double support = 3.0 * filter_scale;
    Taps t;
    for (int o = 0; o < out_size; ++o) {  // the widest window actually needed
        const double centre = (o + 0.5) * scale;
        int lo = std::max(0, static_cast<int>(centre - support + 0.5));
        int hi = std::min(in_size, static_cast<int>(centre + support + 0.5));
        t.count = std::max(t.count, hi - lo);
    }
    t.count = (t.count + multiple - 1) / multiple * multiple;
    t.first.resize(out_size);
    t.weights.assign(static_cast<size_t>(out_size) * t.count, 0);
    std::vector<double> w(t.count);
    for (int o = 0; o < out_size; ++o) {
        const double centre = (o + 0.5) * scale;
        int lo = std::max(0, static_cast<int>(centre - support + 0.5));
        int hi = std::min(in_size, static_cast<int>(centre + support + 0.5));
        hi = std::min(hi, lo + t.count);
        double total = 0;
        for (int i = lo; i < hi; ++i) total += w[i - lo] = lanczos3((i + 0.5 - centre) / filter_scale);
        // keep every window inside the picture so the passes never read past an edge
        int first = std::min(lo, in_size - t.count);
        if (first < 0) first = 0;
        int16_t* out = &t.weights[static_cast<size_t>(o) * t.count];
        int sum = 0, biggest = -1;
        for (int i = lo; i < hi; ++i) {
            int k = i - first;
            if (k < 0 || k >= t.count) continue;
            int v = static_cast<int>(std::lround(w[i - lo] / total * (1 << PRECISION)));
            out[k] = static_cast<int16_t>(v);
            sum += v;
            if (biggest < 0 || out[k] > out[biggest]) biggest = k;
        }
        if (biggest >= 0) out[biggest] = static_cast<int16_t>(out[biggest] + ((1 << PRECISION) - sum));
        t.first[o] = first;
    }
    return t;
}

inline uint8_t clamp8(int v) {
    v = (v + (1 << (PRECISION - 1))) >> PRECISION;
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Vertical pass: each output row is a weighted sum of whole input rows.
void vertical(const uint8_t* src, int stride, int row_bytes, const Taps& t, int out_h, uint8_t* dst) {
    std::vector<int32_t> acc(row_bytes);
    for (int o = 0; o < out_h; ++o) {
        const int16_t* w = &t.weights[static_cast<size_t>(o) * t.count];
        const uint8_t* base = src + static_cast<size_t>(t.first[o]) * stride;
        uint8_t* out = dst + static_cast<size_t>(o) * row_bytes;
        int x = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i round = _mm_set1_epi32(1 << (PRECISION - 1));
        for (; x + 16 <= row_bytes; x += 16) {
            __m128i s0 = round, s1 = round, s2 = round, s3 = round;
            for (int k = 0; k < t.count; k += 2) {
                __m128i pair = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(w[k])) |
                                              (static_cast<int32_t>(w[k + 1]) << 16));
                __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + static_cast<size_t>(k) * stride + x));
                __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + static_cast<size_t>(k + 1) * stride + x));
                __m128i alo = _mm_unpacklo_epi8(a, zero), ahi = _mm_unpackhi_epi8(a, zero);
                __m128i blo = _mm_unpacklo_epi8(b, zero), bhi = _mm_unpackhi_epi8(b, zero);
                s0 = _mm_add_epi32(s0, _mm_madd_epi16(_mm_unpacklo_epi16(alo, blo), pair));
                s1 = _mm_add_epi32(s1, _mm_madd_epi16(_mm_unpackhi_epi16(alo, blo), pair));
                s2 = _mm_add_epi32(s2, _mm_madd_epi16(_mm_unpacklo_epi16(ahi, bhi), pair));
                s3 = _mm_add_epi32(s3, _mm_madd_epi16(_mm_unpackhi_epi16(ahi, bhi), pair));
            }
            s0 = _mm_srai_epi32(s0, PRECISION);
            s1 = _mm_srai_epi32(s1, PRECISION);
            s2 = _mm_srai_epi32(s2, PRECISION);
            s3 = _mm_srai_epi32(s3, PRECISION);
            __m128i lo = _mm_packs_epi32(s0, s1), hi = _mm_packs_epi32(s2, s3);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
        }
#endif
        for (; x < row_bytes; ++x) {
            int s = 0;
            for (int k = 0; k < t.count; ++k) s += w[k] * base[static_cast<size_t>(k) * stride + x];
            out[x] = clamp8(s);
        }
    }
}

// Horizontal pass: each output pixel is a weighted sum of neighbouring input pixels. Rows of src
// must be readable 16 bytes past the last pixel (the quads may run over a window's end).
void horizontal(const uint8_t* src, int in_w, int h, const Taps& t, int out_w, uint8_t* dst) {
#if defined(__SSE2__)
    // weight pairs packed as one 32-bit lane each: (w[k], w[k+1])
    std::vector<int32_t> pairs(t.weights.size() / 2);
    for (size_t i = 0; i < pairs.size(); ++i)
        pairs[i] = static_cast<int32_t>(static_cast<uint16_t>(t.weights[2 * i])) |
                   (static_cast<int32_t>(t.weights[2 * i + 1]) << 16);
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi32(1 << (PRECISION - 1));
    const int npairs = t.count / 2;
#endif
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = src + static_cast<size_t>(y) * in_w * 4;
        uint8_t* out = dst + static_cast<size_t>(y) * out_w * 4;
        for (int o = 0; o < out_w; ++o) {
            const uint8_t* p = row + static_cast<size_t>(t.first[o]) * 4;
#if defined(__SSE2__)
            const int32_t* wp = &pairs[static_cast<size_t>(o) * npairs];
            __m128i s0 = round, s1 = _mm_setzero_si128();
            for (int k = 0; k < npairs; k += 2, p += 16) {
                __m128i quad = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                __m128i p01 = _mm_unpacklo_epi8(quad, zero), p23 = _mm_unpackhi_epi8(quad, zero);
                // [c0 c1 c2 c3 | d0 d1 d2 d3] -> [c0 d0 c1 d1 c2 d2 c3 d3]
                __m128i m01 = _mm_unpacklo_epi16(p01, _mm_srli_si128(p01, 8));
                __m128i m23 = _mm_unpacklo_epi16(p23, _mm_srli_si128(p23, 8));
                s0 = _mm_add_epi32(s0, _mm_madd_epi16(m01, _mm_set1_epi32(wp[k])));
                s1 = _mm_add_epi32(s1, _mm_madd_epi16(m23, _mm_set1_epi32(wp[k + 1])));
            }
            __m128i s = _mm_srai_epi32(_mm_add_epi32(s0, s1), PRECISION);
            s = _mm_packs_epi32(s, s);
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

// The windows of the last few sizes asked for (the preview asks for the same size again and again).
const Taps& cached_taps(int in_size, int out_size, int multiple) {
    struct Entry {
        int in, out, multiple;
        Taps taps;
    };
    static std::vector<Entry> cache;  // UI thread only
    for (const Entry& e : cache)
        if (e.in == in_size && e.out == out_size && e.multiple == multiple) return e.taps;
    if (cache.size() >= 8) cache.erase(cache.begin());
    cache.push_back({in_size, out_size, multiple, make_taps(in_size, out_size, multiple)});
    return cache.back().taps;
}

void swap_red_blue(uint8_t* p, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i, p += 4) std::swap(p[0], p[2]);
}

}  // namespace

std::vector<uint8_t> lanczos3_resample(const uint8_t* data, int w, int h, int stride, int out_w, int out_h,
                                       bool swap_rb) {
    if (w <= 0 || h <= 0 || out_w <= 0 || out_h <= 0) return std::vector<uint8_t>(static_cast<size_t>(std::max(out_w, 0)) * std::max(out_h, 0) * 4);
    const Taps& tv = cached_taps(h, out_h, 2);
    const Taps& th = cached_taps(w, out_w, 4);
    if (tv.count > h || th.count > w) return {};  // too small for the fixed windows: caller falls back
    const size_t mid_size = static_cast<size_t>(w) * out_h * 4;
    std::unique_ptr<uint8_t[]> mid(new uint8_t[mid_size + 16]);
    std::fill(mid.get() + mid_size, mid.get() + mid_size + 16, uint8_t{0});  // read by the last quads, weight 0
    vertical(data, stride, w * 4, tv, out_h, mid.get());
    std::vector<uint8_t> out(static_cast<size_t>(out_w) * out_h * 4);
    horizontal(mid.get(), w, out_h, th, out_w, out.data());
    if (swap_rb) swap_red_blue(out.data(), static_cast<size_t>(out_w) * out_h);
    return out;
}

}  // namespace qsl
