// Neighbourhood topology graphs of the detailed ID match: the edges of each
// minutia to its neighbours within a distance limit, the comparison of two
// vertices by their edges, and the list of candidate base pairs.
#include <cmath>
#include <cstring>

#include "match/id_internal.h"
#include "match/trig_id.h"

namespace {

// Edges longer than this are left unbuilt in the detailed graphs, so their cells keep distance 0
// and read as empty.
constexpr int kDetailLimit = 65;
// The largest lookup is index[dB + kEdgeWindow] with dB at most kDetailLimit, so 65 + 2 = 67 stays
// inside 75 entries.
constexpr int kRowIndexSize = 75;  // distances 0..74 of a detailed row
constexpr int kEdgeWindow = 2;     // edges of length dB - 2 .. dB + 2 compare
constexpr int kRelTolerance = 10;  // relative directions within 10 degrees (mod 360)

// Compares two relative directions on the circle. For example, a = 355 and b = 3 give d = 352,
// which is above 350 and so counts as close. a = 40 and b = 50 give d = 10, which is not below 10
// and so does not count.
bool rel_close(int a, int b) {
    int d = a - b;
    if (d < 0) d = -d;
    return d < kRelTolerance || d > 360 - kRelTolerance;
}

}  // namespace

namespace idm {

// ATanInt_ID depends on its arguments only through the truncated ratio
// 128 * y / x; its value for ratios 0..kAtanRatioLimit, computed once.
const int8_t* atan_by_ratio() {
    // The function-local static is built on the first call only, and C++ makes that initialisation
    // happen once even under concurrent first calls.
    static const struct Table {
        int8_t v[trig::kAtanRatioLimit + 1];
        Table() {
            for (int r = 0; r <= trig::kAtanRatioLimit; ++r) v[r] = static_cast<int8_t>(ATanInt_ID(r, 128));
        }
    } table;
    return table.v;
}

// The box test comes before any root, so far neighbours cost no sqrt. The box admits corners up to
// limit * sqrt(2) away, which is why the rounded distance is tested again. Outputs are written
// only when it returns true.
bool top_cell(const TzdRecord_ID& p, const TzdRecord_ID& q, int limit, int& distance, int& relA, int& relB) {
    const int dx = p.x - q.x, dy = p.y - q.y;
    // With limit 65, a neighbour at dx = 70 is rejected here however small dy is.
    if (dx > limit || -dx > limit || dy > limit || -dy > limit) return false;
    // Below 2^17 the single-precision root truncates to the integer root.
    const int d = static_cast<int>(std::sqrt(static_cast<float>(dx * dx + dy * dy)));
    // A diagonal neighbour at dx = dy = 50 passes the box but gives d = 70, which exceeds 65.
    if (d > limit) return false;
    distance = d;
    int v;
    // On equal x the direction is vertical. Coincident points (q.y == p.y) also take 90.
    if (p.x == q.x) {
        v = q.y >= p.y ? 90 : 270;
    } else {
        // CalcIntAngle_ID of p towards q, its arctangent from the ratio table.
        const int ex = q.x - p.x, ey = q.y - p.y;
        // The ratio truncates toward zero. For example, ex = 10 and ey = 5 give r = 64, and ex =
        // 10 and ey = -5 give r = -64.
        const int r = (128 * ey) / ex;
        int f = 0;
        if (r != 0) {
            const int ar = r < 0 ? -r : r;
            // Ratios beyond the table are treated as vertical (90). A negative ratio takes the
            // mirrored table value.
            f = ar > trig::kAtanRatioLimit ? 90 : atan_by_ratio()[ar];
            if (r < 0) f = -f;
        }
        // Picks the quadrant. For ex >= 0 and ey >= 0, f is taken as it is. For ex < 0, 180 is
        // added. For ex > 0 and ey < 0, f is negative, and adding 360 brings it into range; for
        // example, f = -27 gives v = 333.
        v = ex >= 0 && ey >= 0 ? f : (ex < 0 ? f + 180 : f + 360);
    }
    // For angles within one turn, relA ends in 0..359. For example, p.angle = 30 and v = 100 give
    // -70 + 360 = 290.
    relA = p.angle - v;
    if (v > p.angle) relA += 360;
    // w is the reverse direction, from q back to p, so relB is q's direction measured against the
    // edge seen from q's end.
    const int w = v >= 180 ? v - 180 : v + 180;
    relB = q.angle - w;
    if (relB < 0) relB += 360;
    return true;
}

void build_row_index(const TopCell* row, int n, uint8_t* index, int size) {
    std::memset(index, 0, static_cast<std::size_t>(size));
    // An empty row, or one whose first cell is empty, leaves the whole index at 0.
    if (n <= 0 || row[0].distance == 0) return;
    int last = row[0].distance;
    // Equal neighbouring distances write nothing, so the entry keeps the first position of the
    // run.
    for (int k = 1; k < n && row[k].distance != 0; ++k) {
        for (int d = row[k - 1].distance - 1; d >= row[k].distance; --d)
            if (d < size) index[d] = static_cast<uint8_t>(k);
        last = row[k].distance;
    }
    // No position has a distance below the last written one, so those entries are marked as having
    // none.
    for (int d = 0; d < last && d < size; ++d) index[d] = kNoIndex;
}

}  // namespace idm

