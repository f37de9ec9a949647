// Minutia post-processing: repair of broken ridges, removal of border,
// background, clustered and false edge minutiae, longer direction traces in
// 240 and 256 steps, and the choice of the 38 minutiae nearest the centre.
#include <cstdint>
#include <cstring>

#include "extract/skeleton.h"

using skel::Image;

namespace {

// A dir240 of 255 marks a record as deleted and compact() drops it. The direction functions below
// also return 255 when they find no direction, so a remeasured minutia without a direction ends up
// deleted too.
constexpr uint8_t kDeleted = 255;
// Returned by CorrectForkDirTwo_New when a fork has no direction in 256 steps. check_and_remeasure
// then derives dir256 from dir240 instead.
constexpr uint16_t kNoDir16 = 0xFFFF;
constexpr int kMaxTrace = 20;     // steps of the correction traces
constexpr int kMinTrace = 16;     // an ending trace shorter than this gives no direction
// In ProcessForkDirTwo_New, a fork branch traced for fewer than 10 steps gives kNoDir16 as its
// direction.
constexpr int kMinForkBranch = 10;

// Minimum angle (240 steps) between a gap of length 1..15 and each ending.
constexpr uint8_t kGapAngle[15] = {92, 92, 93, 93, 93, 94, 95, 96, 98, 100, 102, 103, 104, 105, 105};

bool deleted(const TzdPoint& p) { return p.dir240 == kDeleted; }
// Widens to 64 bits before multiplying, so squared coordinate differences cannot overflow int.
int64_t sq(int v) { return int64_t{v} * v; }
int64_t dist2(const TzdPoint& a, const TzdPoint& b) { return sq(b.x - a.x) + sq(b.y - a.y); }

// True when a background block lies in the block rows (y - lo) / 3 ..
// (y + hi) / 3 and columns (x - lo) / 3 .. (x + hi) / 3, clipped to the map.
bool near_background(const uint8_t* dirMap, int W, int H, int x, int y, int lo, int hi) {
    // Example: x = y = 30, lo = 8, hi = 6 scans block rows and columns 7..12. Near the top, y = 2
    // gives r0 = -2, which is clamped to 0.
    int r0 = (y - lo) / 3, r1 = (y + hi) / 3, c0 = (x - lo) / 3, c1 = (x + hi) / 3;
    if (r0 < 0) r0 = 0;
    if (c0 < 0) c0 = 0;
    if (r1 > H - 1) r1 = H - 1;
    if (c1 > W - 1) c1 = W - 1;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            if (dirMap[r * W + c] & 0x80) return true;
    return false;
}

// Removes the deleted records, keeping the order; returns the new count.
uint32_t compact(TzdList* list, uint32_t n) {
    // Compacts in place and keeps the order. Because m never exceeds i, no unread record is
    // overwritten.
    uint32_t m = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (!deleted(list->points[i])) list->points[m++] = list->points[i];
    list->count = m;
    return m;
}

// Quicksort of key ascending that moves idx along with it. Each pass partitions around key[lo] by
// filling holes from the two ends.
void sort_range(uint32_t* key, uint32_t* idx, int lo, int hi) {
    while (lo < hi) {
        // Taking the pivot out leaves a hole at lo. The j and i scans then fill holes alternately
        // from the right and the left.
        const uint32_t pk = key[lo], pi = idx[lo];
        int i = lo, j = hi;
        while (i < j) {
            while (i < j && key[j] >= pk) --j;
            if (i < j) {
                key[i] = key[j];
                idx[i] = idx[j];
            }
            while (i < j && key[i] <= pk) ++i;
            if (i < j) {
                key[j] = key[i];
                idx[j] = idx[i];
                --j;
            }
        }
        // The pivot goes into the last hole. Keys to its left are <= pk and keys to its right are
        // >= pk.
        key[i] = pk;
        idx[i] = pi;
        // The smaller part first, by recursion; the larger by the loop.
        if (i - lo < hi - i) {
            sort_range(key, idx, lo, i - 1);
            lo = i + 1;
        } else {
            sort_range(key, idx, i + 1, hi);
            hi = i - 1;
        }
    }
}

// Step 1 of the correction: border, background and new directions.
void check_and_remeasure(const Image& img, const uint8_t* dirMap, int W, int H, TzdPoint& p) {
    // Keeps only x in 8..w-9 and y in 8..h-9. The background test then looks 8 pixels up and left
    // and 6 pixels down and right of the point.
    if (p.x < 8 || p.x > img.w - 9 || p.y < 8 || p.y > img.h - 9 ||
        near_background(dirMap, W, H, p.x, p.y, 8, 6)) {
        p.dir240 = kDeleted;
        return;
    }
    // Type 2 is measured as a fork. Every other type is measured as a line ending.
    if (p.type == 2) {
        const int d240 = CorrectForkDir_New(img.px, img.w, img.h, p.y, p.x, nullptr);
        const int d256 = CorrectForkDirTwo_New(img.px, img.w, img.h, p.y, p.x, nullptr);
        p.dir240 = static_cast<uint8_t>(d240);
        // When the 256-step fork direction fails, it is rescaled from dir240, rounded. Example:
        // d240 = 120 gives (3840 + 15) / 30 = 128.
        if (d256 != kNoDir16)
            p.dir256 = static_cast<uint8_t>(d256);
        else
            p.dir256 = d240 == kDeleted ? 0 : static_cast<uint8_t>((d240 * 32 + 15) / 30);
    } else {
        p.dir240 = static_cast<uint8_t>(CorrectLineDir_New(img.px, img.w, img.h, p.y, p.x, nullptr));
        p.dir256 =
            static_cast<uint8_t>(CorrectLineDirTwo_New(img.px, img.w, img.h, p.y, p.x, nullptr));
    }
}

// Step 3: a minutia with more than four others within 20 pixels.
void drop_clusters(TzdList* list, uint32_t n) {
    // All crowding flags are computed before any deletion, so removing one minutia does not change
    // another's neighbour count. dist2 < 400 means closer than 20 pixels, and near > 4 means at
    // least five neighbours.
    bool crowded[TZD_LIST_CAPACITY] = {};
    for (uint32_t j = 0; j < n; ++j) {
        int near = 0;
        for (uint32_t k = 0; k < n; ++k)
            if (k != j && dist2(list->points[j], list->points[k]) < 400) ++near;
        crowded[j] = near > 4;
    }
    for (uint32_t j = 0; j < n; ++j)
        if (crowded[j]) list->points[j].dir240 = kDeleted;
}

// Step 4: close pairs of opposite direction, and close bifurcation pairs.
void drop_facing_pairs(TzdList* list, uint32_t n) {
    // Deletions happen immediately. A record already deleted is skipped both as a and as b, so
    // each minutia is used in at most one dropped pair.
    for (uint32_t k = 0; k < n; ++k) {
        TzdPoint& a = list->points[k];
        if (deleted(a)) continue;
        for (uint32_t q = 0; q < n; ++q) {
            TzdPoint& b = list->points[q];
            if (q == k || deleted(b)) continue;
            const int64_t d2 = dist2(a, b);
            // d2 > 35 means more than about 5.9 pixels apart.
            if (d2 > 35) continue;
            // In C++, % keeps the sign of the dividend, so a negative difference is shifted up by
            // 240. Example: 10 - 130 gives -120, then 120, which counts as opposite (102..138 is
            // within 18 steps of a half turn).
            int h = (a.dir240 - b.dir240) % 240;
            if (h < 0) h += 240;
            const bool opposite = h >= 102 && h <= 138;
            // Two forks are dropped when within sqrt 8 pixels or facing each other. Other pairs
            // need both d2 <= 19 and opposite directions.
            const bool drop = (a.type == 2 && b.type == 2) ? (d2 <= 8 || opposite)
                                                           : (d2 <= 19 && opposite);
            if (drop) {
                a.dir240 = kDeleted;
                b.dir240 = kDeleted;
                break;
            }
        }
    }
}

// Step 5: three parallel endings in a row along the edge of the print.
void drop_edge_fences(const Image& img, const uint8_t* dirMap, int W, int H, TzdList* list,
                      uint32_t n) {
    // Indices of the live endings whose wider neighbourhood (17 up and left, 15 down and right)
    // touches background.
    uint32_t fence[TZD_LIST_CAPACITY];
    uint32_t m = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const TzdPoint& p = list->points[i];
        if (p.type == 1 && !deleted(p) && near_background(dirMap, W, H, p.x, p.y, 17, 15))
            fence[m++] = i;
    }
    for (uint32_t a = 0; a < m; ++a) {
        TzdPoint& e = list->points[fence[a]];
        if (deleted(e)) continue;
        int best = -1, second = -1;
        // Finds the nearest and second-nearest fence endings. Only those with d2 under 300 (about
        // 17.3 pixels) are considered.
        int64_t bestD = 300, secondD = 300;
        for (uint32_t b = 0; b < m; ++b) {
            const TzdPoint& c = list->points[fence[b]];
            if (b == a || deleted(c)) continue;
            const int64_t d = dist2(e, c);
            if (d < bestD) {
                second = best;
                secondD = bestD;
                best = static_cast<int>(fence[b]);
                bestD = d;
            } else if (d < secondD) {
                second = static_cast<int>(fence[b]);
                secondD = d;
            }
        }
        if (second < 0) continue;
        TzdPoint& o = list->points[best];
        TzdPoint& f = list->points[second];
        // Both neighbours must run within 10 steps of e's own direction.
        if (skel::circ(o.dir240, e.dir240, 240) > 10 || skel::circ(f.dir240, e.dir240, 240) > 10)
            continue;
        const int a1 = skel::dir240(f.x - e.x, f.y - e.y);
        const int a2 = skel::dir240(o.x - e.x, o.y - e.y);
        // The two neighbours must lie at 110..130 steps apart as seen from e, close to a half
        // turn, so e sits between them.
        const int spread = a2 > a1 ? a2 - a1 : a1 - a2;
        if (spread < 110 || spread > 130) continue;
        if (!skel::clear_path(img, e.x, e.y, o.x, o.y) || !skel::clear_path(img, e.x, e.y, f.x, f.y))
            continue;
        o.dir240 = kDeleted;
        f.dir240 = kDeleted;
        e.dir240 = kDeleted;
    }
}

