// Binarisation against a local mean whose window follows the ridge period,
// and the filling of small white holes inside the ridges.
#include <cstring>
#include <vector>

#include "fpalgo.h"

namespace {

// Half-width of the binarisation window for a GndMap value g > 0.
inline int half_window(int g) { return g <= 71 ? 3 : (g <= 119 ? 5 : 7); }

}  // namespace

extern "C" void BinImg_New(uint8_t* image, int width, int height, const uint8_t* gndMap) {
    if (!image || !gndMap || width <= 0 || height <= 0) return;
    const int W = width / 3 - 1, H = height / 3 - 1;
    // Summed-area table of the input: exact clipped-window sums in O(1).
    const size_t stride = static_cast<size_t>(width) + 1;
    std::vector<uint32_t> sat(stride * (static_cast<size_t>(height) + 1), 0);
    for (int y = 0; y < height; ++y) {
        uint32_t rowSum = 0;
        const uint8_t* src = image + static_cast<size_t>(y) * width;
        uint32_t* prev = &sat[static_cast<size_t>(y) * stride];
        uint32_t* cur = prev + stride;
        for (int x = 0; x < width; ++x) {
            rowSum += src[x];
            cur[x + 1] = prev[x + 1] + rowSum;
        }
    }
    for (int y = 0; y < height; ++y) {
        uint8_t* row = image + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const bool inBlocks = x >= 1 && y >= 1 && x <= 3 * W && y <= 3 * H;
            const int g = inBlocks ? gndMap[((y - 1) / 3) * W + (x - 1) / 3] : 0;
            if (g == 0) {
                row[x] = 255;
                continue;
            }
            const int r = half_window(g);
            const int x0 = x - r < 0 ? 0 : x - r, x1 = x + r >= width ? width - 1 : x + r;
            const int y0 = y - r < 0 ? 0 : y - r, y1 = y + r >= height ? height - 1 : y + r;
            const uint32_t n = static_cast<uint32_t>((x1 - x0 + 1) * (y1 - y0 + 1));
            const uint32_t* top = &sat[static_cast<size_t>(y0) * stride];
            const uint32_t* bot = &sat[static_cast<size_t>(y1 + 1) * stride];
            const uint32_t s = bot[x1 + 1] - bot[x0] - top[x1 + 1] + top[x0];
            row[x] = static_cast<uint32_t>(row[x]) * n >= s ? 255 : 0;
        }
    }
}

extern "C" int FilterBinImg_New(uint8_t* image, int width, int height) {
    if (!image || width <= 0 || height <= 0) return 0;
    // Markers in the buffer: 1 = in the region being grown, 2 = part of a
    // white region known to be large.  Any non-zero input is background,
    // so it must not be mistaken for a marker.
    constexpr uint8_t kGrowing = 1, kLarge = 2;
    constexpr int kSmall = 29;  // regions of at most this many pixels are filled
    const size_t total = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < total; ++i)
        if (image[i] != 0) image[i] = 255;
    // At most kSmall queued before a take, plus four neighbours.
    int qx[kSmall + 5], qy[kSmall + 5];
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (image[static_cast<size_t>(y) * width + x] != 255) continue;
            image[static_cast<size_t>(y) * width + x] = kGrowing;
            qx[0] = x;
            qy[0] = y;
            int k = 1, head = 0;
            bool abort = false;
            while (!abort) {
                const int cx = qx[head], cy = qy[head];
                ++head;
                const int nx[4] = {cx - 1, cx + 1, cx, cx};
                const int ny[4] = {cy, cy, cy - 1, cy + 1};
                for (int i = 0; i < 4; ++i) {
                    if (nx[i] < 0 || ny[i] < 0 || nx[i] >= width || ny[i] >= height) continue;
                    uint8_t& v = image[static_cast<size_t>(ny[i]) * width + nx[i]];
                    if (v == kLarge) {
                        abort = true;
                        break;
                    }
                    if (v == 255) {
                        v = kGrowing;
                        qx[k] = nx[i];
                        qy[k] = ny[i];
                        ++k;
                    }
                }
                if (abort) break;
                if (head == k && k <= kSmall) {
                    for (int i = 0; i < k; ++i) image[static_cast<size_t>(qy[i]) * width + qx[i]] = 0;
                    break;
                }
                if (k > kSmall) abort = true;
            }
            if (abort)
                for (int i = 0; i < k; ++i) image[static_cast<size_t>(qy[i]) * width + qx[i]] = kLarge;
        }
    }
    for (size_t i = 0; i < total; ++i)
        if (image[i] != 0) image[i] = 255;
    return 0;
}