extern "C" {

// Two roads give the same kind of cell. Limits up to kFastCellLimit take top_cell, with its float
// root and arctangent table. Larger limits take idm::dist and CalcIntAngle_ID. On 0, out is left
// untouched, so callers must zero cells they later read.
int BuildTopCell_ID(const TzdRecord_ID* p, const TzdRecord_ID* q, TopCell* out, int limit) {
    if (p == nullptr || q == nullptr || out == nullptr) return 0;
    int d, relA, relB;
    if (limit <= idm::kFastCellLimit) {
        if (!idm::top_cell(*p, *q, limit, d, relA, relB)) return 0;
    } else {
        const int dx = p->x - q->x, dy = p->y - q->y;
        if (dx > limit || -dx > limit || dy > limit || -dy > limit) return 0;
        d = idm::dist(dx, dy);
        if (d > limit) return 0;
        const int v = CalcIntAngle_ID(p->x, p->y, q->x, q->y);
        relA = p->angle - v;
        if (v > p->angle) relA += 360;
        const int w = v >= 180 ? v - 180 : v + 180;
        relB = q->angle - w;
        if (relB < 0) relB += 360;
    }
    // The distance is stored in one byte.
    out->distance = static_cast<uint8_t>(d);
    out->relA = static_cast<int16_t>(relA);
    out->relB = static_cast<int16_t>(relB);
    return 1;
}

// Each pair is built once, from i towards j. The mirrored cell j->i reuses the same distance with
// relA and relB swapped, because seen from j the roles of the two end minutiae exchange. Rows have
// stride n, the clamped count, not kMaxMinutiae.
void BuildWholeTopGraph_ID(const TzdStruct_ID* t, TopCell* graph, int limit) {
    if (t == nullptr || graph == nullptr) return;
    const int n = t->count > idm::kMaxMinutiae ? idm::kMaxMinutiae : t->count;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            TopCell& c = graph[i * n + j];
            if (!BuildTopCell_ID(&t->minutiae[i], &t->minutiae[j], &c, limit)) continue;
            TopCell& m = graph[j * n + i];
            m.distance = c.distance;
            m.relA = c.relB;
            m.relB = c.relA;
        }
}

// Non-empty cells are first packed to the front in their order. A cell of distance 0, including an
// edge between coincident minutiae, is dropped as empty. The tail is then zeroed, which the index
// builders rely on to stop.
void SortTopCell_ID(TopCell* row, int n) {
    if (row == nullptr || n <= 0) return;
    int kept = 0;
    for (int i = 0; i < n; ++i)
        if (row[i].distance != 0) row[kept++] = row[i];
    // Stable by falling distance: the order the exchange sort of adjacent
    // cells gives, by insertion.
    for (int i = 1; i < kept; ++i) {
        const TopCell x = row[i];
        int k = i;
        // The strict < leaves cells of equal distance in their packed order.
        for (; k > 0 && row[k - 1].distance < x.distance; --k) row[k] = row[k - 1];
        row[k] = x;
    }
    std::memset(row + kept, 0, sizeof(TopCell) * static_cast<std::size_t>(n - kept));
}

// Counts the edges of rowB that have some edge of rowA within kEdgeWindow in distance and within
// kRelTolerance in both relative directions. rowA must be sorted by falling distance and rowIndex
// built from it. For example, dB = 40 starts the scan at index[42] and stops below distance 38.
int EdgeCmprOf2Vertex_New_ID(const TopCell* rowA, const TopCell* rowB, const uint8_t* rowIndex, int nA, int nB) {
    if (rowA == nullptr || rowB == nullptr || rowIndex == nullptr) return 0;
    int matched = 0;
    for (int j = 0; j < nB; ++j) {
        const TopCell& e = rowB[j];
        const int dB = e.distance;
        if (dB == 0) continue;
        int k = rowIndex[dB + kEdgeWindow];
        // The floor of 1 keeps empty rowA cells (distance 0) from ever matching.
        const int lower = dB - kEdgeWindow > 1 ? dB - kEdgeWindow : 1;
        for (; k < nA && rowA[k].distance >= lower; ++k)
            if (rel_close(rowA[k].relA, e.relA) && rel_close(rowA[k].relB, e.relB)) {
                ++matched;
                // Each rowB edge is counted at most once, however many rowA edges fit it.
                break;
            }
    }
    return matched;
}

