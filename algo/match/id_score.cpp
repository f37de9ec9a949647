// Detailed ID match: both templates decoded, their overlap marked in an
// EdTable, base pairs from the topology graphs, and for the best five base
// pairs and three rotations each an alignment of B onto A that is scored by
// the agreement of the moved minutiae.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "match/id_internal.h"

namespace {

// Only the first five pairs in list order are tried as alignment pivots.
constexpr int kTriedPairs = 5;
// Each pivot is tried at its base angle offset by -3, 0 and +3 degrees.
constexpr int kRotationStep = 3;
constexpr int kPairAngleTol = 12;
constexpr int kPairDistTol = 6;
constexpr int kFullWeight = 88;
constexpr int kFullDist = 3, kFullAngle = 7;
constexpr int kRowWindow = 7;  // neighbour search: A minutiae within +-7 rows
// Caps how far j grows in the neighbour search, and helps size the weights array.
constexpr int kMaxExtraWeights = 20;

// A perfect agreement weighs 88 and each pixel and degree off costs 7 and 3. Example: d=4,
// dtheta=8 gives 88-28-24=36, and the worst accepted case, d=6 with dtheta=12, gives 10, so every
// accepted weight is positive.
int pair_weight(int d, int dtheta) {
    return (d <= kFullDist && dtheta <= kFullAngle) ? kFullWeight : kFullWeight - 7 * d - 3 * dtheta;
}

int distance(int dx, int dy) { return idm::dist(dx, dy); }

}  // namespace

