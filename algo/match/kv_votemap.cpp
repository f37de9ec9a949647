// Vote maps: kernels, the region step (hull marking and labelling) and the
// evaluation that yields the agreement weight, its area and the count of
// cells where disagreement dominates.
#include "match/kv_votemap.h"

#include <cmath>
#include <cstring>

#include "match/kv_hull.h"

namespace kvmap {
namespace {

constexpr int kRadius2 = 41;  // dr^2 + dc^2 reach of the 8-pixel kernels

// Round-to-nearest kernel peak - step * distance, for the disc of radius^2 41.
struct DiscKernel {
    int w[13][13];
    DiscKernel(double peak, double step) {
        for (int dr = -6; dr <= 6; ++dr)
            for (int dc = -6; dc <= 6; ++dc) {
                const int d2 = dr * dr + dc * dc;
                w[dr + 6][dc + 6] =
                    d2 <= kRadius2 ? static_cast<int>(std::floor(peak - step * std::sqrt(d2) + 0.5)) : 0;
            }
    }
};

const DiscKernel& agree_kernel() {
    static const DiscKernel k(112.0, 16.0);
    return k;
}
const DiscKernel& agree_kernel_s() {
    static const DiscKernel k(84.0, 12.0);
    return k;
}

constexpr int kCoarse[6][6] = {
    {256, 192, 128, 32, 8, 2}, {192, 165, 92, 26, 7, 2}, {128, 92, 41, 12, 4, 1},
    {32, 26, 12, 6, 2, 0},     {8, 7, 4, 2, 0, 0},       {2, 2, 0, 0, 0, 0},
};

void add_disc(int32_t* origin, int x, int y, const DiscKernel& k) {
    const int c = x >> 3, r = y >> 3;
    for (int dr = -6; dr <= 6; ++dr) {
        int32_t* row = origin + (r + dr) * kStride + c;
        for (int dc = -6; dc <= 6; ++dc) row[dc] += k.w[dr + 6][dc + 6];
    }
}

}  // namespace

int AgreeKernel(int dr, int dc) {
    if (dr < -6 || dr > 6 || dc < -6 || dc > 6) return 0;
    return agree_kernel().w[dr + 6][dc + 6];
}
int AgreeKernelS(int dr, int dc) {
    if (dr < -6 || dr > 6 || dc < -6 || dc > 6) return 0;
    return agree_kernel_s().w[dr + 6][dc + 6];
}
int CoarseKernel(int dr, int dc) {
    if (dr < 0) dr = -dr;
    if (dc < 0) dc = -dc;
    return dr <= 5 && dc <= 5 ? kCoarse[dr][dc] : 0;
}

}  // namespace kvmap

using namespace kvmap;

extern "C" void kvAddTMap6(int32_t* origin, int x, int y) {
    add_disc(origin, x, y, agree_kernel());
}

extern "C" void kvAddTMap6S(int32_t* origin, int x, int y) {
    add_disc(origin, x, y, agree_kernel_s());
}

extern "C" void kvSubTMap5H(int32_t* origin, int x, int y) {
    const int c = x >> 4, r = y >> 4;
    for (int dr = -5; dr <= 5; ++dr) {
        int32_t* row = origin + (r + dr) * kCoarseStride + c;
        for (int dc = -5; dc <= 5; ++dc) row[dc] -= CoarseKernel(dr, dc);
    }
}

extern "C" void kvBoundEx(const int32_t* vy, const int32_t* vx, int vertices, int row0, int rows,
                          int left, int32_t* out) {
    int seg = 0;
    for (int k = 0; k < rows; ++k) {
        const int y = row0 + k;
        if (vertices == 1) {
            out[k] = vx[0];
            continue;
        }
        while (seg + 2 < vertices && vy[seg + 1] < y) ++seg;
        const int64_t dy = vy[seg + 1] - vy[seg];
        const int64_t num = static_cast<int64_t>(vx[seg]) * dy +
                            static_cast<int64_t>(vx[seg + 1] - vx[seg]) * (y - vy[seg]);
        // Exact floor or ceiling of num / dy (dy > 0).
        int64_t q = num / dy;
        const int64_t rem = num % dy;
        if (rem != 0) {
            if (left && num > 0) ++q;
            if (!left && num < 0) --q;
        }
        out[k] = static_cast<int32_t>(q);
    }
}