// Rebuilds both detailed graphs, then for each minutia of a keeps the same-type minutia of b with
// the most matching edges (at least 2). Each b minutia is then held by at most one pair. The list
// ends sorted by falling edge count, and the count is returned.
int ExtrTgGraph_New_ID(TzdStruct_ID* a, TzdStruct_ID* b, TgPairList* out) {
    if (a == nullptr || b == nullptr || out == nullptr || a->topGraph == nullptr || b->topGraph == nullptr) return 0;
    // The graph builders skip edges beyond the limit, so the cells must be zero beforehand to read
    // as empty.
    std::memset(a->topGraph, 0, sizeof(TopCell) * idm::kGraphCells);
    std::memset(b->topGraph, 0, sizeof(TopCell) * idm::kGraphCells);
    const int nA = a->count, nB = b->count;
    BuildWholeTopGraph_ID(a, a->topGraph, kDetailLimit);
    // Only a's rows are sorted, because the row index and the scan assume falling distance on a's
    // side. b's rows are read cell by cell in any order.
    for (int i = 0; i < nA; ++i) SortTopCell_ID(a->topGraph + i * nA, nA);
    BuildWholeTopGraph_ID(b, b->topGraph, kDetailLimit);
    std::memset(out, 0, sizeof *out);

    uint8_t local[kRowIndexSize];
    for (int i = 0; i < nA; ++i) {
        const TopCell* rowA = a->topGraph + i * nA;
        const uint8_t* index = local;
        // A preloaded whole-top index is used when present, with rows kIndexSize apart. Otherwise
        // one row index is built on the stack for this row.
        if (a->wholeTopIndex != nullptr) {
            index = a->wholeTopIndex + i * idm::kIndexSize;
        } else {
            idm::build_row_index(rowA, nA, local, kRowIndexSize);
        }
        int appended = -1;  // position of this minutia's entry
        for (int j = 0; j < nB; ++j) {
            if (b->minutiae[j].type != a->minutiae[i].type) continue;
            const int e = EdgeCmprOf2Vertex_New_ID(rowA, b->topGraph + j * nB, index, nA, nB);
            // A vertex pair sharing fewer than two edges is not a candidate.
            if (e < 2) continue;
            if (appended < 0) {
                appended = out->count++;
                out->pairs[appended] = TgPair{static_cast<uint8_t>(i), static_cast<uint8_t>(j),
                                              static_cast<uint8_t>(e), 0, 0, 0};
            } else if (e > out->pairs[appended].edges) {
                out->pairs[appended].b = static_cast<uint8_t>(j);
                out->pairs[appended].edges = static_cast<uint8_t>(e);
            }
        }
        // Nothing was added for this minutia, or it is the only entry, so there is nothing to
        // collide with.
        if (appended < 0 || out->count < 2) continue;
        // One B minutia serves one pair: an earlier entry with the same B
        // index keeps its place and takes the new entry only when it is better.
        const TgPair fresh = out->pairs[appended];
        for (int k = 0; k < appended; ++k) {
            if (out->pairs[k].b != fresh.b) continue;
            // The fresh entry is the last one, so decrementing count removes it. For example,
            // entry 2 {a 5, b 7, edges 4} meeting fresh {a 9, b 7, edges 6} becomes {a 9, b 7,
            // edges 6}.
            --out->count;
            if (fresh.edges > out->pairs[k].edges) {
                out->pairs[k].a = fresh.a;
                out->pairs[k].b = fresh.b;
                out->pairs[k].edges = fresh.edges;
            }
            out->pairs[appended] = TgPair{};
            break;
        }
    }
    // A bubble sort by falling edge count. Since only strictly greater entries move up, equal
    // counts keep their order.
    for (int pass = 0; pass + 1 < out->count; ++pass)
        for (int k = 0; k + 1 < out->count - pass; ++k)
            if (out->pairs[k + 1].edges > out->pairs[k].edges) {
                const TgPair tmp = out->pairs[k];
                out->pairs[k] = out->pairs[k + 1];
                out->pairs[k + 1] = tmp;
            }
    return out->count;
}

// For example, a = 350 and b = 10 fold to 20, so a tolerance of 20 or more gives 1.
int CompareAngle_ID(int16_t a, int16_t b, int16_t tolerance) { return idm::folded(a, b) <= tolerance ? 1 : 0; }

}  // extern "C"
