// Vote maps: kernels, the region step (hull marking and labelling) and the
// evaluation that yields the agreement weight, its area and the count of
// cells where disagreement dominates.
#include "match/kv_votemap.h"

#include <algorithm>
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

// The coarse table mirrored into its full 11 x 11 square.
struct CoarseSquare {
    int w[11][11];
    CoarseSquare() {
        for (int dr = -5; dr <= 5; ++dr)
            for (int dc = -5; dc <= 5; ++dc) w[dr + 5][dc + 5] = kCoarse[dr < 0 ? -dr : dr][dc < 0 ? -dc : dc];
    }
};

const CoarseSquare& coarse_square() {
    static const CoarseSquare k;
    return k;
}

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
    const CoarseSquare& k = coarse_square();
    const int c = x >> 4, r = y >> 4;
    for (int dr = -5; dr <= 5; ++dr) {
        int32_t* row = origin + (r + dr) * kCoarseStride + c;
        for (int dc = -5; dc <= 5; ++dc) row[dc] -= k.w[dr + 5][dc + 5];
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

namespace {

// The convex hull of a window's positive cells, one span of cells per row of
// their bounding box.
struct HullSpans {
    int col0, col1, row0, rows;  // bounding box of the positive cells
    int seed;                    // column offset of the first positive cell of the top row
    int32_t lo[kStride], hi[kStride];  // hull cells lo..hi of row row0 + k (none when lo > hi)
};

// Builds the hull from the first and last positive column of each window row
// (first > last: none); the hull of every positive cell is the hull of these
// row extremes. False when the positive cells lie in one row or there are none.
bool hull_spans(const int* first, const int* last, int r0, int rows, HullSpans* out) {
    kvhull::Chains hull;
    int bc0 = INT32_MAX, bc1 = INT32_MIN, br0 = -1, br1 = -1;
    for (int k = 0; k < rows; ++k) {
        if (first[k] > last[k]) continue;
        hull.add(r0 + k, first[k]);
        hull.add(r0 + k, last[k]);
        if (br0 < 0) br0 = k;
        br1 = k;
        bc0 = std::min(bc0, first[k]);
        bc1 = std::max(bc1, last[k]);
    }
    if (br0 < 0 || br0 == br1) return false;
    hull.finish();
    out->col0 = bc0;
    out->col1 = bc1;
    out->row0 = r0 + br0;
    out->rows = br1 - br0 + 1;
    out->seed = first[br0] - bc0;
    int32_t vy[kvhull::kMaxRows], vx[kvhull::kMaxRows];
    for (int i = 0; i < hull.n_left; ++i) vy[i] = hull.left[i].y, vx[i] = hull.left[i].x;
    kvBoundEx(vy, vx, hull.n_left, out->row0, out->rows, 1, out->lo);
    for (int i = 0; i < hull.n_right; ++i) vy[i] = hull.right[i].y, vx[i] = hull.right[i].x;
    kvBoundEx(vy, vx, hull.n_right, out->row0, out->rows, 0, out->hi);
    return true;
}

// First and last positive column of each row of the window.
void positive_extremes(const KvVoteMaps* maps, int c0, int c1, int r0, int rows, int* first, int* last) {
    for (int k = 0; k < rows; ++k) {
        const int32_t* row = maps->agree + KvVoteMaps::at(0, r0 + k);
        int a = c0, b = c1;
        while (a <= c1 && row[a] <= kBase) ++a;
        while (b > a && row[b] <= kBase) --b;
        first[k] = a;
        last[k] = a <= c1 ? b : c0 - 1;
    }
}

}  // namespace

extern "C" int kvRemoveGTEx(KvVoteMaps* maps, int* column, int* row, int* width, int* height) {
    const int rows = std::min(*height, kStride);
    int first[kStride], last[kStride];
    positive_extremes(maps, *column, *column + *width - 1, *row, rows, first, last);
    HullSpans hull;
    if (!hull_spans(first, last, *row, rows, &hull)) return -1;
    *column = hull.col0;
    *row = hull.row0;
    *width = hull.col1 - hull.col0 + 1;
    *height = hull.rows;
    for (int k = 0; k < hull.rows; ++k)
        for (int c = hull.lo[k]; c <= hull.hi[k]; ++c) maps->label[KvVoteMaps::at(c, hull.row0 + k)] = kMark;
    return hull.seed;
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

// ---------------------------------------------------------------------------
// Evaluation of one verification
// ---------------------------------------------------------------------------
#include "match/kv_verify.h"

namespace {

bool on_plane(int x, int y) { return x >= 0 && x <= 511 && y >= 0 && y <= 511; }

int clamp511(int v) { return v < 0 ? 0 : (v > 511 ? 511 : v); }

}  // namespace

extern "C" int kvDeleteGTEx2(int32_t* v1, int32_t* v2, const MinutiaEx* otherCompact,
                             int otherCount, MinutiaEx* refCompact, int refCount,
                             const KvSingularVote* singular, int singularCount,
                             const KvRegion* overlap, KvVoteMaps* maps) {
    *v1 = 0;
    *v2 = 0;
    // 1. Windows: the overlap box in cells, widened by 5 cells. Every cell a
    // kernel can reach from a point of the plane lies inside the map margins;
    // the cells initialised are the window and the reach of every vote.
    const int bx0 = clamp511(overlap->x0), by0 = clamp511(overlap->y0);
    const int bx1 = clamp511(overlap->x1), by1 = clamp511(overlap->y1);
    const int wc0 = (bx0 >> 3) - 5, wc1 = (bx1 >> 3) + 5, wr0 = (by0 >> 3) - 5, wr1 = (by1 >> 3) + 5;
    int ic0 = wc0, ic1 = wc1, ir0 = wr0, ir1 = wr1;
    auto reach = [&](int x, int y) {
        if (!on_plane(x, y)) return;
        ic0 = std::min(ic0, (x >> 3) - kMargin), ic1 = std::max(ic1, (x >> 3) + kMargin);
        ir0 = std::min(ir0, (y >> 3) - kMargin), ir1 = std::max(ir1, (y >> 3) + kMargin);
    };
    for (int i = 0; i < singularCount; ++i) reach(singular[i].x, singular[i].y);
    for (int i = 0; i < otherCount; ++i) reach(otherCompact[i].x, otherCompact[i].y);
    for (int i = 0; i < refCount; ++i) {
        reach(refCompact[i].x, refCompact[i].y);
        if (refCompact[i].flags[kKvFlagWeight] > 1) {
            const MinutiaEx& p = otherCompact[refCompact[i].flags[kKvFlagLink]];
            reach((refCompact[i].x + p.x) >> 1, (refCompact[i].y + p.y) >> 1);
        }
    }
    for (int r = ir0; r <= ir1; ++r) {
        const int at = KvVoteMaps::at(ic0, r);
        for (int k = 0; k <= ic1 - ic0; ++k) {
            maps->agree[at + k] = kBase;
            maps->disagree[at + k] = 0;
        }
    }
    // The coarse map is not kept: it only ever lowers agreement cells after
    // the hull step, and nothing reads agreement after the hull step, so it
    // has no bearing on the three values.

    int32_t* agree = maps->agree + KvVoteMaps::at(0, 0);
    int32_t* disagree = maps->disagree + KvVoteMaps::at(0, 0);

    // 2. Matched singular points, by their weight.
    for (int i = 0; i < singularCount; ++i) {
        const KvSingularVote& s = singular[i];
        if (s.weight == 0 || !on_plane(s.x, s.y)) continue;
        if (s.weight > 150) {
            kvAddTMap6(agree, s.x, s.y);
            kvAddTMap6(agree, s.x, s.y);
        } else if (s.weight > 100) {
            kvAddTMap6S(agree, s.x, s.y);
            kvAddTMap6S(agree, s.x, s.y);
        } else if (s.weight > 30) {
            kvAddTMap6(agree, s.x, s.y);
        } else {
            kvAddTMap6S(agree, s.x, s.y);
        }
    }
    // 3. Unpaired other minutiae inside the reference area vote against.
    for (int i = 0; i < otherCount; ++i) {
        const MinutiaEx& q = otherCompact[i];
        if (!q.flags[kKvFlagLink] || !on_plane(q.x, q.y)) continue;
        kvAddTMap6S(disagree, q.x, q.y);
    }
    // 4. Reference minutiae: paired ones vote for agreement at the pair's
    // midpoint, unpaired ones inside the other set's area against.
    for (int i = 0; i < refCount; ++i) {
        MinutiaEx& s = refCompact[i];
        const int g = s.flags[kKvFlagWeight];
        if (g > 1) {
            const MinutiaEx& p = otherCompact[s.flags[kKvFlagLink]];
            const int mx = (s.x + p.x) >> 1, my = (s.y + p.y) >> 1;
            if (!on_plane(mx, my)) continue;
            if (g > 9)
                kvAddTMap6(agree, mx, my);
            else
                kvAddTMap6S(agree, mx, my);
            s.x = mx;
            s.y = my;
        } else if (g == 0 && s.flags[kKvFlagLink] && on_plane(s.x, s.y)) {
            kvAddTMap6S(disagree, s.x, s.y);
        }
    }

    // 5. Agreement less disagreement; count where disagreement dominates.
    int32_t dominated = 0;
    const int wrows = wr1 - wr0 + 1;
    for (int r = wr0; r <= wr1; ++r) {
        int32_t* a = maps->agree + KvVoteMaps::at(wc0, r);
        const int32_t* d = maps->disagree + KvVoteMaps::at(wc0, r);
        for (int k = 0; k <= wc1 - wc0; ++k) {
            a[k] -= d[k];
            dominated += a[k] < kBase;
        }
    }
    *v2 = dominated;

    // 6. Hull of the positive cells.
    int first[kStride], last[kStride];
    positive_extremes(maps, wc0, wc1, wr0, wrows, first, last);
    HullSpans hull;
    if (!hull_spans(first, last, wr0, wrows, &hull)) return 0;
    const int col = hull.col0, row = hull.row0, height = hull.rows;

    // 7. Connected regions of the hull: the first from the top row's first
    // positive cell, then one per further region in scan order. The hull holds
    // one run of cells per row, so a region is a stretch of consecutive rows
    // whose runs overlap, and regions meet the scan in the order of their top
    // rows.
    int32_t rowLabel[kStride];
    int next_label = kFirstLabel + 1;
    {
        const int seed_col = col + hull.seed;
        const bool seed_marked = hull.lo[0] <= seed_col && seed_col <= hull.hi[0];
        int label = 0;
        for (int k = 0; k < height; ++k) {
            if (hull.lo[k] > hull.hi[k]) {
                rowLabel[k] = label = 0;
                continue;
            }
            const bool joins = k > 0 && hull.lo[k - 1] <= hull.hi[k - 1] &&
                               std::max(hull.lo[k], hull.lo[k - 1]) <= std::min(hull.hi[k], hull.hi[k - 1]);
            // A row that joins the region above keeps its label (0 when that
            // region came after the last label).
            if (!joins) label = k == 0 && seed_marked ? kFirstLabel : (next_label <= kLastLabel ? next_label++ : 0);
            rowLabel[k] = label;
        }
    }
    // Label of the hull cell (c, r), 0 outside the hull or an unlabelled region.
    auto label_at = [&](int c, int r) -> int {
        const int k = r - row;
        if (k < 0 || k >= height || c < hull.lo[k] || c > hull.hi[k]) return 0;
        return rowLabel[k];
    };

    // 8. Paired reference minutiae weigh their region by 2g less the
    // disagreement of their cell.
    int64_t weight[256] = {0};
    for (int i = 0; i < refCount; ++i) {
        const MinutiaEx& s = refCompact[i];
        const int g = s.flags[kKvFlagWeight];
        if (g == 0 || !on_plane(s.x, s.y)) continue;
        const int at = KvVoteMaps::at(s.x >> 3, s.y >> 3);
        const int w = 2 * g - maps->disagree[at];
        const int l = label_at(s.x >> 3, s.y >> 3);
        if (w > 0 && l >= kFirstLabel) weight[l] += w;
    }
    // 9. The heaviest region, its area, and what the other minutiae add.
    int best = kFirstLabel;
    for (int l = kFirstLabel + 1; l < next_label; ++l)
        if (weight[l] > weight[best]) best = l;
    if (weight[best] <= 0) return 0;
    int32_t area = 0;
    for (int k = 0; k < height; ++k)
        if (rowLabel[k] == best) area += hull.hi[k] - hull.lo[k] + 1;
    int64_t v0 = weight[best];
    for (int i = 0; i < refCount; ++i) {
        const MinutiaEx& s = refCompact[i];
        const int g = s.flags[kKvFlagWeight];
        if (g == 0 || !on_plane(s.x, s.y)) continue;
        const int at = KvVoteMaps::at(s.x >> 3, s.y >> 3);
        if (label_at(s.x >> 3, s.y >> 3) == best) continue;
        const int add = g - maps->disagree[at] / 16;
        if (add > 0) v0 += add;
    }
    *v1 = area;
    return static_cast<int>(v0);
}
