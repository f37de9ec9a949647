// Finger area: the share of interior 8x8 blocks whose contrast lies above a
// two-class threshold, after smoothing the block mask. Three variants differ
// in their size limits, where the high class starts, the rule for small
// thresholds and the number of smoothing passes. This file is compiled into
// libfpdriver as well (only CalcFingerArea_KR71 there, see
// driver/finger_area_kr71.cpp), so it uses nothing of libfpalgo outside headers.
#include <cstring>

#include "block_contrast.h"
#include "fpalgo.h"

namespace {

using namespace fpx::contrast;

struct AreaVariant {
    bool high_from_half;   // the high class starts at avg / 2 instead of avg
    bool zero_thr_is_none; // a threshold of 0 means no finger (else raised to 3)
    int passes_before;     // smoothing passes before the border is cleared
};

constexpr int kMaxBlocks = 125 * 125;  // the largest grid of the three variants
constexpr int kMinThreshold = 3;

// One smoothing pass over the interior: a block becomes foreground when more
// than 4 of its 3x3 neighbourhood are, judged on the mask before the pass.
void smooth_pass(uint8_t* mask, uint8_t* next, int nbx, int nby) {
    std::memcpy(next, mask, static_cast<std::size_t>(nbx) * nby);
    for (int y = 1; y < nby - 1; ++y)
        for (int x = 1; x < nbx - 1; ++x) next[y * nbx + x] = neighbours3x3(mask, nbx, x, y) > 4;
    std::memcpy(mask, next, static_cast<std::size_t>(nbx) * nby);
}

void clear_border(uint8_t* mask, int nbx, int nby) {
    for (int x = 0; x < nbx; ++x) mask[x] = mask[(nby - 1) * nbx + x] = 0;
    for (int y = 0; y < nby; ++y) mask[y * nbx] = mask[y * nbx + nbx - 1] = 0;
}

// The area in per cent; blockmap (n bytes, may be null) receives the block
// values when the count is reached. The caller has checked nbx * nby.
int finger_area(const uint8_t* image, int width, int nbx, int nby, const AreaVariant& v,
                uint8_t* blockmap) {
    const int n = nbx * nby;
    if (n < 1) return 0;
    uint8_t values[kMaxBlocks];
    uint8_t mask[kMaxBlocks];
    uint8_t next[kMaxBlocks];
    int thr = 0;
    if (!two_class_threshold(image, width, nbx, nby, v.high_from_half, values, &thr)) return 0;
    if (v.zero_thr_is_none) {
        if (thr == 0) return 0;
    } else if (thr < kMinThreshold) {
        thr = kMinThreshold;
    }
    for (int i = 0; i < n; ++i) mask[i] = values[i] > thr;
    for (int p = 0; p < v.passes_before; ++p) smooth_pass(mask, next, nbx, nby);
    clear_border(mask, nbx, nby);
    smooth_pass(mask, next, nbx, nby);

    if (blockmap) std::memcpy(blockmap, values, n);
    int count = 0;
    for (int y = 1; y < nby - 1; ++y)
        for (int x = 1; x < nbx - 1; ++x) count += mask[y * nbx + x];
    if (count == 0) return 0;
    return count * 100 / ((nbx - 2) * (nby - 2));
}

}  // namespace

#ifndef FP_FINGER_AREA_KR71_ONLY
extern "C" int pvCalcFingerArea(const uint8_t* image, int width, int height) {
    constexpr int kMaxSide = 1000;
    if (width > kMaxSide || height > kMaxSide) return ALGO_ERR_IMAGE_SIZE;
    if (!image) return ALGO_ERR_PARAM;
    if (width <= 0 || height <= 0) return 0;
    return finger_area(image, width, width / kBlock, height / kBlock, {false, false, 4}, nullptr);
}

extern "C" int CalcFingerArea_256X360_V105(const uint8_t* image, int width, int height,
                                           uint8_t* blockmap) {
    constexpr int kMaxV105Blocks = 1440;  // 32 x 45 blocks of a 256x360 image
    if (!image || !blockmap || width <= 0 || height <= 0) return 0;
    if (width % kBlock || height % kBlock) return 0;
    const int nbx = width / kBlock, nby = height / kBlock;
    if (nbx * nby > kMaxV105Blocks) return 0;
    std::memset(blockmap, 0, static_cast<std::size_t>(nbx) * nby);
    return finger_area(image, width, nbx, nby, {true, false, 3}, blockmap);
}
#endif

extern "C" int CalcFingerArea_KR71(const uint8_t* image, int width, int height) {
    constexpr int kMaxCols = 50, kMaxRows = 62;  // the 400x500 sensor image
    if (!image || width <= 0 || height <= 0) return 0;
    const int nbx = width / kBlock, nby = height / kBlock;
    if (nbx > kMaxCols || nby > kMaxRows) return 0;
    return finger_area(image, width, nbx, nby, {false, true, 3}, nullptr);
}