// Steps 7 and 8: everything, or the 38 nearest the bounding-box centre.
void keep_central(const TzdList* list, uint32_t n, TzdList9F00* out) {
    // When there are more than QB_MAX_MINUTIAE minutiae, the ones nearest the centre of the
    // bounding box are kept. Example: x spanning 10..200 gives cx = 105.
    bool keep[TZD_LIST_CAPACITY];
    if (n <= QB_MAX_MINUTIAE) {
        for (uint32_t i = 0; i < n; ++i) keep[i] = true;
    } else {
        int minX = list->points[0].x, maxX = minX, minY = list->points[0].y, maxY = minY;
        for (uint32_t i = 1; i < n; ++i) {
            const TzdPoint& p = list->points[i];
            if (p.x < minX) minX = p.x;
            if (p.x > maxX) maxX = p.x;
            if (p.y < minY) minY = p.y;
            if (p.y > maxY) maxY = p.y;
        }
        const int cx = (minX + maxX) >> 1, cy = (minY + maxY) >> 1;
        uint32_t keys[TZD_LIST_CAPACITY], idx[TZD_LIST_CAPACITY];
        for (uint32_t i = 0; i < n; ++i) {
            keys[i] = static_cast<uint32_t>(sq(cx - list->points[i].x) + sq(cy - list->points[i].y));
            idx[i] = i;
            keep[i] = false;
        }
        // Sorting by squared distance ascending puts the nearest points first in idx. The keep
        // flags then let the output retain the list's original order.
        SortTzd_New(static_cast<int>(n), keys, idx);
        for (int i = 0; i < QB_MAX_MINUTIAE; ++i) keep[idx[i]] = true;
    }
    // Only x, y, type and dir256 are copied; dir240 does not reach the output.
    uint16_t m = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (!keep[i]) continue;
        const TzdPoint& p = list->points[i];
        TzdPoint9F00& q = out->points[m++];
        q.x = p.x;
        q.y = p.y;
        q.type = p.type;
        q.dir256 = p.dir256;
    }
    out->count = m;
}

}  // namespace

