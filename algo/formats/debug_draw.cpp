// Debugging drawers: direction marks, dimming, minutiae of an ID card, a
// native template or a minutia string painted on a picture.  Nothing in the
// library calls them.  Every pixel is clipped to the picture; where a call
// gives no height, to its width and its top edge.
#include <cstdint>
#include <cstring>

#include "fpalgo.h"
#include "fpalgo_engine.h"

namespace {

// Steps of the 16 directions of DrawDir, in halves of a pixel.
constexpr int kDirDx2[16] = {2, 2, 2, 1, 0, -1, -2, -2, -2, -2, -2, -1, 0, 1, 2, 2};
constexpr int kDirDy2[16] = {0, 1, 2, 2, 2, 2, 2, 1, 0, -1, -2, -2, -2, -2, -2, -1};
constexpr int kDirPoints = 7;

// Frames of the two fixed-width drawers.
constexpr int kCardWidth = 256, kCardHeight = 360;
constexpr int kThinWidth = 164, kThinHeight = 180;

constexpr uint8_t kGreen[3] = {0, 255, 0};
constexpr uint8_t kFirst[3] = {255, 0, 0};

// rows < 0 means the height is not known: only the top edge clips.
void put_rgb(uint8_t* rgb, int width, int rows, int x, int y, const uint8_t* c) {
    if (x < 0 || y < 0 || x >= width || (rows >= 0 && y >= rows)) return;
    uint8_t* p = rgb + (static_cast<int64_t>(y) * width + x) * 3;
    p[0] = c[0];
    p[1] = c[1];
    p[2] = c[2];
}

}  // namespace

extern "C" {

void DrawDir(int x, int y, uint8_t* rgb, int width, int direction, int flag) {
    if (rgb == nullptr || direction < 1 || direction > 16) return;
    const uint8_t* c = flag ? kGreen : kFirst;
    for (int k = 0; k < kDirPoints; ++k) {
        // Each coordinate truncated toward zero.
        const int px = static_cast<int>(x + k * kDirDx2[direction - 1] / 2.0);
        const int py = static_cast<int>(y + k * kDirDy2[direction - 1] / 2.0);
        put_rgb(rgb, width, -1, px, py, c);
    }
}

int ToDim(uint8_t* image, int width, int height) {
    if (image == nullptr || width < 0 || height < 0) return 0;
    const int64_t n = static_cast<int64_t>(width) * height;
    for (int64_t i = 0; i < n; ++i)
        if (image[i] != 255) image[i] = static_cast<uint8_t>(255 - (255 - image[i]) / 2);
    return 1;
}

int DrawTZDtoThinImage(uint8_t* rgb, const uint8_t* id, int flag) {
    if (rgb == nullptr || id == nullptr) return -1;
    TzdStruct d;
    if (DecodeStandardTemplet(id, &d, 0) != 0) return -1;
    static constexpr int kCross[5][2] = {{0, 0}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    static constexpr int kPlus[5][2] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    const auto& shape = flag ? kCross : kPlus;
    const uint8_t* c = flag ? kGreen : kFirst;
    for (int i = 0; i < d.count; ++i)
        for (const auto& o : shape)
            put_rgb(rgb, kCardWidth, kCardHeight, d.minutiae[i].x + o[0], d.minutiae[i].y + o[1], c);
    return 0;
}

int PVDrawTZDtoThinImage(uint8_t* rgb, const uint8_t* t) {
    if (rgb == nullptr || t == nullptr) return -1;
    TzdStruct d;
    std::memset(&d, 0, sizeof d);
    BufferRef ref{const_cast<uint8_t*>(t), FP_TEMPLATE_SIZE};
    if (!DecodeTemp_H4(&ref, &d)) return -1;
    for (int i = 0; i < d.count; ++i)
        put_rgb(rgb, kThinWidth, kThinHeight, d.minutiae[i].x, d.minutiae[i].y, kGreen);
    return 0;
}

void DrawPoint(const uint8_t* qbString, uint8_t* grey, int width) {
    if (qbString == nullptr || grey == nullptr || width <= 0) return;
    TzdStruct d;
    std::memset(&d, 0, sizeof d);
    TransQBTtzdStruct180627_Minex(&d, qbString);
    for (int i = 0; i < d.count && i < TZD_CAPACITY; ++i)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = d.minutiae[i].x + dx, y = d.minutiae[i].y + dy;
                if (x < 0 || y < 0 || x >= width) continue;
                grey[static_cast<int64_t>(y) * width + x] = 0;
            }
}

}  // extern "C"
