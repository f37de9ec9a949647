// Verification of one aligned candidate rotation: the overlap of the two
// sets, pairing by position and direction, unpaired minutiae inside the other
// set's area, the neighbour penalty, singular points, the vote maps, and the
// combination into the verified 16.16 result.
#include "match/kv_verify.h"

#include "match/kv_hull.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Neighbour radius of kvRangeM4 and kvSearchNearsEx; its square, 1225, is the largest squared
// distance kept, so sqrt35Smap (ceil(sqrt(i)) for i < 1226) can be indexed by any kept neighbour's
// squared distance.
constexpr int kNearRadius = 35;
constexpr int kNearRadius2 = kNearRadius * kNearRadius;
// Caps the neighbours gathered per minutia so that the fixed arrays in kvSearchNearsEx cannot
// overflow; it equals kKvMaxMinutiae.
constexpr int kMaxNear = 112;

int abs_i(int v) { return v < 0 ? -v : v; }

// The difference modulo 128 as a signed value, -64..63.
int fold128(int d) { return ((static_cast<uint8_t>(d) + 64) & 127) - 64; }

// Floor square root by the bit-pair method: bit starts at the highest power of four not above v,
// and each round settles one bit of the root; for example isqrt(200) = 14.
uint32_t isqrt(uint64_t v) {
    uint64_t r = 0, bit = uint64_t(1) << 62;
    while (bit > v) bit >>= 2;
    while (bit) {
        if (v >= r + bit) {
            v -= r + bit;
            r = (r >> 1) + bit;
        } else {
            r >>= 1;
        }
        bit >>= 2;
    }
    return static_cast<uint32_t>(r);
}

// Inclusive bounds on both axes; widened(m) moves every side outward by m, and a box with x0 > x1
// contains nothing.
struct Box {
    int32_t x0, y0, x1, y1;
    bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    Box widened(int m) const { return {x0 - m, y0 - m, x1 + m, y1 + m}; }
};

// Singular-point evidence of step 7: score S, counts X, area hits Sigma, the
// distance term Dv, and the votes of the matched pairs.
struct SingularEvidence {
    // All terms stay 0 when neither side has singular points, so the combination adds nothing for
    // them.
    int32_t S = 0, X = 0, sigma = 0, Dv = 0;
    KvSingularVote votes[kKvMaxSingular];
    int nvotes = 0;
};

// Insertion sort of up to three points by y, written as interleaved y, x pairs and closed by the
// (0x7FFF, 0) end record that kvM2XY also writes. The list therefore needs 2 n + 2 slots.
void sort_by_y(const SingularEx* in, int n, int32_t* list) {
    const SingularEx* order[kKvMaxSingular];
    for (int i = 0; i < n; ++i) order[i] = in + i;
    for (int i = 1; i < n; ++i)  // at most three points
        for (int j = i; j > 0 && order[j]->y < order[j - 1]->y; --j) std::swap(order[j], order[j - 1]);
    for (int i = 0; i < n; ++i) list[2 * i] = order[i]->y, list[2 * i + 1] = order[i]->x;
    list[2 * n] = 0x7FFF;
    list[2 * n + 1] = 0;
}

// Sum of the closest pairing of q's three directions with p's.
int three_direction_score(const SingularEx& p, const SingularEx& q) {
    // Greedy: each of q's directions, in order, takes the closest direction of p not yet used. The
    // difference is read as a signed byte so it wraps around the turn: 250 against 5 gives 11.
    bool used[3] = {false, false, false};
    int sum = 0;
    for (int a = 0; a < 3; ++a) {
        int best = -1, bd = 256;
        for (int b = 0; b < 3; ++b) {
            if (used[b]) continue;
            const int d = abs_i(static_cast<int8_t>(p.dir[b] - q.dir[a]));
            if (d < bd) bd = d, best = b;
        }
        used[best] = true;
        sum += bd;
    }
    return sum;
}