namespace skel {

// Mean of the two closest of three branch directions (turn of `steps`
// steps), or -1 when the branches are all close together or two coincide.
int fork_mean(int d0, int d1, int d2, int steps, int minLargest) {
    // Chooses the closest pair. It starts from (d1, d2), switches to (d0, d1) when c01 < c12, and
    // switches to (d0, d2) when c02 is strictly the smallest.
    const int c01 = skel::circ(d0, d1, steps), c12 = skel::circ(d1, d2, steps),
              c02 = skel::circ(d0, d2, steps);
    int p = d1, q = d2;
    if (!(c12 <= c01)) {
        p = d0;
        q = d1;
    }
    if (c02 < c01 && c02 < c12) {
        p = d0;
        q = d2;
    }
    int largest = c01 > c12 ? c01 : c12;
    if (c02 > largest) largest = c02;
    int smallest = c01 < c12 ? c01 : c12;
    if (c02 < smallest) smallest = c02;
    // Returns -1 when even the widest gap is below minLargest, or when two branch directions
    // coincide.
    if (largest < minLargest || smallest == 0) return -1;
    const int diff = p > q ? p - q : q - p;
    // A circular mean. Example with steps = 240: p = 230, q = 10 gives diff = 220, so r = 230 + 10
    // = 240, which wraps to 0.
    if (diff <= steps / 2) return (p + q) >> 1;
    int r = (p > q ? p : q) + ((steps - diff) >> 1);
    return r >= steps ? r - steps : r;
}

}  // namespace skel

