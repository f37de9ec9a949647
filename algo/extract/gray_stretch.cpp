// Stage 2: local grey stretch. Every pixel is mapped linearly from
// [M - E, M + E] onto 0..255, M the 7x7 mean around it and E the 9x9 mean of
// the pixels' deviations |M - I| from their own local means, all windows
// clipped to the image. One pass of row steps with a ring of input rows and a
// ring of mean rows; output rows trail the newest input row by four rows.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "exact_quotient.h"
#include "fpalgo_engine.h"

namespace {

constexpr int kMeanRadius = 3;  // 7x7 mean
constexpr int kDevRadius = 4;   // 9x9 deviation
constexpr int kInputRing = 13;  // input rows r-9 .. r+3
constexpr int kMeanRing = 10;   // mean rows r-9 .. r

// Clipped window extent along one axis.
inline int span(int c, int radius, int n) {
    return std::min(c + radius, n - 1) - std::max(c - radius, 0) + 1;
}

// Numerators here stay below 2^16 (at most 81 x 255 for the means, 255 x
// 255 for the mapping) and divisors below 256.
inline int quotient(int num, int den) { return fpx::exact_quotient(num, den); }

// out[x] = the mean of col over the window of radius R around x, clipped to
// the row, where each col value sums `rows` image rows.
template <int R>
void window_mean(const uint16_t* col, int n, int rows, uint8_t* out) {
    auto clipped = [&](int x) {
        int s = 0;
        for (int k = std::max(x - R, 0); k <= std::min(x + R, n - 1); ++k) s += col[k];
        out[x] = static_cast<uint8_t>(s / (rows * span(x, R, n)));
    };
    const int lo = std::min(R, n), hi = std::max(n - R, lo);  // interior [lo, hi)
    for (int x = 0; x < lo; ++x) clipped(x);
    const int den = rows * (2 * R + 1);
    for (int x = lo; x < hi; ++x) {
        int s = 0;
        for (int k = -R; k <= R; ++k) s += col[x + k];
        out[x] = static_cast<uint8_t>(quotient(s, den));
    }
    for (int x = hi; x < n; ++x) clipped(x);
}

}  // namespace

extern "C" void NDF_MoveData_T(const uint8_t* src, uint8_t* dst, int len) {
    if (!src || !dst) return;
    for (int i = 0; i < len; ++i) dst[i] = src[i];
}

extern "C" void NDF_SYGrayStrenchNew_T(uint8_t* image, int width, int height) {
    if (!image || width <= 0 || height <= 0) return;
    const std::size_t w = static_cast<std::size_t>(width);
    std::vector<uint8_t> in_ring(kInputRing * w), mean_ring(kMeanRing * w), dev_ring(kMeanRing * w);
    std::vector<uint16_t> sum7(w, 0), dev9(w, 0);
    std::vector<uint8_t> e_row(w);

    auto in_row = [&](int y) { return in_ring.data() + (y % kInputRing) * w; };
    auto mean_row = [&](int y) { return mean_ring.data() + (y % kMeanRing) * w; };
    // |M - I| of row y, kept from when row y's means are made until it
    // leaves the deviation window.
    auto dev_row = [&](int y) { return dev_ring.data() + (y % kMeanRing) * w; };
    auto take_input = [&](int y) {
        NDF_MoveData_T(image + y * w, in_row(y), width);
        const uint8_t* iv = in_row(y);
        for (std::size_t x = 0; x < w; ++x) sum7[x] = static_cast<uint16_t>(sum7[x] + iv[x]);
    };

    for (int y = 0; y < std::min(kMeanRadius, height); ++y) take_input(y);
    for (int r = 0; r < height + kDevRadius; ++r) {
        if (r < height) {
            // Input window rows r-3 .. r+3 for the means of row r.
            if (r - kMeanRadius - 1 >= 0) {
                const uint8_t* old = in_row(r - kMeanRadius - 1);
                for (std::size_t x = 0; x < w; ++x) sum7[x] = static_cast<uint16_t>(sum7[x] - old[x]);
            }
            if (r + kMeanRadius < height) take_input(r + kMeanRadius);
            uint8_t* mv = mean_row(r);
            window_mean<kMeanRadius>(sum7.data(), width, span(r, kMeanRadius, height), mv);
            const uint8_t* iv = in_row(r);
            uint8_t* dv = dev_row(r);
            for (std::size_t x = 0; x < w; ++x) {
                dv[x] = static_cast<uint8_t>(std::abs(mv[x] - iv[x]));
                dev9[x] = static_cast<uint16_t>(dev9[x] + dv[x]);
            }
        }
        // Deviation window rows r-8 .. r for the output row r-4.
        const int gone = r - 2 * kDevRadius - 1;
        if (gone >= 0 && gone < height) {
            const uint8_t* dv = dev_row(gone);
            for (std::size_t x = 0; x < w; ++x) dev9[x] = static_cast<uint16_t>(dev9[x] - dv[x]);
        }
        const int o = r - kDevRadius;
        if (o < 0) continue;
        window_mean<kDevRadius>(dev9.data(), width, span(o, kDevRadius, height), e_row.data());
        const uint8_t* iv = in_row(o);
        const uint8_t* mv = mean_row(o);
        uint8_t* dst = image + o * w;
        // At or below lo gives 0, at or above hi 255, between them the linear
        // map; a range hi - lo of at most 4 keeps the pixel. Two loops, so
        // that the division is not made conditional and both vectorise.
        for (std::size_t x = 0; x < w; ++x) {
            const int e = e_row[x], m = mv[x];
            const int lo = std::max(m - e, 0), hi = std::min(m + e, 255);
            const int t = std::min(std::max(iv[x] - lo, 0), hi - lo);
            dst[x] = static_cast<uint8_t>(quotient(t * 255, std::max(hi - lo, 1)));
        }
        for (std::size_t x = 0; x < w; ++x) {
            const int e = e_row[x], m = mv[x];
            const int lo = std::max(m - e, 0), hi = std::min(m + e, 255);
            const uint8_t keep = static_cast<uint8_t>(0 - (hi - lo <= 4));
            dst[x] = static_cast<uint8_t>((iv[x] & keep) | (dst[x] & ~keep));
        }
    }
}
