// Conversions between fixed image geometries: the 152x200 -> 208x288
// enlargement (factor 1.375, then crop and pad) and the finger-centred cut of
// a window, both in place in the caller's buffer.
#include <cstring>

#include "extract/block_contrast.h"
#include "fpalgo.h"

namespace {

constexpr int kInW = 152, kInH = 200;
constexpr int kMidW = 209, kMidH = 275;
constexpr int kOutW = 208, kOutH = 288;
constexpr int kTopPad = 6;

// Output index k samples the source at 93k/128: whole index and 7-bit fraction.
constexpr int step_index(int k) { return (93 * k) >> 7; }
constexpr int step_fraction(int k) { return (93 * k) & 127; }

inline uint8_t blend(int a, int b, int f) { return static_cast<uint8_t>((a * (128 - f) + b * f) >> 7); }

}  // namespace

extern "C" void ConvertX_152to209(uint8_t* image) {
    if (!image) return;
    // Each output row lies at or after its source row; going from the last
    // row up, a saved copy of the source row is all that must survive.
    uint8_t src[kInW];
    for (int r = kInH - 1; r >= 0; --r) {
        std::memcpy(src, image + r * kInW, kInW);
        uint8_t* out = image + r * kMidW;
        out[kMidW - 1] = src[kInW - 1];
        for (int k = kMidW - 2; k >= 0; --k) {
            const int i = step_index(k), f = step_fraction(k);
            out[k] = f == 0 ? src[i] : blend(src[i], src[i + 1], f);
        }
    }
}

extern "C" void ConvertY_200to275(uint8_t* image) {
    if (!image) return;
    std::memmove(image + (kMidH - 1) * kMidW, image + (kInH - 1) * kMidW, kMidW);
    // Bottom-up: every source row stays intact until its last use (i + 1 <= k).
    for (int k = kMidH - 2; k >= 0; --k) {
        const int i = step_index(k), f = step_fraction(k);
        uint8_t* out = image + k * kMidW;
        const uint8_t* a = image + i * kMidW;
        if (f == 0) {
            std::memmove(out, a, kMidW);
            continue;
        }
        const uint8_t* b = a + kMidW;
        for (int x = 0; x < kMidW; ++x) out[x] = blend(a[x], b[x], f);
    }
}

extern "C" void Convert_209X275to208X288(uint8_t* image) {
    if (!image) return;
    for (int r = kMidH - 1; r >= 0; --r)
        std::memmove(image + (r + kTopPad) * kOutW, image + r * kMidW, kOutW);
    std::memset(image, 255, kTopPad * kOutW);
    std::memset(image + (kMidH + kTopPad) * kOutW, 255, (kOutH - kMidH - kTopPad) * kOutW);
}

extern "C" void ChansformImg_152X200T208X288(uint8_t* image) {
    ConvertX_152to209(image);
    ConvertY_200to275(image);
    Convert_209X275to208X288(image);
}

extern "C" int CutImg_400X500T256X360(uint8_t* image, int width, int height, int cutWidth,
                                      int cutHeight) {
    using namespace fpx::contrast;
    constexpr int kMaxBlocks = 10000;
    constexpr int kEdge = 2;  // the window keeps 2 pixels from the left and top edges
    if (!image || width <= 0 || height <= 0 || cutWidth <= 0 || cutHeight <= 0) return 0;
    // The window must fit with room for the clamping of its origin.
    if (cutWidth > width - 5 || cutHeight > height - 5) return 0;
    const int bx = width / kBlock, by = height / kBlock, n = bx * by;
    if (n < 1 || n > kMaxBlocks) return 0;

    int x0 = (width - cutWidth) >> 1, y0 = (height - cutHeight) >> 1;
    uint8_t values[kMaxBlocks];
    uint8_t finger[kMaxBlocks];
    int thr = 0;
    if (!two_class_threshold(image, width, bx, by, true, values, &thr)) return 0;
    if (thr <= 4) thr = 5;
    for (int i = 0; i < n; ++i) finger[i] = values[i] > thr;

    int64_t sx = 0, sy = 0, k = 0;
    for (int r = 1; r <= by - 2; ++r)
        for (int c = 1; c <= bx - 2; ++c) {
            if (neighbours3x3(finger, bx, c, r) > 6) {
                sx += c;
                sy += r;
                ++k;
            }
        }
    if (k > 0) {
        auto place = [&](int64_t s, int cut, int full) {
            int o = static_cast<int>(s / k) * kBlock - (cut >> 1);
            if (o < kEdge) o = kEdge;
            else if (o + cut >= full - kEdge) o = full - cut - 3;
            return o;
        };
        x0 = place(sx, cutWidth, width);
        y0 = place(sy, cutHeight, height);
    }
    for (int r = 0; r < cutHeight; ++r)
        std::memmove(image + static_cast<std::size_t>(r) * cutWidth,
                     image + static_cast<std::size_t>(y0 + r) * width + x0, cutWidth);
    const int interior = (bx - 2) * (by - 2);
    return interior > 0 ? static_cast<int>(k / interior) : 0;
}