// Always returns 1. With n <= 1 or a null array, it does nothing.
extern "C" int SortTzd_New(int n, uint32_t keys[], uint32_t indexes[]) {
    if (n > 1 && keys && indexes) sort_range(keys, indexes, 0, n - 1);
    return 1;
}

// Joins two endings across a short gap. Both must be type 1, within 15 pixels (d2 <= 225) and
// differ by more than 97 steps, and each must point away from the gap by at least kGapAngle for
// the gap length. The gap pixels are then set to 0 and both endings deleted. The deleted records
// stay in the list, whose count is returned unchanged.
extern "C" int FilterTzd_New(uint8_t* skeleton, int width, TzdList* list, void*) {
    if (!skeleton || !list) return 0;
    const uint32_t n = list->count < TZD_LIST_CAPACITY ? list->count : TZD_LIST_CAPACITY;
    for (uint32_t ia = 0; ia < n; ++ia) {
        TzdPoint& a = list->points[ia];
        if (a.type != 1 || deleted(a)) continue;
        for (uint32_t ib = ia + 1; ib < n; ++ib) {
            TzdPoint& b = list->points[ib];
            if (b.type != 1 || deleted(b)) continue;
            const int dx = b.x - a.x, dy = b.y - a.y;
            if (dx < -15 || dx > 15 || dy < -15 || dy > 15) continue;
            const int d2 = dx * dx + dy * dy;
            if (d2 > 225) continue;
            if (skel::circ(a.dir240, b.dir240, 240) <= 97) continue;
            const int g = skel::dir240(dx, dy);
            // The length is clamped to 1..15 to index kGapAngle. Example: a length of 7 requires
            // 95 steps.
            int len = skel::isqrt255(d2);
            if (len < 1) len = 1;
            if (len > 15) len = 15;
            const int minAngle = kGapAngle[len - 1];
            // g turned by half of 240 steps, which is the direction from b back to a. Example: g =
            // 200 gives 80.
            const int back = g > 119 ? g - 120 : g + 120;
            if (skel::circ(g, a.dir240, 240) < minAngle || skel::circ(back, b.dir240, 240) < minAngle)
                continue;
            // The gap: at most 15 points, all between the two endings.
            int xs[15], ys[15], count = 0;
            bool clear = true;
            // The callback runs for every line point including a itself. The first point is stored
            // but not tested.
            skel::digital_line(a.x, a.y, b.x, b.y, [&](int x, int y) {
                if (count > 0 && (x < 0 || x >= width || y < 0 || skeleton[y * width + x] == 0))
                    clear = false;
                xs[count] = x;
                ys[count] = y;
                ++count;
            });
            if (count >= 2 && !clear) continue;
            // A gap of one point (count < 2) is accepted without any test.
            for (int i = 1; i < count; ++i) skeleton[ys[i] * width + xs[i]] = 0;
            a.dir240 = kDeleted;
            b.dir240 = kDeleted;
            break;
        }
    }
    return static_cast<int>(list->count);
}

