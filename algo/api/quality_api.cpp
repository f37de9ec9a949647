// Image quality, its class 1..5 and the grey-level count of the image centre.
#include "extract/block_grid.h"
#include "fpalgo_engine.h"
#include "work_copy.h"

// The engine's quality routine is called with a null first argument; a negative result means
// failure (-1), and otherwise its low byte is stored and 1 is returned.
extern "C" int KVGetQualityScore(uint8_t* image, int width, int height, uint8_t* quality) {
    if (!quality) return -1;
    const int q = GetTzQuality_QB_new1(nullptr, image, width, height);
    if (q < 0) return -1;
    *quality = static_cast<uint8_t>(q);
    return 1;
}

extern "C" int pvGetQualityScore(const uint8_t* image, int width, int height, uint8_t* quality) {
    if (!fpx::size_in_window(width, height)) return ALGO_ERR_IMAGE_SIZE;
    if (!image || !quality) return ALGO_ERR_PARAM;
    // A 152x200 image is enlarged to 208x288 in the work copy, so its quality is judged at the
    // enlarged size, and the caller's image is never written.
    fpapi::WorkCopy copy(image, width, height);
    if (!copy.data()) return ALGO_ERR_MEMORY;
    uint8_t q = 0;
    if (KVGetQualityScore(copy.data(), copy.width(), copy.height(), &q) != 1) return ALGO_ERR_QUALITY;
    *quality = q;
    return FP_OK;
}

extern "C" int pvGetQualityNFIQScore(const uint8_t* image, int width, int height, uint8_t* nfiq) {
    if (!nfiq) return ALGO_ERR_PARAM;
    uint8_t q = 0;
    const int r = pvGetQualityScore(image, width, height, &q);
    if (r != FP_OK) return r;
    // Higher quality gives a lower class, for example q=100 gives 1, q=45 gives 3, and q=0 gives
    // 6, which is capped to 5.
    const int cls = (120 - q) / 20;
    *nfiq = static_cast<uint8_t>(cls < 5 ? cls : 5);
    return FP_OK;
}

extern "C" int DetectGrayRange(const uint8_t* image, int width, int height) {
    constexpr int kWindow = 64;
    constexpr uint32_t kMinCount = 4;  // a level counts when it occurs more than 4 times
    if (!image || width < kWindow || height < kWindow) return -1;
    // The 64x64 window is centred, so a 256-pixel width puts x0 at 96.
    const int x0 = (width - kWindow) >> 1, y0 = (height - kWindow) >> 1;
    uint32_t hist[256] = {0};
    for (int y = 0; y < kWindow; ++y)
        for (int x = 0; x < kWindow; ++x)
            ++hist[image[static_cast<std::size_t>(y0 + y) * width + x0 + x]];
    int levels = 0;
    // A level counts only when it occurs more than 4 times, so scattered noise pixels add nothing
    // and the result lies in 0..256.
    for (uint32_t c : hist) levels += c > kMinCount;
    return levels;
}
