// Stage 1: 3x3 mean smoothing, and two older cross-shaped smoothers.
#include <algorithm>
#include <cstring>
#include <vector>

#include "exact_quotient.h"
#include "fpalgo_engine.h"

extern "C" int SmoothImg_New(uint8_t* image, int width, int height) {
    if (!image || width <= 0 || height <= 0) return 0;
    const std::size_t w = static_cast<std::size_t>(width);
    // Input copies of the row above and the current row: the output row
    // overwrites the image only after both of them have been saved.
    std::vector<uint8_t> prev(w), cur(w);
    std::vector<int32_t> col(w);
    std::memcpy(cur.data(), image, w);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = image + y * w;
        const uint8_t* next = y + 1 < height ? image + (y + 1) * w : nullptr;
        const int nrows = 1 + (y > 0) + (next != nullptr);
        for (std::size_t x = 0; x < w; ++x)
            col[x] = cur[x] + (y > 0 ? prev[x] : 0) + (next ? next[x] : 0);
        // Interior columns: three column sums over 3 * nrows pixels (at most
        // 2295), divided exactly in one vector loop.
        const int den = 3 * nrows;
        for (int x = 1; x + 1 < width; ++x)
            row[x] = static_cast<uint8_t>(fpx::exact_quotient(col[x - 1] + col[x] + col[x + 1], den));
        // The first and last columns lack a neighbour.
        const int ends = width > 1 ? 2 : 1;
        row[0] = static_cast<uint8_t>((col[0] + (width > 1 ? col[1] : 0)) / (nrows * ends));
        if (width > 1) row[width - 1] = static_cast<uint8_t>((col[width - 2] + col[width - 1]) / (nrows * 2));
        std::swap(prev, cur);
        if (next) std::memcpy(cur.data(), next, w);
    }
    return 0;
}

namespace {

// dst = (N + S + W + E + centre_weight * C) / divisor inside, a copy of src on
// the outermost rows and columns.
template <int CentreWeight, class Divide>
void cross_smooth(uint8_t* dst, const uint8_t* src, int width, int height, Divide divide) {
    if (!dst || !src || width <= 0 || height <= 0) return;
    const std::size_t w = static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t i = y * w + x;
            if (y == 0 || x == 0 || y == height - 1 || x == width - 1) {
                dst[i] = src[i];
                continue;
            }
            const int s = src[i - w] + src[i + w] + src[i - 1] + src[i + 1] + CentreWeight * src[i];
            dst[i] = static_cast<uint8_t>(divide(s));
        }
    }
}

}  // namespace

extern "C" int SmoothStrenchImg_New(uint8_t* dst, const uint8_t* src, int width, int height) {
    cross_smooth<4>(dst, src, width, height, [](int s) { return s >> 3; });
    return 0;
}

extern "C" int SmoothStrenchImg_New_pv(uint8_t* dst, const uint8_t* src, int width, int height) {
    cross_smooth<5>(dst, src, width, height, [](int s) { return s / 9; });
    return 0;
}