extern "C" {

// Maps each minutia of t with 1024-scaled integer trigonometry and +512 rounding. Direction 0
// rotates B about bPivot, shifts it, and writes the result to out. Any other direction applies the
// negated rotation and shift about aPivot and only counts. The pivot itself lands at
// pivot+(dx,dy). Returns how many mapped points fall inside t's frame on a 4-pixel grid cell
// carrying the direction's bit.
int RotateAndTranslate_ID(const TzdStruct_ID* t, TzdStruct_ID* out, const TgTransform* tr) {
    if (t == nullptr || tr == nullptr) return 0;
    const bool forward = tr->direction == 0;
    if (forward && out == nullptr) return 0;
    const int pivot = forward ? tr->bPivot : tr->aPivot;
    if (pivot < 0 || pivot >= idm::kMaxMinutiae) return 0;
    const TzdRecord_ID& p = t->minutiae[pivot];
    const int dx = forward ? tr->dx : -tr->dx, dy = forward ? tr->dy : -tr->dy;
    const int16_t angle = static_cast<int16_t>(forward ? tr->rotation : -tr->rotation);
    const int bit = forward ? 1 : 2;
    const int c = CosInt1024(angle), s = SinInt1024(angle);
    const int n = t->count > idm::kMaxMinutiae ? idm::kMaxMinutiae : t->count;
    int inside = 0;
    for (int i = 0; i < n; ++i) {
        const TzdRecord_ID& m = t->minutiae[i];
        const int rx = m.x - p.x, ry = m.y - p.y;
        const int16_t X = static_cast<int16_t>((1024 * (dx + p.x) + 512 + rx * c - ry * s) >> 10);
        const int16_t Y = static_cast<int16_t>((1024 * (dy + p.y) + 512 + rx * s + ry * c) >> 10);
        // Without a grid, nothing is counted.
        if (X >= 0 && X < t->width && Y >= 0 && Y < t->height && tr->grid != nullptr) {
            const int gx = X >> 2, gy = Y >> 2;
            if (gx < tr->gridW && gy < tr->gridH && (tr->grid[gy * tr->gridW + gx] & bit)) ++inside;
        }
        if (forward) {
            int a = m.angle + tr->rotation;
            if (a > 360) a -= 360;
            if (a < 0) a += 360;
            // The type is kept and the last two fields are zeroed.
            out->minutiae[i] = TzdRecord_ID{static_cast<int16_t>(a), X, Y, m.type, 0, 0};
        }
    }
    if (forward) out->count = static_cast<int16_t>(n);
    return inside;
}

// Scores aligned templates. Graph pairs within 12 degrees and 6 pixels add weight×edges.
// Still-unused B minutiae then seek unused A neighbours. Example: j=4, weight 88, edges 1 gives
// sum 352, s1=17, and with overlap 8, s2=8. With 4 matched out of 5 pairs, s3=6, and the return is
// 6+256*4=1030.
int CalcTgScore_ID(const TzdStruct_ID* a, const TzdStruct_ID* b, const TgPairList* pairs, const TgTransform* tr,
                   int16_t overlap) {
    (void)tr;
    if (a == nullptr || b == nullptr || pairs == nullptr) return 0;
    if (overlap <= 0 || pairs->count == 0) return 0;
    // These flags keep each minutia in at most one agreement across both passes.
    bool usedA[idm::kMaxMinutiae] = {}, usedB[idm::kMaxMinutiae] = {};
    int weights[idm::kMaxMinutiae + kMaxExtraWeights + 2];
    int j = 0, matched = 0;
    const int nPairs = pairs->count > idm::kMaxMinutiae ? idm::kMaxMinutiae : pairs->count;
    for (int k = 0; k < nPairs; ++k) {
        const TgPair& p = pairs->pairs[k];
        if (p.a >= idm::kMaxMinutiae || p.b >= idm::kMaxMinutiae) continue;
        const TzdRecord_ID &ma = a->minutiae[p.a], &mb = b->minutiae[p.b];
        const int dtheta = idm::folded(ma.angle, mb.angle);
        const int d = distance(ma.x - mb.x, ma.y - mb.y);
        if (dtheta > kPairAngleTol || d > kPairDistTol) continue;
        weights[j++] = pair_weight(d, dtheta) * p.edges;
        usedA[p.a] = usedB[p.b] = true;
        ++matched;
    }
    const int nA = a->count > idm::kMaxMinutiae ? idm::kMaxMinutiae : a->count;
    const int nB = b->count > idm::kMaxMinutiae ? idm::kMaxMinutiae : b->count;
    bool full = false;
    for (int k = 0; k < nB && !full; ++k) {
        if (usedB[k]) continue;
        const int x = b->minutiae[k].x, y = b->minutiae[k].y;
        // Skips B minutiae whose row window starts past A's height, which also keeps yIndex
        // lookups within the built rows.
        if (a->height < y - kRowWindow) continue;
        const int from = y - kRowWindow > 0 ? y - kRowWindow : 0;
        // The y index gives where the scan starts. The early break below is only correct because A
        // is in ascending y.
        int l = a->yIndex != nullptr ? a->yIndex[from] : 0;
        for (; l < nA; ++l) {
            if (usedA[l]) continue;
            const TzdRecord_ID& ma = a->minutiae[l];
            if (ma.y > y + kRowWindow) break;
            const int ddx = ma.x - x;
            // Cheap x rejection before the distance call.
            if (ddx > kPairDistTol || -ddx > kPairDistTol) continue;
            const int dtheta = idm::folded(ma.angle, b->minutiae[k].angle);
            const int d = distance(ddx, ma.y - y);
            if (dtheta > kPairAngleTol || d > kPairDistTol) continue;
            weights[j++] = pair_weight(d, dtheta);
            usedA[l] = usedB[k] = true;
            if (j > kMaxExtraWeights) {
                full = true;
                break;
            }
        }
    }
    if (j == 0) return 0;
    int32_t sum = 0;
    for (int k = 0; k < j; ++k) sum += weights[k];
    // Kept in 16 bits: computed in 32 and clamped so that large sums cannot wrap.
    const int16_t s1 = idm::clamp16(sum / 20);
    const int16_t s2 = idm::clamp16(int32_t{s1} * j / overlap);
    const int16_t s3 = idm::clamp16(int32_t{s2} * matched / nPairs);
    const int score = s3 > 100 ? 100 : (s3 < 0 ? 0 : s3);
    // Low byte is the score, 0..100; higher bits hold j.
    return score + 256 * j;
}

// Returns the best packed score over the tried pivots. It also records each tried pair's bestCount
// and bestScore in the caller's list.
int FeatureMatch_ID(TzdStruct_ID* a, const TzdStruct_ID* b, TgPairList* pairs, const uint8_t* edTable) {
    if (a == nullptr || b == nullptr || pairs == nullptr) return 0;
    if (pairs->count < 2) return 0;
    // The neighbour search of the score walks A in ascending y through the
    // y index.  Writers list minutiae in extraction order, so A is scored
    // through a stable y-sorted copy with the pairs' A indexes mapped onto it;
    // a list already in ascending y is used as it stands.
    const int nA = a->count > idm::kMaxMinutiae ? idm::kMaxMinutiae : a->count;
    int order[idm::kMaxMinutiae];
    bool sorted = true;
    for (int i = 0; i < nA; ++i) {
        order[i] = i;
        if (i > 0 && a->minutiae[i].y < a->minutiae[i - 1].y) sorted = false;
    }
    TzdStruct_ID ySorted;
    TgPairList mapped;
    TzdStruct_ID* A = a;
    TgPairList* P = pairs;
    if (!sorted) {
        std::stable_sort(order, order + nA,
                         [a](int l, int r) { return a->minutiae[l].y < a->minutiae[r].y; });
        std::memcpy(&ySorted, a, sizeof ySorted);
        // Maps an original A index to its sorted position. Pair indexes at or beyond nA are left
        // unmapped.
        int where[idm::kMaxMinutiae] = {};
        for (int k = 0; k < nA; ++k) {
            ySorted.minutiae[k] = a->minutiae[order[k]];
            where[order[k]] = k;
        }
        std::memcpy(&mapped, pairs, sizeof mapped);
        for (int k = 0; k < mapped.count && k < idm::kMaxMinutiae; ++k)
            if (mapped.pairs[k].a < nA) mapped.pairs[k].a = static_cast<uint8_t>(where[mapped.pairs[k].a]);
        A = &ySorted;
        P = &mapped;
    }
    uint8_t yIndex[idm::kIndexSize];
    // Rows 0..height are indexed.
    BuildYIndexTab_ID(yIndex, A->height + 1, A->minutiae, A->count);
    A->yIndex = yIndex;
    int best = 0;
    TzdStruct_ID moved;
    std::memset(&moved, 0, sizeof moved);
    const int tried = P->count < kTriedPairs ? P->count : kTriedPairs;
    for (int k = 0; k < tried; ++k) {
        TgPair& p = P->pairs[k];
        p.bestCount = p.bestScore = 0;
        if (p.a >= idm::kMaxMinutiae || p.b >= idm::kMaxMinutiae) continue;
        TgTransform tr{};
        tr.bPivot = p.b;
        tr.aPivot = p.a;
        // The shift puts B's pivot onto A's pivot. theta0 is brought into 0..359 when the
        // difference is at least -360.
        tr.dx = static_cast<int16_t>(A->minutiae[p.a].x - b->minutiae[p.b].x);
        tr.dy = static_cast<int16_t>(A->minutiae[p.a].y - b->minutiae[p.b].y);
        int theta0 = A->minutiae[p.a].angle - b->minutiae[p.b].angle;
        if (theta0 < 0) theta0 += 360;
        tr.grid = edTable;
        tr.gridW = static_cast<int16_t>(idm::grid_w(*A));
        tr.gridH = static_cast<int16_t>(idm::grid_h(*A));
        bool done = false;
        for (int r = -kRotationStep; r <= kRotationStep && !done; r += kRotationStep) {
            tr.rotation = static_cast<int16_t>(theta0 + r);
            tr.direction = 0;
            // Forward counts moved B points on bit-1 cells. The reverse call counts A points on
            // bit-2 cells. direction is reset to 0 afterwards.
            const int h = RotateAndTranslate_ID(b, &moved, &tr);
            tr.direction = 1;
            const int l = RotateAndTranslate_ID(A, nullptr, &tr);
            tr.direction = 0;
            const int overlap = h > l ? h : l;
            if (overlap <= 0) continue;
            const int m = CalcTgScore_ID(A, &moved, P, &tr, static_cast<int16_t>(overlap));
            const int s = m & 0xFF;
            if (s > p.bestScore) {
                p.bestCount = static_cast<uint8_t>(m >> 8);
                p.bestScore = static_cast<uint8_t>(s);
            }
            // Only score bytes are compared, so on a tie the earlier alignment is kept.
            if (s > (best & 0xFF)) {
                best = m;
                done = s == 100;  // nothing can beat it
            }
        }
        // Copies results made on the mapped copy back to the caller's pairs.
        if (P != pairs) {
            pairs->pairs[k].bestCount = p.bestCount;
            pairs->pairs[k].bestScore = p.bestScore;
        }
        if (done) break;
    }
    // Both pointers are cleared because the table is local to this call, including when a was
    // scored directly.
    A->yIndex = nullptr;  // the table lived in this call's frame
    a->yIndex = nullptr;
    return best;
}

// Returns -1 for a bad b or scratch, and 0 on decode or allocation failure. Otherwise it returns
// the 0..100 score. A null a means the probe is read from the preload in scratch.
int Match_ID(const BufferRef* a, const BufferRef* b, const BufferRef* scratch) {
    if (b == nullptr || b->data == nullptr || scratch == nullptr || scratch->data == nullptr ||
        scratch->length < idm::kScratchSize)
        return -1;
    TzdStruct_ID A, B;
    std::memset(&A, 0, sizeof A);
    std::memset(&B, 0, sizeof B);
    if (!DecodeTemp_ID_AdjustSize(b, &B)) return 0;
    uint8_t* work = scratch->data;
    std::unique_ptr<uint8_t[]> own;
    if (a == nullptr) {
        // The preloaded probe: its record is copied out, and the graphs and
        // the EdTable go to a work area of their own so that the preload
        // (graph, indexes, coverage map) stays intact.  The preloaded whole
        // index belongs to the long-range graph and does not index the
        // detailed one, so the detailed rows build their own.
        Q_ReadFeaPointer_ID(&A, scratch->data);
        if (A.raw == nullptr || A.capacity != idm::kMaxMinutiae) return 0;
        A.wholeTopIndex = nullptr;
        A.coverage = nullptr;
        A.relation = nullptr;
        A.disIndex = nullptr;
        // Allocation failure returns 0.
        own.reset(new (std::nothrow) uint8_t[idm::kDetailWork]);
        if (!own) return 0;
        work = own.get();
    } else if (!DecodeTemp_ID_AdjustSize(a, &A)) {
        return 0;
    }
    // The EdTable and both graphs sit at fixed offsets in the chosen work area.
    uint8_t* grid = work + idm::kOffEdTable;
    // The table must exist before FeatureMatch_ID uses it to count overlap.
    CalcEDTabelFromTzd_ID(&A, &B, grid);
    A.topGraph = reinterpret_cast<TopCell*>(work + idm::kOffGraphA);
    B.topGraph = reinterpret_cast<TopCell*>(work + idm::kOffGraphB);
    TgPairList pairs;
    ExtrTgGraph_New_ID(&A, &B, &pairs);
    // The mask drops the agreement count and keeps the score.
    return FeatureMatch_ID(&A, &B, &pairs, grid) & 0xFF;
}

}  // extern "C"