// Each other point looks for a same-type reference point within 16 pixels on both axes; the scan
// stops at the first reference point more than 16 rows below it. Squared distance is doubled for
// types other than 1, so those must lie within about 11 pixels. The smallest floor distance h
// wins, subject to the angle limits. Matched pairs score cAnglePoints4[angle] * (16 - h) / 2,
// truncated to a byte, times four for three-direction points, and vote at their midpoint.
// Unmatched points on either side add kvT5 against the opposite side's point list.
SingularEvidence singular_evidence(const SingularEx* other, int no, const SingularEx* ref, int nr) {
    SingularEvidence ev;
    if (no <= 0 && nr <= 0) return ev;
    no = std::min(no, kKvMaxSingular);
    nr = std::min(nr, kKvMaxSingular);
    int32_t ref_pts[2 * kKvMaxSingular + 2], other_pts[2 * kKvMaxSingular + 2];
    sort_by_y(ref, nr, ref_pts);
    sort_by_y(other, no, other_pts);
    bool ref_matched[kKvMaxSingular] = {false, false, false};
    bool other_matched[kKvMaxSingular] = {false, false, false};
    int J = 0, K = 0, U = 0;
    // K counts unmatched three-direction points; U counts 1 for an unmatched type-1 point and 2
    // for any other type.
    auto count_unmatched = [&](uint8_t type) {
        if (type == 0xFF)
            ++K;
        else
            U += type == 1 ? 1 : 2;
    };
    for (int i = 0; i < no; ++i) {
        const SingularEx& q = other[i];
        int best_h = 255, partner = -1, angle = 0;
        for (int j = 0; j < nr; ++j) {
            const SingularEx& p = ref[j];
            if (p.y > q.y + 16) break;
            if (p.type != q.type) continue;
            const int dx = p.x - q.x, dy = p.y - q.y;
            if (abs_i(dx) > 16 || abs_i(dy) > 16) continue;
            int d2 = dx * dx + dy * dy;
            if (q.type != 1) d2 *= 2;
            if (d2 > 256) continue;
            const int h = static_cast<int>(isqrt(static_cast<uint64_t>(d2)));
            if (h >= best_h) continue;
            int a;
            if (q.type == 1) {
                a = abs_i(static_cast<int8_t>(p.dir[0] - q.dir[0]));
                if (a >= 31) continue;
            } else if (q.type == 0xFF) {
                a = three_direction_score(p, q);
                if (a > 30) continue;
            } else {
                a = 12;
            }
            best_h = h, partner = j, angle = a;
        }
        if (partner >= 0) {
            const SingularEx& p = ref[partner];
            ref_matched[partner] = true;
            other_matched[i] = true;
            int w = static_cast<uint8_t>(cAnglePoints4[angle] * (16 - best_h) / 2);
            if (q.type == 0xFF) {
                w *= 4;
                ++J;
            }
            ev.S += w;
            ev.votes[ev.nvotes++] = {(p.x + q.x) >> 1, (p.y + q.y) >> 1, w};
        } else {
            ev.sigma += kvT5(ref_pts, ref_pts + 2 * nr, q.x, q.y);
            count_unmatched(q.type);
        }
    }
    for (int j = 0; j < nr; ++j) {
        if (ref_matched[j]) continue;
        ev.sigma += kvT5(other_pts, other_pts + 2 * no, ref[j].x, ref[j].y);
        count_unmatched(ref[j].type);
    }
    // At most two matched three-direction points count. For example, J = 1, K = 2, U = 0 gives X =
    // 1 + 0 = 1.
    const int Jc = std::min(J, 2);
    ev.X = std::max(0, K + Jc - 2) + std::max(0, Jc + U - 2);
    // W is the largest squared distance, weighted 2 for a three-direction reference point and 3
    // otherwise, over all pairs where at least one side is unmatched.
    uint64_t W = 0;
    for (int i = 0; i < no; ++i)
        for (int j = 0; j < nr; ++j) {
            if (other_matched[i] && ref_matched[j]) continue;
            const int64_t dx = ref[j].x - other[i].x, dy = ref[j].y - other[i].y;
            const uint64_t d = static_cast<uint64_t>(dx * dx + dy * dy) * (ref[j].type == 0xFF ? 2 : 3);
            W = std::max(W, d);
        }
    // 147456 = 384 squared, so Dv is never negative; W = 160000 gives 400 - 384 = 16.
    ev.Dv = W >= 147456 ? static_cast<int32_t>(isqrt(W)) - 384 : 0;
    return ev;
}

}  // namespace