// Order matters. Remeasuring deletes border, background and direction-less points, and compaction
// follows so steps 3..5 see only live minutiae. A second compaction comes before the central
// choice. Records deleted beforehand, for example by FilterTzd_New, are not remeasured.
extern "C" void CorrectTzd_New(uint8_t* skeleton, int width, int height, const uint8_t* dirMap,
                               TzdList* list, TzdList9F00* out, void*) {
    if (!skeleton || !dirMap || !list || !out) return;
    const Image img{skeleton, width, height};
    // Dimensions of the block map at 3 pixels per block. Example: width 256 gives W = 84.
    const int W = width / 3 - 1, H = height / 3 - 1;
    uint32_t n = list->count < TZD_LIST_CAPACITY ? list->count : TZD_LIST_CAPACITY;
    for (uint32_t i = 0; i < n; ++i)
        if (!deleted(list->points[i])) check_and_remeasure(img, dirMap, W, H, list->points[i]);
    n = compact(list, n);
    // With no minutiae left, keep_central writes a count of 0.
    if (n > 0) {
        drop_clusters(list, n);
        drop_facing_pairs(list, n);
        drop_edge_fences(img, dirMap, W, H, list, n);
        n = compact(list, n);
    }
    keep_central(list, n, out);
}

// Takes y before x. Returns 255 unless the trace ran at least 16 steps and ended at least sqrt 90
// (about 9.5) pixels away.
extern "C" int CorrectLineDir_New(uint8_t* img, int width, int height, int y, int x, void*) {
    if (!img) return 255;
    const Image im{img, width, height};
    skel::TrailBuf<kMaxTrace> buf;
    int ex, ey;
    const int steps = skel::trace_line(im, x, y, kMaxTrace, buf.trail(), &ex, &ey);
    skel::restore(im, buf.trail(), 0, buf.n);
    // skel::restore runs over the full trail before the result is judged, so it also runs for
    // rejected traces.
    if (steps < kMinTrace || sq(ex - x) + sq(ey - y) < 90) return 255;
    return skel::dir240(ex - x, ey - y);
}

// Records the trace into the caller's rows and cols from index *n, with room for 20 more entries.
// Unlike the 240-step version, it applies no distance test.
extern "C" int CalLineDirXYDiff_New(uint8_t* img, int width, int height, int y, int x, int* rows,
                                    int* cols, int* n) {
    if (!img || !rows || !cols || !n) return 255;
    int ex, ey;
    const int steps = skel::trace_line(Image{img, width, height}, x, y, kMaxTrace,
                                       skel::Trail{rows, cols, n, *n + kMaxTrace}, &ex, &ey);
    return steps < kMinTrace ? 255 : skel::dir256(ex - x, ey - y);
}