extern "C" int kvRemoveGTEx(KvVoteMaps* maps, int* column, int* row, int* width, int* height) {
    const int c0 = *column, r0 = *row, c1 = *column + *width - 1, r1 = *row + *height - 1;
    int bc0 = c1 + 1, bc1 = c0 - 1, br0 = r1 + 1, br1 = r0 - 1;
    kvhull::Chains hull;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            if (maps->agree[KvVoteMaps::at(c, r)] <= kBase) continue;
            hull.add(r, c);
            if (c < bc0) bc0 = c;
            if (c > bc1) bc1 = c;
            if (r < br0) br0 = r;
            if (r > br1) br1 = r;
        }
    if (hull.points == 0 || br0 == br1) return -1;
    hull.finish();
    *column = bc0;
    *row = br0;
    *width = bc1 - bc0 + 1;
    *height = br1 - br0 + 1;

    int32_t vy[kvhull::kMaxRows], vx[kvhull::kMaxRows];
    int32_t lo[kStride], hi[kStride];
    for (int i = 0; i < hull.n_left; ++i) vy[i] = hull.left[i].y, vx[i] = hull.left[i].x;
    kvBoundEx(vy, vx, hull.n_left, br0, *height, 1, lo);
    for (int i = 0; i < hull.n_right; ++i) vy[i] = hull.right[i].y, vx[i] = hull.right[i].x;
    kvBoundEx(vy, vx, hull.n_right, br0, *height, 0, hi);
    for (int k = 0; k < *height; ++k)
        for (int c = lo[k]; c <= hi[k]; ++c) maps->label[KvVoteMaps::at(c, br0 + k)] = kMark;

    for (int c = bc0; c <= bc1; ++c)
        if (maps->agree[KvVoteMaps::at(c, br0)] > kBase) return c - bc0;
    return -1;  // not reached: the top row holds a positive cell
}

extern "C" int kvFillMap(KvVoteMaps* maps, int seed_column, int seed_row, int column, int row,
                         int width, int height, int label) {
    const int c1 = column + width - 1, r1 = row + height - 1;
    auto cell = [&](int c, int r) -> uint8_t& { return maps->label[KvVoteMaps::at(c, r)]; };
    if (cell(seed_column, seed_row) != kMark) return 0;
    // Explicit stack of run seeds (column << 8 | row, offset by the margin);
    // a cell is pushed at most once from the row above and once from below.
    constexpr int kCap = 2 * kStride * kStride + 1;
    int32_t stack[kCap];
    int top = 0, filled = 0;
    auto push = [&](int c, int r) { stack[top++] = ((c + kMargin) << 8) | (r + kMargin); };
    push(seed_column, seed_row);
    const uint8_t to = static_cast<uint8_t>(label);
    while (top > 0) {
        --top;
        const int sc = (stack[top] >> 8) - kMargin, r = (stack[top] & 0xFF) - kMargin;
        if (cell(sc, r) != kMark) continue;
        int a = sc, b = sc;
        while (a > column && cell(a - 1, r) == kMark) --a;
        while (b < c1 && cell(b + 1, r) == kMark) ++b;
        for (int c = a; c <= b; ++c) cell(c, r) = to;
        filled += b - a + 1;
        for (int nr = r - 1; nr <= r + 1; nr += 2) {
            if (nr < row || nr > r1) continue;
            bool in_run = false;
            for (int c = a; c <= b; ++c) {
                const bool m = cell(c, nr) == kMark;
                if (m && !in_run && top < kCap) push(c, nr);
                in_run = m;
            }
        }
    }
    return filled;
}
