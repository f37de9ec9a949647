// Binarisation against a local mean whose window follows the ridge period,
// and the filling of small white holes inside the ridges.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "fpalgo_engine.h"

namespace {

// Window of a GndMap value g > 0: 0 for 7 x 7, 1 for 11 x 11, 2 for 15 x 15.
inline int half_index(int g) { return g <= 71 ? 0 : (g <= 119 ? 1 : 2); }

// A run of white pixels in a row: columns [start, end), its parent in the
// union-find and, for a root, the size of its region.
struct Run {
    int start, end, parent, size;
};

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
    std::vector<uint8_t> result(3 * w);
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
        // Per window used in this row, the result of every block pixel
        // (columns 1 .. 3W) against that window; the blocks then take the
        // results of their own window.
        const uint8_t* src = &ring[(y % kRing) * w];
        const int last = 3 * W;
        for (int i = 0; i < 3; ++i) {
            if (!used[i]) continue;
            uint32_t* p = &pre[i * (w + 1)];
            const uint32_t* c = &col[i * w];
            for (size_t x = 0; x < w; ++x) p[x + 1] = p[x] + c[x];
            const int r = kHalf[i];
            const int y0 = y - r < 0 ? 0 : y - r, y1 = y + r >= height ? height - 1 : y + r;
            const uint32_t rows = static_cast<uint32_t>(y1 - y0 + 1);
            uint8_t* res = &result[i * w];
            auto clipped = [&](int x) {
                const int x0 = x - r < 0 ? 0 : x - r, x1 = x + r >= width ? width - 1 : x + r;
                const uint32_t n = rows * static_cast<uint32_t>(x1 - x0 + 1);
                const uint32_t sum = p[x1 + 1] - p[x0];
                res[x] = static_cast<uint32_t>(src[x]) * n >= sum ? 255 : 0;
            };
            // The window lies inside the row for lo <= x <= hi.
            const int lo = std::max(r, 1), hi = std::min(width - 1 - r, last);
            for (int x = 1; x <= std::min(lo - 1, last); ++x) clipped(x);
            const uint32_t n = rows * static_cast<uint32_t>(2 * r + 1);
            for (int x = lo; x <= hi; ++x)
                res[x] = static_cast<uint32_t>(src[x]) * n >= p[x + r + 1] - p[x - r] ? 255 : 0;
            for (int x = std::max(hi + 1, lo); x <= last; ++x) clipped(x);
        }
        row[0] = 255;
        for (int x = last + 1; x < width; ++x) row[x] = 255;
        for (int bx = 0; bx < W; ++bx) {
            const int g = gRow[bx];
            const int xs = 3 * bx + 1;
            if (g == 0) {
                row[xs] = row[xs + 1] = row[xs + 2] = 255;
                continue;
            }
            const uint8_t* res = &result[half_index(g) * w];
            row[xs] = res[xs];
            row[xs + 1] = res[xs + 1];
            row[xs + 2] = res[xs + 2];
        }
    }
}

extern "C" int FilterBinImg_New(uint8_t* image, int width, int height) {
    if (!image || width <= 0 || height <= 0) return 0;
    // Every 4-connected white (non-zero) region of at most kSmall pixels
    // turns black; the rest of the image comes back as 0/255. The regions
    // are found as runs of white pixels per row, joined with the runs they
    // touch in the row above (union-find with sizes), so the cost follows
    // the number of runs rather than the white area.
    constexpr int kSmall = 29;
    const size_t w = static_cast<size_t>(width);
    std::vector<Run> runs;
    runs.reserve(8192);
    auto find = [&](int r) {
        while (runs[r].parent != r) {
            runs[r].parent = runs[runs[r].parent].parent;
            r = runs[r].parent;
        }
        return r;
    };
    auto join = [&](int a, int b) {
        a = find(a);
        b = find(b);
        if (a == b) return;
        if (runs[a].size < runs[b].size) std::swap(a, b);
        runs[b].parent = a;
        runs[a].size += runs[b].size;
    };
    std::vector<int> row_first(static_cast<size_t>(height) + 1);
    int above = 0, above_end = 0;  // runs of the row above: [above, above_end)
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = image + y * w;
        row_first[y] = static_cast<int>(runs.size());
        int x = 0;
        while (x < width) {
            while (x < width && row[x] == 0) ++x;
            if (x == width) break;
            const int s = x;
            while (x < width && row[x] != 0) ++x;
            const int r = static_cast<int>(runs.size());
            runs.push_back(Run{s, x, r, x - s});
            // Runs above that share a column with [s, x).
            while (above < above_end && runs[above].end <= s) ++above;
            for (int a = above; a < above_end && runs[a].start < x; ++a) join(r, a);
        }
        above = row_first[y];
        above_end = static_cast<int>(runs.size());
    }
    row_first[height] = static_cast<int>(runs.size());
    for (size_t i = 0; i < w * height; ++i) image[i] = image[i] != 0 ? 255 : 0;
    for (int y = 0; y < height; ++y)
        for (int r = row_first[y]; r < row_first[y + 1]; ++r)
            if (runs[find(r)].size <= kSmall)
                std::memset(image + y * w + runs[r].start, 0, runs[r].end - runs[r].start);
    return 0;
}
