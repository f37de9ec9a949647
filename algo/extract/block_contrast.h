// Block contrast of 8x8-pixel blocks and the two-class threshold between
// background and finger blocks, shared by the finger-area measures and the
// finger-centred cut. Header-only so that every library compiling an area
// measure needs nothing else of libfpalgo.
#ifndef FPALGO_EXTRACT_BLOCK_CONTRAST_H
#define FPALGO_EXTRACT_BLOCK_CONTRAST_H

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace fpx {
namespace contrast {

constexpr int kBlock = 8;
constexpr int kBlockPixels = kBlock * kBlock;

// Per block, in row-major order: the mean absolute deviation of its inverted
// pixels (255 - p) from their mean, both truncated. Fills values[] and the
// 256-bin histogram and returns the sum of all values.
inline uint32_t block_values(const uint8_t* image, int width, int nbx, int nby, uint8_t* values,
                             uint32_t hist[256]) {
    std::memset(hist, 0, 256 * sizeof(uint32_t));
    uint32_t total = 0;
    for (int by = 0; by < nby; ++by)
        for (int bx = 0; bx < nbx; ++bx) {
            const uint8_t* p = image + static_cast<std::size_t>(by) * kBlock * width + bx * kBlock;
            int sum = 0;
            for (int y = 0; y < kBlock; ++y)
                for (int x = 0; x < kBlock; ++x) sum += 255 - p[y * width + x];
            const int mean = sum / kBlockPixels;
            int dev = 0;
            for (int y = 0; y < kBlock; ++y)
                for (int x = 0; x < kBlock; ++x) dev += std::abs(255 - p[y * width + x] - mean);
            const uint8_t v = static_cast<uint8_t>(dev / kBlockPixels);
            values[by * nbx + bx] = v;
            ++hist[v];
            total += v;
        }
    return total;
}

// Mean value of a class of blocks: histogram bins from `from` up to `to`
// (exclusive), stopping after the first bin at which more than a sixteenth of
// all n blocks are collected. False when the class stays empty.
inline bool class_mean(const uint32_t hist[256], int from, int to, int n, int* mean) {
    int64_t count = 0, sum = 0;
    for (int i = from; i < to && i < 256; ++i) {
        count += hist[i];
        sum += static_cast<int64_t>(i) * hist[i];
        if (count * 16 > n) break;
    }
    if (count < 1) return false;
    *mean = static_cast<uint8_t>(sum / count);
    return true;
}

// The block values of the image and the midpoint between the mean values of
// its low and its high class; the low class takes bins below the mean block
// value, the high class starts at the mean or (high_from_half) half of it.
// False when the image is flat or a class stays empty.
inline bool two_class_threshold(const uint8_t* image, int width, int nbx, int nby,
                                bool high_from_half, uint8_t* values, int* threshold) {
    const int n = nbx * nby;
    uint32_t hist[256];
    const int avg = static_cast<uint8_t>(block_values(image, width, nbx, nby, values, hist) / n);
    if (avg == 0) return false;
    int low = 0, high = 0;
    if (!class_mean(hist, 0, avg, n, &low)) return false;
    if (!class_mean(hist, high_from_half ? avg / 2 : avg, 256, n, &high)) return false;
    *threshold = (low + high) / 2;
    return true;
}

// Number of set flags in the 3x3 neighbourhood of an interior block.
inline int neighbours3x3(const uint8_t* flags, int nbx, int x, int y) {
    int cnt = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) cnt += flags[(y + dy) * nbx + x + dx];
    return cnt;
}

}  // namespace contrast
}  // namespace fpx

#endif
