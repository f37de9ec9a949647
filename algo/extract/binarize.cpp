// Binarisation against a local mean whose window follows the ridge period,
// and the filling of small white holes inside the ridges.
#include <cstring>
#include <vector>

#include "fpalgo_engine.h"

namespace {

// Window of a GndMap value g > 0: 0 for 7 x 7, 1 for 11 x 11, 2 for 15 x 15.
inline int half_index(int g) { return g <= 71 ? 0 : (g <= 119 ? 1 : 2); }

}  // namespace

extern "C" void BinImg_New(uint8_t* image, int width, int height, const uint8_t* gndMap) {
    if (!image || !gndMap || width <= 0 || height <= 0) return;
    const int W = width / 3 - 1, H = height / 3 - 1;
    const size_t w = static_cast<size_t>(width);
    // One pass over the rows.  Running column sums of the three window
    // heights follow the output row; a ring of the last rows keeps the
    // input values of the rows already overwritten, which leave the sums.
    constexpr int kHalf[3] = {3, 5, 7};
    constexpr int kRing = 16;  // rows y - 8 .. y - 1 leave the sums, row y is read
    std::vector<uint8_t> ring(kRing * w);
    std::vector<uint32_t> col(3 * w, 0), pre(3 * (w + 1), 0);
    for (int i = 0; i < 3; ++i)
        for (int yy = 0; yy <= kHalf[i] && yy < height; ++yy)
            for (size_t x = 0; x < w; ++x) col[i * w + x] += image[yy * w + x];
    for (int y = 0; y < height; ++y) {
        uint8_t* row = image + y * w;
        if (y > 0) {
            for (int i = 0; i < 3; ++i) {
                uint32_t* c = &col[i * w];
                const int in = y + kHalf[i], out = y - 1 - kHalf[i];
                if (in < height)
                    for (size_t x = 0; x < w; ++x) c[x] += image[in * w + x];
                if (out >= 0) {
                    const uint8_t* old = &ring[(out % kRing) * w];
                    for (size_t x = 0; x < w; ++x) c[x] -= old[x];
                }
            }
        }
        std::memcpy(&ring[(y % kRing) * w], row, w);
        if (y < 1 || y > 3 * H) {
            std::memset(row, 255, w);
            continue;
        }
        const uint8_t* gRow = gndMap + static_cast<size_t>((y - 1) / 3) * W;
        bool used[3] = {false, false, false};
        for (int bx = 0; bx < W; ++bx)
            if (gRow[bx]) used[half_index(gRow[bx])] = true;
        for (int i = 0; i < 3; ++i) {
            if (!used[i]) continue;
            uint32_t* p = &pre[i * (w + 1)];
            const uint32_t* c = &col[i * w];
            for (size_t x = 0; x < w; ++x) p[x + 1] = p[x] + c[x];
        }
        const uint8_t* src = &ring[(y % kRing) * w];
        row[0] = 255;
        for (int x = 3 * W + 1; x < width; ++x) row[x] = 255;
        for (int bx = 0; bx < W; ++bx) {
            const int g = gRow[bx];
            const int xs = 3 * bx + 1;
            if (g == 0) {
                row[xs] = row[xs + 1] = row[xs + 2] = 255;
                continue;
            }
            const int i = half_index(g), r = kHalf[i];
            const int y0 = y - r < 0 ? 0 : y - r, y1 = y + r >= height ? height - 1 : y + r;
            const uint32_t rows = static_cast<uint32_t>(y1 - y0 + 1);
            const uint32_t* p = &pre[i * (w + 1)];
            for (int x = xs; x < xs + 3; ++x) {
                const int x0 = x - r < 0 ? 0 : x - r, x1 = x + r >= width ? width - 1 : x + r;
                const uint32_t n = rows * static_cast<uint32_t>(x1 - x0 + 1);
                const uint32_t sum = p[x1 + 1] - p[x0];
                row[x] = static_cast<uint32_t>(src[x]) * n >= sum ? 255 : 0;
            }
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