// Uses its own trail buffer and restores it before returning the 256-step direction, or 255.
extern "C" int CorrectLineDirTwo_New(uint8_t* img, int width, int height, int y, int x, void*) {
    if (!img) return 255;
    skel::TrailBuf<kMaxTrace> buf;
    const int r = CalLineDirXYDiff_New(img, width, height, y, x, buf.rows, buf.cols, &buf.n);
    skel::restore(Image{img, width, height}, buf.trail(), 0, buf.n);
    return r;
}

// The first argument is ignored.
extern "C" int GetDirFromXYDiff_New_0(void*, int dx, int dy) { return skel::dir256(dx, dy); }

extern "C" int CorrectForkDir_New(uint8_t* img, int width, int height, int y, int x, void*) {
    if (!img) return 255;
    const Image im{img, width, height};
    skel::TrailBuf<skel::fork_trail_room(kMaxTrace)> buf;
    skel::Branch br[3];
    uint8_t d[3], lengths[3];
    skel::fork_dirs240(im, x, y, kMinForkBranch, kMaxTrace, buf.trail(), br, d, lengths);
    skel::restore(im, buf.trail(), 0, buf.n);
    // Any branch without a direction makes the whole fork direction 255. fork_mean then also needs
    // the widest gap to be at least 60 steps.
    if (d[0] == 255 || d[1] == 255 || d[2] == 255) return 255;
    const int r = skel::fork_mean(d[0], d[1], d[2], 240, 60);
    return r < 0 ? 255 : r;
}

extern "C" int ProcessForkDirTwo_New(uint16_t dirs[3], uint8_t* img, int width, int height, int y,
                                     int x, uint16_t lengths[3], int* rows, int* cols, int* n) {
    if (!dirs || !img || !lengths || !rows || !cols || !n) return 0;
    skel::Branch br[3];
    const bool spur =
        skel::trace_fork(Image{img, width, height}, x, y, skel::ForkTrace{kMaxTrace, 3, 3},
                         skel::Trail{rows, cols, n, *n + skel::fork_trail_room(kMaxTrace)}, br);
    for (int k = 0; k < 3; ++k) {
        // Adds 64 to a branch's length when its lastCrossing is nonzero.
        lengths[k] = static_cast<uint16_t>(br[k].steps + (br[k].lastCrossing != 0 ? 64 : 0));
        dirs[k] = br[k].steps < kMinForkBranch
                      ? kNoDir16
                      : static_cast<uint16_t>(skel::dir256(br[k].ex - x, br[k].ey - y));
    }
    // Returns 1 when trace_fork reports true, else 0. Null arguments also give 0.
    return spur ? 1 : 0;
}

extern "C" int CorrectForkDirTwo_New(uint8_t* img, int width, int height, int y, int x, void*) {
    // Failure values are kNoDir16 (0xFFFF), not 255. check_and_remeasure relies on this to fall
    // back to dir240.
    if (!img) return 0xFFFF;
    skel::TrailBuf<skel::fork_trail_room(kMaxTrace)> buf;
    uint16_t d[3], lengths[3];
    ProcessForkDirTwo_New(d, img, width, height, y, x, lengths, buf.rows, buf.cols, &buf.n);
    skel::restore(Image{img, width, height}, buf.trail(), 0, buf.n);
    if (d[0] == kNoDir16 || d[1] == kNoDir16 || d[2] == kNoDir16) return kNoDir16;
    // Uses the same rule as the 240-step version, with the widest-gap threshold raised to 64 for
    // 256 steps.
    const int r = skel::fork_mean(d[0], d[1], d[2], 256, 64);
    return r < 0 ? kNoDir16 : r;
}