extern "C" {

// Returns 0 when a required pointer is null. The other set is copied to otherCompact in y order
// with flags cleared; each source minutia's link flag receives its compact position. A copy's link
// flag is 1 when it lies inside the reference box widened by margin. The return value is the
// number of reference minutiae copied to refCompact.
int kvRM_New(MinutiaEx* otherCompact, int* otherCompactCount, MinutiaEx* refCompact,
             MinutiaEx* other, int otherCount, MinutiaEx* ref, int refCount, MatchingEx* state,
             KvRegion* overlap, int margin, int pass) {
    if (!otherCompact || !otherCompactCount || !refCompact || !state || !overlap ||
        (!other && otherCount > 0) || (!ref && refCount > 0))
        return 0;
    otherCount = std::min(otherCount, kKvMaxMinutiae);
    refCount = std::min(refCount, kKvMaxMinutiae);
    const KvBox& rb = pass == 2 ? state->box2 : state->box1;
    const Box ref_box{rb.minX, rb.firstY, rb.maxX, rb.lastY};
    const Box ref_wide = ref_box.widened(margin);

    // The other set in y order (ties by index), each entry marked when it
    // lies inside the widened reference box.
    int64_t keys[kKvMaxMinutiae];
    // y + 8000 keeps the key positive for y down to -8000. The index sits in the low 8 bits (at
    // most 112 minutiae), so sorting the keys orders by y with ties by index.
    for (int i = 0; i < otherCount; ++i) keys[i] = (static_cast<int64_t>(other[i].y) + 8000) * 256 + i;
    std::sort(keys, keys + otherCount);
    Box inner{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    Box full{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int k = 0; k < otherCount; ++k) {
        const int i = static_cast<int>(keys[k] & 255);
        MinutiaEx e = other[i];
        e.flags[0] = e.flags[1] = e.flags[2] = 0;
        other[i].flags[kKvFlagLink] = static_cast<uint8_t>(k);
        full.x0 = std::min(full.x0, e.x), full.x1 = std::max(full.x1, e.x);
        if (ref_wide.contains(e.x, e.y)) {
            e.flags[kKvFlagLink] = 1;
            inner.x0 = std::min(inner.x0, e.x), inner.x1 = std::max(inner.x1, e.x);
            inner.y0 = std::min(inner.y0, e.y), inner.y1 = std::max(inner.y1, e.y);
        }
        otherCompact[k] = e;
    }
    *otherCompactCount = otherCount;
    // The copies are y-sorted, so the first and last give the other set's row range.
    if (otherCount > 0) full.y0 = otherCompact[0].y, full.y1 = otherCompact[otherCount - 1].y;

    // Reference minutiae near the inside entries form the reference compact list.
    const bool has_inner = inner.x0 <= inner.x1;
    // With no inside entry, inner stays inverted, no reference minutia is copied and n is 0.
    const Box inner_wide = has_inner ? inner.widened(margin) : inner;
    int n = 0;
    // Every reference minutia starts with weight flag 1. It gets its compact index or kKvNoIndex
    // in the link flag. An unlisted minutia lying inside the other set's full box gets weight 0,
    // and step 4 of kvFindNext4Ex_New tests such minutiae against the hull.
    for (int i = 0; i < refCount; ++i) {
        MinutiaEx& r = ref[i];
        r.flags[0] = r.flags[1] = r.flags[2] = 0;
        r.flags[kKvFlagWeight] = 1;
        if (has_inner && inner_wide.contains(r.x, r.y)) {
            MinutiaEx e = r;
            e.flags[0] = e.flags[1] = e.flags[2] = 0;
            refCompact[n] = e;
            r.flags[kKvFlagLink] = static_cast<uint8_t>(n++);
        } else {
            r.flags[kKvFlagLink] = kKvNoIndex;
            if (otherCount > 0 && full.contains(r.x, r.y)) r.flags[kKvFlagWeight] = 0;
        }
    }
    // Intersection of the unwidened reference box with the other set's full box; the caller treats
    // x0 >= x1 or y0 >= y1 as no overlap.
    overlap->x0 = std::max(ref_box.x0, full.x0);
    overlap->y0 = std::max(ref_box.y0, full.y0);
    overlap->x1 = std::min(ref_box.x1, full.x1);
    overlap->y1 = std::min(ref_box.y1, full.y1);
    return n;
}

// Only other entries marked inside are paired. The start index only moves forward, which relies on
// both compact lists being in y order. The window is capped at 12, so every squared-distance index
// fits the 289-entry table, and entries beyond distWeightsLength weigh 0.
void kvMM(MinutiaEx* otherCompact, int otherCount, MinutiaEx* refCompact, int refCount,
          const uint8_t* distWeights, int distWeightsLength, int window) {
    if ((!otherCompact && otherCount > 0) || (!refCompact && refCount > 0) ||
        (!distWeights && distWeightsLength > 0))
        return;
    // Weight by squared distance, indexes up to 2 window^2.
    uint8_t w[2 * 12 * 12 + 1];
    const int wlen = static_cast<int>(sizeof w);
    window = std::min(window, 12);
    for (int i = 0; i < wlen; ++i) w[i] = i < distWeightsLength ? distWeights[i] : 0;
    int start = 0;
    for (int k = 0; k < otherCount; ++k) {
        MinutiaEx& q = otherCompact[k];
        if (!q.flags[kKvFlagLink]) continue;
        while (start < refCount && refCompact[start].y < q.y - window) ++start;
        int best = -1, best_w = 0;
        for (int j = start; j < refCount && refCompact[j].y <= q.y + window; ++j) {
            const MinutiaEx& s = refCompact[j];
            const int dx = s.x - q.x, dy = s.y - q.y;
            if (abs_i(dx) > window) continue;
            const int delta = static_cast<int8_t>(s.direction - q.direction);
            if (abs_i(delta) > 14) continue;
            // Squared distance less a quarter of its component along the mean direction.
            const int phi = (q.direction + (delta >> 1)) & 255;
            // g is about 1024 times the component of (dx, dy) along phi, so g^2 >> 22 is a quarter
            // of its square. At phi = 0, dx = 4 and dy = 2 give an index of 20 - 4 = 16.
            const int g = (sin_x16384[(phi + 64) & 255] * dx - sin_x16384[phi] * dy) >> 4;
            const int idx = dx * dx + dy * dy - static_cast<int>((static_cast<int64_t>(g) * g) >> 22);
            // delta is limited to 14, within the 16 entries of cAnglePoints4_. A later candidate
            // replaces the current best only with a strictly larger weight.
            const int weight = w[std::max(0, std::min(idx, wlen - 1))] * cAnglePoints4_[abs_i(delta)];
            if (weight > best_w) best_w = weight, best = j;
        }
        if (best < 0) continue;
        MinutiaEx& s = refCompact[best];
        // Scales the best weight down: 1000 gives 1397000 >> 19 = 2. A reference entry keeps the
        // largest scaled weight, a later other entry wins ties, and the link flag records that
        // entry's compact index k.
        const uint8_t g = static_cast<uint8_t>((best_w * 1397) >> 19);
        if (g >= s.flags[kKvFlagWeight]) {
            s.flags[kKvFlagWeight] = g;
            s.flags[kKvFlagLink] = static_cast<uint8_t>(k);
        }
    }
}

// Writes y, x per minutia and then the (0x7FFF, 0) end record, so out needs 2 (end - first) + 2
// slots. Nothing is written when exactly one of the pointers is null.
void kvM2XY(int32_t* out, const MinutiaEx* first, const MinutiaEx* end) {
    if (!out || (first == nullptr) != (end == nullptr)) return;
    for (const MinutiaEx* p = first; p < end; ++p) {
        *out++ = p->y;
        *out++ = p->x;
    }
    out[0] = 0x7FFF;
    out[1] = 0;
}

// Keeps, in input order, the minutiae within 35 pixels of the box on each axis. The early skip and
// stop assume y order. The list ends with a record whose y is kKvNearEnd, so out needs one slot
// more than the minutiae kept.
void kvRangeM4(KvNear* out, const KvRegion* box, const MinutiaEx* first, const MinutiaEx* end) {
    if (!out || !box || (first == nullptr) != (end == nullptr)) return;
    const MinutiaEx* p = first;
    while (p < end && p->y < box->y0 - kNearRadius) ++p;
    for (; p < end && p->y <= box->y1 + kNearRadius; ++p)
        if (p->x >= box->x0 - kNearRadius && p->x <= box->x1 + kNearRadius)
            *out++ = {p->y, p->x, p->direction, p->cls};
    out->y = kKvNearEnd;
}

// Scores only minutiae whose weight flag is 0. The window pointer only moves forward, which relies
// on q running in y order over a y-ordered neighbour list.
int kvSearchNearsEx(const MinutiaEx* first, const MinutiaEx* end, const KvNear* list) {
    if (!first || !end || !list) return 0;
    int total = 0;
    const KvNear* window = list;
    for (const MinutiaEx* q = first; q < end; ++q) {
        if (q->flags[kKvFlagWeight] != 0) continue;
        while (window->y != kKvNearEnd && window->y < q->y - kNearRadius) ++window;
        // 1. Neighbours within 35 pixels; the nearest goes first.
        const KvNear* near[kMaxNear];
        int d2s[kMaxNear];
        int n = 0;
        for (const KvNear* e = window; e->y != kKvNearEnd && e->y <= q->y + kNearRadius && n < kMaxNear; ++e) {
            const int dx = e->x - q->x, dy = e->y - q->y;
            if (abs_i(dx) > kNearRadius) continue;
            const int d2 = dx * dx + dy * dy;
            if (d2 > kNearRadius2) continue;
            near[n] = e, d2s[n] = d2, ++n;
        }
        if (n == 0) continue;
        int nearest = 0;
        for (int i = 1; i < n; ++i)
            if (d2s[i] < d2s[nearest]) nearest = i;
        std::swap(near[0], near[nearest]);
        std::swap(d2s[0], d2s[nearest]);
        int o = static_cast<int8_t>(near[0]->direction);

        // 2. Tolerance from the curvature and the distance of the nearest.
        int h = static_cast<uint8_t>((((q->curvature + 32) * (sqrt35Smap[d2s[0]] + 16)) >> 7) + 3);
        // 3. Neighbours that agree with the nearest and surround q widen the
        // tolerance to their spread and move o to their mean direction.
        if (h > 20 && n > 2) {
            const KvNear* kept[kMaxNear];
            int m = 0, sum = 0;
            kept[m++] = near[0];
            for (int i = 1; i < n; ++i) {
                // Doubling before the byte cast compares directions modulo 128, so opposite
                // directions count as agreeing.
                const int dd = static_cast<int8_t>(2 * (near[i]->direction - o));
                if (dd < -20 || dd > 20) continue;
                kept[m++] = near[i];
                sum += dd;
            }
            if (m > 2) {
                int dirs[kMaxNear];
                for (int i = 0; i < m; ++i) {
                    const KvNear* e = kept[i];
                    // Offsets go to kvGetPixelDirection only for neighbours with y in 0..719 and x
                    // in -511..511; any other neighbour counts as direction 0.
                    const bool in_range = e->y >= 0 && e->y <= 719 && e->x >= -511 && e->x <= 511;
                    dirs[i] = in_range ? (kvGetPixelDirection(e->y - q->y, e->x - q->x) & 255) : 0;
                }
                std::sort(dirs, dirs + m);
                // The sorted directions from q to the neighbours must span at least 129 and show
                // no consecutive gap of 128 or more.
                bool surrounded = dirs[m - 1] - dirs[0] >= 129;
                for (int i = 1; i < m && surrounded; ++i)
                    if (dirs[i] - dirs[i - 1] >= 128) surrounded = false;
                if (surrounded) {
                    int spread = 0;
                    for (int i = 1; i < m; ++i)
                        spread = std::max(spread, abs_i(2 * fold128(kept[i]->direction - o)));
                    h = (2 + spread) & 255;
                    o = static_cast<int8_t>(o + sum / (2 * m));
                }
            }
        }
        // 4. Penalty for q's direction beyond the tolerance.
        const uint32_t t = (static_cast<uint32_t>(abs_i(2 * fold128(q->direction - o))) * dwMulMap24[h]) >> 16;
        if (t > 256) {
            int v = static_cast<int>(t) - 256;
            if (v > 256) v = v > 768 ? 1280 : 2 * (static_cast<int>(t) - 384);
            if (v > 128) v = 2 * (v - 64);
            total += v;
        }
    }
    return total;
}

int kvFindNext4Ex_New(MinutiaEx* other, int otherCount, MinutiaEx* ref, int refCount,
                      SingularEx* otherSingular, int otherSingularCount, MatchingEx* state,
                      const PairEx* refPairs, KvWorkArea* work, int u, int rotation,
                      int correction, int unused, int pass) {
    // Returns 0 when a required pointer is null; refPairs, work and unused are never read.
    if (!state || (!other && otherCount > 0) || (!ref && refCount > 0) ||
        (!otherSingular && otherSingularCount > 0))
        return 0;
    (void)refPairs;
    (void)work;
    (void)unused;
    otherCount = std::min(otherCount, kKvMaxMinutiae);
    refCount = std::min(refCount, kKvMaxMinutiae);
    const int turn = rotation + correction;
    // Template qualities add up here, and they raise the penalty in step 9 only beyond a sum of
    // 80.
    const int64_t Q = static_cast<int64_t>(state->first.quality) + state->second.quality;

    // 2. Compact lists and the overlap.
    MinutiaEx oc[kKvMaxMinutiae], rc[kKvMaxMinutiae];
    int m = 0;
    KvRegion overlap;
    const int n = kvRM_New(oc, &m, rc, other, otherCount, ref, refCount, state, &overlap, 12, pass);
    // Returns kvGT of u alone, clamped to 0, when at most one reference minutia lies near the
    // inside entries or the overlap is empty.
    if (n <= 1 || overlap.x0 >= overlap.x1 || overlap.y0 >= overlap.y1) return std::max(0, kvGT(u, turn));

    // 3. Pairing by position and direction.
    kvMM(oc, m, rc, n, state->distWeights, state->distWeightsLength, state->pairWindow);

    // 4. Unpaired reference minutiae inside the other set's hull.
    int32_t other_pts[2 * kKvMaxMinutiae + 2], ref_pts[2 * kKvMaxMinutiae + 2];
    kvM2XY(other_pts, oc, oc + m);
    kvM2XY(ref_pts, ref, ref + refCount);
    // Both hulls serve many queries: built once here (kvT5 builds per query).
    kvhull::Chains other_hull, ref_hull;
    other_hull.from_list(other_pts, other_pts + 2 * m);
    ref_hull.from_list(ref_pts, ref_pts + 2 * refCount);
    int64_t T1 = 0, T2 = 0;
    // A paired reference minutia copies its scaled weight to itself and to its other compact
    // partner. An unpaired one that is listed, or that lies inside the other set's full box, is
    // tested against the other hull: it gets weight 1 when outside (t == 0) and 0 when inside, and
    // t is added to T1. The link flag of a listed reference entry takes t.
    for (int i = 0; i < refCount; ++i) {
        MinutiaEx& r = ref[i];
        const int j = r.flags[kKvFlagLink];
        const bool listed = j != kKvNoIndex;
        if (listed && rc[j].flags[kKvFlagWeight] > 0) {
            const uint8_t g = rc[j].flags[kKvFlagWeight];
            r.flags[kKvFlagWeight] = g;
            oc[rc[j].flags[kKvFlagLink]].flags[kKvFlagWeight] = g;
        } else if (listed || r.flags[kKvFlagWeight] == 0) {
            const int t = other_hull.inside(r.x, r.y);
            T1 += t;
            r.flags[kKvFlagWeight] = t == 0 ? 1 : 0;
            if (listed) rc[j].flags[kKvFlagLink] = static_cast<uint8_t>(t);
        } else {
            r.flags[kKvFlagWeight] = 0;
        }
    }
    // 5. Unpaired other minutiae inside the reference hull.
    for (int k = 0; k < m; ++k) {
        MinutiaEx& q = oc[k];
        if (!q.flags[kKvFlagLink]) continue;
        q.flags[kKvFlagLink] = 0;
        if (q.flags[kKvFlagWeight] != 0) continue;
        const int t = ref_hull.inside(q.x, q.y);
        q.flags[kKvFlagLink] = static_cast<uint8_t>(t);
        T2 += t;
    }

    // 6. Neighbour penalty of the unpaired minutiae.
    KvNear other_near[kKvMaxMinutiae + 1], ref_near[kKvMaxMinutiae + 1];
    kvRangeM4(other_near, &overlap, oc, oc + m);
    kvRangeM4(ref_near, &overlap, ref, ref + refCount);
    // Both lists take part: reference minutiae against the other set's neighbours, and other
    // minutiae against the reference neighbours.
    const int64_t N = static_cast<int64_t>(kvSearchNearsEx(ref, ref + refCount, other_near)) +
                      kvSearchNearsEx(oc, oc + m, ref_near);

    // 7. Singular points, when the sets carry them.
    const SingularEvidence sing =
        singular_evidence(otherSingular, otherSingularCount, state->first.singulars, state->first.singularCount);

    // 8. Vote maps.
    KvVoteMaps maps;
    int32_t V1 = 0, V2 = 0;
    const int64_t V0 =
        kvDeleteGTEx2(&V1, &V2, oc, m, rc, n, sing.votes, sing.nvotes, &overlap, &maps);

    // 9. Combination, in 64 bits throughout.
    const int64_t S = sing.S;
    const int64_t E = 8 * S + 128 * static_cast<int64_t>(V1) + 143 * V0;
    // The singular distance and count terms apply only when no singular pair matched (S == 0).
    int64_t F = S == 0 ? (static_cast<int64_t>(sing.Dv) + 6 * (sing.X + sing.sigma)) * 256 : 0;
    const int64_t G = T1 + T2;
    F += 6 * (9 * static_cast<int64_t>(V2) + 64 * G);
    // When hull hits exist, F grows by roughly F * (N / G) / 4096, with the integer quotient N /
    // G.
    if (G != 0) F += ((N / G) * (F >> 6)) >> 6;
    // The quality factor applies only above 80. Q = 100 and F = 1280 subtract (20 * 1280 * 5) >> 7
    // = 1000.
    int64_t H = E + 6000 - ((std::max<int64_t>(0, Q - 80) * F * 5) >> 7);
    if (H < 0) H >>= 2;
    const int64_t total = H + 64 * static_cast<int64_t>(u);
    // Scales by 3/256, so a total of 25600 gives 300; the result is clamped to the int32 range
    // before kvGT.
    int64_t result = total < 0 ? 0 : (3 * total) >> 8;
    if (result > INT32_MAX) result = INT32_MAX;
    return std::max(0, kvGT(static_cast<int>(result), turn));
}

}  // extern "C"
