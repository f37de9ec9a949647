// Stage 2: local grey stretch. Every pixel is mapped linearly from
// [M - E, M + E] onto 0..255, M the 7x7 mean around it and E the 9x9 mean of
// the pixels' deviations |M - I| from their own local means, all windows
// clipped to the image. One pass of row steps with a ring of input rows and a
// ring of mean rows; output rows trail the newest input row by four rows.
#include <algorithm>
#include <cstdlib>
#include <vector>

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

}  // namespace

extern "C" void NDF_MoveData_T(const uint8_t* src, uint8_t* dst, int len) {
    if (!src || !dst) return;
    for (int i = 0; i < len; ++i) dst[i] = src[i];
}

extern "C" void NDF_SYGrayStrenchNew_T(uint8_t* image, int width, int height) {
    if (!image || width <= 0 || height <= 0) return;
    const std::size_t w = static_cast<std::size_t>(width);
    std::vector<uint8_t> in_ring(kInputRing * w), mean_ring(kMeanRing * w);
    std::vector<uint16_t> sum7(w, 0), dev9(w, 0);
    std::vector<uint8_t> dev_row(w);

    auto in_row = [&](int y) { return in_ring.data() + (y % kInputRing) * w; };
    auto mean_row = [&](int y) { return mean_ring.data() + (y % kMeanRing) * w; };
    auto deviation = [&](int y, uint8_t* d) {
        const uint8_t* iv = in_row(y);
        const uint8_t* mv = mean_row(y);
        for (std::size_t x = 0; x < w; ++x) d[x] = static_cast<uint8_t>(std::abs(mv[x] - iv[x]));
    };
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
            const int ny = span(r, kMeanRadius, height);
            uint8_t* mv = mean_row(r);
            int32_t s = 0;
            for (int x = 0; x < std::min(kMeanRadius, width); ++x) s += sum7[x];
            for (int x = 0; x < width; ++x) {
                if (x + kMeanRadius < width) s += sum7[x + kMeanRadius];
                if (x - kMeanRadius - 1 >= 0) s -= sum7[x - kMeanRadius - 1];
                mv[x] = static_cast<uint8_t>(s / (ny * span(x, kMeanRadius, width)));
            }
            deviation(r, dev_row.data());
            for (std::size_t x = 0; x < w; ++x) dev9[x] = static_cast<uint16_t>(dev9[x] + dev_row[x]);
        }
        // Deviation window rows r-8 .. r for the output row r-4.
        const int gone = r - 2 * kDevRadius - 1;
        if (gone >= 0 && gone < height) {
            deviation(gone, dev_row.data());
            for (std::size_t x = 0; x < w; ++x) dev9[x] = static_cast<uint16_t>(dev9[x] - dev_row[x]);
        }
        const int o = r - kDevRadius;
        if (o < 0) continue;
        const int ny = span(o, kDevRadius, height);
        const uint8_t* iv = in_row(o);
        const uint8_t* mv = mean_row(o);
        uint8_t* dst = image + o * w;
        int32_t s = 0;
        for (int x = 0; x < std::min(kDevRadius, width); ++x) s += dev9[x];
        for (int x = 0; x < width; ++x) {
            if (x + kDevRadius < width) s += dev9[x + kDevRadius];
            if (x - kDevRadius - 1 >= 0) s -= dev9[x - kDevRadius - 1];
            const int e = s / (ny * span(x, kDevRadius, width));
            const int m = mv[x];
            const int lo = e > m ? 0 : m - e;
            const int hi = std::min(m + e, 255);
            const int i = iv[x];
            if (hi - lo <= 4) {
                dst[x] = static_cast<uint8_t>(i);
            } else if (i <= lo) {
                dst[x] = 0;
            } else if (i >= hi) {
                dst[x] = 255;
            } else {
                dst[x] = static_cast<uint8_t>((i - lo) * 255 / (hi - lo));
            }
        }
    }
}
