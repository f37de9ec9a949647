// Quick ID matcher: a probe preloaded once into the scratch with its full
// neighbourhood graph, per-row distance indexes and singular-point relation
// rows; each candidate gets a small graph of its own, is paired with the
// probe's minutiae, and the pairs vote for one rotation and translation
// whose agreement is the score.
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Compiling the AVX2 scan only makes it available. chosen_compare still checks the processor
// before using it.
#define FP_QUICK_AVX2 1
#endif

#include "match/id_internal.h"

namespace {

// The edge limit of both the probe graph and the candidate's small graph. It equals
// kFastCellLimit, so both take top_cell's road.
constexpr int kQuickLimit = 255;
constexpr int kCandCellsStride = 3;  // candidate graph: 38 rows of 3 cells
// Q_HistogramMatch_ID returns kHistogramBest - s / 2. Passing needs s / 2 <= 1300, that is, a
// squared histogram difference of at most 2601.
constexpr int kHistogramPass = 24700;
constexpr int kHistogramBest = 26000;
// (d + 5) / 10 maps 0..359 to 0..36. Bin 36 (355..359) is merged into bin 0 before the fullest bin
// is chosen.
constexpr int kRotationBins = 37;
// 300 bins of 10 units cover shifts from -1500 up to 1499.
constexpr int kShiftBins = 300;
constexpr int kShiftHalf = 150;
constexpr int kModeWindow = 20;

// Per-mode settings of the graph comparison. extraTol gates the minutiae's extra values, window is
// the distance tolerance of an edge, and angleTol is the tolerance of both relative directions.
struct CompareParams {
    int firstRow, endRow;    // probe rows
    int candFirst, candEnd;  // candidate rows
    int cells;               // cells per candidate row
    int stride;              // candidate graph row stride
    int extraTol, window, angleTol;
    // When set, a vertex scores the number of its candidate edges that found a match, instead of
    // the best single edge score.
    bool edgeCount;
    int minimum;
};

// Mode 0 and unknown modes keep cells = 0. Each vertex then scores 0, below the minimum of 70, so
// they produce no pairs.
CompareParams params_for(int mode, int c, int b) {
    CompareParams p{0, c, 0, b, 0, kCandCellsStride, 2, 4, 30, false, 70};
    switch (mode) {
        case 1:
            p.cells = 3;
            // Keeps the middle 40 probe rows. For example, c = 50 gives rows 5..44.
            if (c > 40) p.firstRow = (c - 40) / 2, p.endRow = c - (c - 40) / 2;
            break;
        case 2:
        case 3:
            p.cells = 1;
            // Keeps the middle 16 probe rows. For example, c = 30 gives rows 7..22. Candidate rows
            // also drop a sixth at each end: b = 30 gives rows 5..24.
            if (c > 16) p.firstRow = (c - 16) / 2, p.endRow = c - (c - 16) / 2;
            p.candFirst = b / 6;
            p.candEnd = b - b / 6;
            break;
        case 4:
            // Mode 4 reads whole candidate rows, whose stride is b in the dense n * n graph
            // layout.
            p.cells = b;
            p.stride = b;
            p.extraTol = 4;
            p.window = 2;
            p.angleTol = 9;
            p.edgeCount = true;
            p.minimum = 2;
            break;
        default:
            break;
    }
    return p;
}

int clamp_count(int n) { return n < 0 ? 0 : (n > idm::kMaxMinutiae ? idm::kMaxMinutiae : n); }

// Index rule shared by the whole-top and distance indexes: entries from the
// first distance up are 0, the entries between two neighbouring distances
// belong to the later cell, everything below the last one is "none".
template <typename Distance>
void build_index(int n, Distance dist, bool stopAtZero, uint8_t* index) {
    // Differs from build_row_index in two ways: the size is fixed at kIndexSize, and the first
    // distance is not tested for 0. With stopAtZero false, every one of the n cells counts,
    // including a distance of 0.
    std::memset(index, 0, idm::kIndexSize);
    if (n <= 0) return;
    int last = dist(0);
    for (int k = 1; k < n; ++k) {
        // Whole-top rows end in zeroed cells after sorting, and the index stops at the first of
        // them.
        if (stopAtZero && dist(k) == 0) break;
        for (int d = dist(k - 1) - 1; d >= dist(k); --d)
            if (d >= 0 && d < idm::kIndexSize) index[d] = static_cast<uint8_t>(k);
        last = dist(k);
    }
    for (int d = 0; d < last && d < idm::kIndexSize; ++d) index[d] = idm::kNoIndex;
}

// The preload bound to the scratch, or null when the scratch is unusable.
TzdStruct_ID* bind(const BufferRef* scratch) {
    // A scratch shorter than kScratchSize cannot hold the preload regions, so no pointer is given.
    if (scratch == nullptr || scratch->data == nullptr || scratch->length < idm::kScratchSize) return nullptr;
    TzdStruct_ID* probe = nullptr;
    Q_WriteFeaPointer_ID(&probe, scratch->data);
    return probe;
}

// Vertex similarity of one probe row and one candidate row (arguments checked by the caller).
inline int compare_vertex(const TopCell* probeRow, const TopCell* candRow, int c, int cells, const uint8_t* index,
                     const TzdRecord_ID* probeMin, const TzdRecord_ID* candMin, int o, int m, int edgeCount) {
    // For each non-empty candidate edge, scans the probe edges within o in distance, starting at
    // index[dC + o]. An edge passes if both folded directions are at most m and the neighbours'
    // extras differ by at most 4. It then scores 2 * (50 - dd - A) - (r + w) / 2; for example, dd
    // = 1, A = 0, r = 4, w = 6 gives 93.
    int best = 0, counted = 0, nonEmpty = 0;
    for (int j = 0; j < cells; ++j) {
        const TopCell& e = candRow[j];
        const int dC = e.distance;
        if (dC == 0) continue;
        ++nonEmpty;
        const int lower = dC - o > 1 ? dC - o : 1;
        // When even the longest probe edge is shorter than the window's floor, no probe edge can
        // fit.
        if (probeRow[0].distance >= lower) {
            // The index is clipped at its last entry for long candidate edges.
            const int at = dC + o < idm::kIndexSize ? dC + o : idm::kIndexSize - 1;
            for (int k = index[at]; k < c && probeRow[k].distance >= lower; ++k) {
                const TopCell& p = probeRow[k];
                const int r = idm::folded(p.relA, e.relA), w = idm::folded(p.relB, e.relB);
                // Neighbour indexes out of range fall back to minutia 0.
                const int pn = p.neighbour < idm::kMaxMinutiae ? p.neighbour : 0;
                const int cn = e.neighbour < idm::kMaxMinutiae ? e.neighbour : 0;
                int A = probeMin[pn].extra - candMin[cn].extra;
                if (A < 0) A = -A;
                if (r > m || w > m || A > 4) continue;
                if (edgeCount) {
                    ++counted;
                    break;
                }
                int dd = p.distance - dC;
                if (dd < 0) dd = -dd;
                const int B = 2 * (50 - dd - A) - ((r + w) >> 1);
                if (B > best) best = B;
            }
        }
        // In counting mode, once seven non-empty candidate edges have found no match, the vertex
        // scores 0 without looking further.
        if (edgeCount && nonEmpty == 7 && counted == 0) return 0;
    }
    return edgeCount ? counted : best;
}

// The best-edge comparison of the quick road (modes 1 to 3) with the
// candidate's few cells unpacked once: the same result as compare_vertex
// over every (probe row, candidate row), computed in one pass per probe row.
struct CandCell {
    // One candidate edge with its distance window and its lookup entry computed once, instead of
    // for every probe row.
    int lower, at;       // distance window and index entry
    int dist, relA, relB, extra;
};

// Unpacks the candidate's cells and each probe row's neighbour extras once, then takes for each
// probe row the best edge score over all candidate rows that pass the extra gate. best starts at
// -1 and only strictly greater values replace it, so the first such row wins ties.
int compare_graphs_best_edge(const TzdStruct_ID& probe, const TzdStruct_ID& cand, const CompareParams& p,
                             BasePair* out) {
    const int c = clamp_count(probe.count);
    CandCell cells[idm::kMaxMinutiae][kCandCellsStride];
    int cellCount[idm::kMaxMinutiae] = {};
    // Rows outside candFirst..candEnd keep cellCount 0 and so contribute nothing.
    for (int j = p.candFirst; j < p.candEnd; ++j) {
        const TopCell* row = cand.topGraph + j * p.stride;
        for (int k = 0; k < p.cells; ++k) {
            const TopCell& e = row[k];
            if (e.distance == 0) continue;
            // At most p.cells cells per row are stored. The caller takes this road only when
            // p.cells <= kCandCellsStride, so the array holds them.
            CandCell& x = cells[j][cellCount[j]++];
            x.dist = e.distance;
            x.lower = e.distance - p.window > 1 ? e.distance - p.window : 1;
            x.at = e.distance + p.window < idm::kIndexSize ? e.distance + p.window : idm::kIndexSize - 1;
            x.relA = e.relA;
            x.relB = e.relB;
            x.extra = cand.minutiae[e.neighbour < idm::kMaxMinutiae ? e.neighbour : 0].extra;
        }
    }
    int n = 0;
    for (int i = p.firstRow; i < p.endRow; ++i) {
        const TopCell* row = probe.topGraph + i * c;
        const uint8_t* index = probe.wholeTopIndex + i * idm::kIndexSize;
        const int longest = row[0].distance;
        int extra[idm::kMaxMinutiae];
        for (int k = 0; k < c; ++k) extra[k] = probe.minutiae[row[k].neighbour < idm::kMaxMinutiae ? row[k].neighbour : 0].extra;
        int best = -1, bestJ = 0;
        for (int j = p.candFirst; j < p.candEnd; ++j) {
            int dx = probe.minutiae[i].extra - cand.minutiae[j].extra;
            if (dx < 0) dx = -dx;
            if (dx > p.extraTol) continue;
            int v = 0;
            for (int q = 0; q < cellCount[j]; ++q) {
                const CandCell& e = cells[j][q];
                // The same skip as compare_vertex's test on probeRow[0].distance.
                if (longest < e.lower) continue;
                for (int k = index[e.at]; k < c && row[k].distance >= e.lower; ++k) {
                    const int r = idm::folded(row[k].relA, e.relA), w = idm::folded(row[k].relB, e.relB);
                    int A = extra[k] - e.extra;
                    if (A < 0) A = -A;
                    if (r > p.angleTol || w > p.angleTol || A > 4) continue;
                    int dd = row[k].distance - e.dist;
                    if (dd < 0) dd = -dd;
                    const int B = 2 * (50 - dd - A) - ((r + w) >> 1);
                    if (B > v) v = B;
                }
            }
            if (v > best) best = v, bestJ = j;
        }
        // Pairs stop at kMaxMinutiae entries, the capacity of the output.
        if (best >= p.minimum && n < idm::kMaxMinutiae)
            out[n++] = BasePair{static_cast<uint8_t>(i), static_cast<uint8_t>(bestJ), static_cast<int16_t>(best), 0};
    }
    return n;
}


// ---------------------------------------------------------------- fast road
//
// The quick road compares one preloaded probe with thousands of candidates.
// Instead of visiting every (probe row, candidate row, candidate cell) with
// its own distance window, the preload lays all edges of the probe's graph
// in one list sorted by distance, and each candidate edge scans the part of
// that list within its distance window, for all probe rows at once. Only
// edges scoring at least the pairing minimum can decide a pair, so the scan
// keeps, per probe row, the best such edge and the first candidate row that
// reached it: the same pairs as the row-by-row comparison.

constexpr uint32_t kTablesMagic = 0x51544231u;
// One table entry per directed edge, i to k with i != k.
constexpr int kMaxEdges = idm::kMaxMinutiae * (idm::kMaxMinutiae - 1);
constexpr int kLanes = 8;        // edges a 128-bit vector holds
// No edge distance exceeds kQuickLimit, and the windows are a few units wide, so padded lanes
// never pass the distance test.
constexpr int16_t kPadDistance = 1000;  // never within a distance window

// Edges are grouped by the sector of their first relative direction, and
// by distance within a sector: a candidate edge, whose matching probe edges
// lie within the angle tolerance, scans two short runs.
constexpr int kSectorWidth = 60;
// Six sectors of 60 degrees over relA.
constexpr int kSectors = 360 / kSectorWidth;
// An angle tolerance of 30 gives a window 60 wide, which touches at most two neighbouring sectors.
static_assert(2 * 30 <= kSectorWidth, "an angle window spans at most two sectors");

// All probe edges, counting-sorted by (sector of relA, distance), with distance rising inside each
// sector. Copies of the record and frame let a later call check that the tables still describe the
// preload.
struct QuickTables {
    uint32_t magic;
    int16_t count, width, height;
    uint8_t extra;                             // the extra value all probe minutiae share
    TzdRecord_ID minutiae[idm::kMaxMinutiae];  // the record the tables were built from
    // Edges of sector s and distance d: [start[s][d], start[s][d + 1]).
    uint16_t start[kSectors][kQuickLimit + 2];
    // Padded so that a 256-bit vector may start at the last edge.
    alignas(16) int16_t dist[kMaxEdges + 2 * kLanes];
    alignas(16) int16_t relA[kMaxEdges + 2 * kLanes];
    alignas(16) int16_t relB[kMaxEdges + 2 * kLanes];
    uint8_t row[kMaxEdges + 2 * kLanes];
};
// The extra 16 bytes cover the realignment that tables_in may add.
static_assert(sizeof(QuickTables) + 16 <= idm::kQuickTablesSize, "the quick tables fit the scratch's tail");
static_assert(idm::kOffCoverage + std::size_t{406 / 4} * (500 / 4) <= idm::kOffQuickTables,
              "the coverage map of the largest written frame leaves the tail free");

// Rounds the tail's address up to 16 bytes, which the aligned members assume.
QuickTables* tables_in(uint8_t* scratch) {
    std::uintptr_t p = reinterpret_cast<std::uintptr_t>(scratch + idm::kOffQuickTables);
    p = (p + 15) & ~std::uintptr_t{15};
    return reinterpret_cast<QuickTables*>(p);
}

// The tables stand for the preload in the scratch (the caller may have
// written over either since).
bool same_record(const QuickTables& t, const TzdStruct_ID& probe) {
    // A zeroed or rewritten tail fails the magic or count test before the minutiae are compared.
    if (t.magic != kTablesMagic || t.count < 0 || t.count > idm::kMaxMinutiae) return false;
    return t.count == probe.count && t.width == probe.width &&
           t.height == probe.height &&
           std::memcmp(t.minutiae, probe.minutiae, sizeof(TzdRecord_ID) * static_cast<std::size_t>(t.count)) == 0;
}

// Builds the tables from the sorted graph of a fresh preload; leaves none
// when the coverage map needs the tail or the record is outside what the
// fast comparison assumes (one extra value, directions within a turn).
void build_tables(const TzdStruct_ID& probe, uint8_t* scratch) {
    const int n = clamp_count(probe.count);
    // The tables share the tail with the coverage map, and a map reaching into it leaves no
    // tables. Q_LoadFeature_ID zeroes the scratch first, so no stale magic survives such a return.
    if (idm::kOffCoverage + std::size_t(probe.width >> 2) * std::size_t(probe.height >> 2) > idm::kOffQuickTables)
        return;
    // The fast score leaves out the extra difference, which is correct only when all extras are
    // equal.
    for (int i = 1; i < n; ++i)
        if (probe.minutiae[i].extra != probe.minutiae[0].extra) return;
    uint16_t counts[kSectors][kQuickLimit + 2] = {};
    for (int i = 0; i < n * n; ++i) {
        const TopCell& e = probe.topGraph[i];
        if (e.distance == 0) continue;
        // Any direction outside 0..359 gives up before anything is written, because counting
        // precedes filling.
        if (e.relA < 0 || e.relA >= 360 || e.relB < 0 || e.relB >= 360) return;
        ++counts[e.relA / kSectorWidth][e.distance];
    }
    QuickTables& t = *tables_in(scratch);
    // Prefix sums give start[s][d] as the first slot of sector s at distance d.
    // start[s][kQuickLimit + 1] closes the sector and equals the start of the next one.
    uint16_t at = 0;
    for (int sector = 0; sector < kSectors; ++sector) {
        for (int d = 0; d <= kQuickLimit; ++d) {
            t.start[sector][d] = at;
            at = static_cast<uint16_t>(at + counts[sector][d]);
        }
        t.start[sector][kQuickLimit + 1] = at;
    }
    uint16_t next[kSectors][kQuickLimit + 2];
    // Per-bucket write cursors. Edges fill their bucket in row order, then in position order
    // within the row.
    std::memcpy(next, t.start, sizeof next);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < n; ++k) {
            const TopCell& e = probe.topGraph[i * n + k];
            if (e.distance == 0) continue;
            const int slot = next[e.relA / kSectorWidth][e.distance]++;
            t.dist[slot] = e.distance;
            t.relA[slot] = e.relA;
            t.relB[slot] = e.relB;
            t.row[slot] = static_cast<uint8_t>(i);
        }
    // Sixteen pad entries follow the last edge, so a 128-bit or 256-bit load starting at any real
    // edge stays within the arrays.
    for (int k = at; k < at + 2 * kLanes; ++k) {
        t.dist[k] = kPadDistance;
        t.relA[k] = t.relB[k] = 0;
        t.row[k] = 0;
    }
    // The magic is set last. An early return above leaves the tail as Q_LoadFeature_ID zeroed it.
    t.count = probe.count;
    t.width = probe.width;
    t.height = probe.height;
    t.extra = n > 0 ? probe.minutiae[0].extra : 0;
    std::memcpy(t.minutiae, probe.minutiae, sizeof t.minutiae);
    t.magic = kTablesMagic;
}

// One candidate edge. row is the candidate minutia it starts from.
struct Query {
    int16_t dist, relA, relB;
    int16_t row;
};

// The candidate's small graph of Q_BuildSimpTopGraph_ID, as its non-empty cells.
int candidate_queries(const TzdStruct_ID& cand, int mode, Query* out) {
    // Chooses the same rows and wrap-around neighbours as Q_BuildSimpTopGraph_ID, but keeps only
    // edges within kQuickLimit with a non-zero distance. Those are exactly the cells the plain
    // comparison does not skip.
    const int n = clamp_count(cand.count);
    if (n == 0) return 0;
    const int first = mode == 1 ? 0 : n / 6, end = mode == 1 ? n : n - n / 6;
    const int cells = mode == 1 ? 3 : 1;
    int m = 0;
    for (int i = first; i < end; ++i)
        for (int k = 0; k < cells; ++k) {
            // Neighbours wrap around. For example, with n = 2, i = 1 and k = 1 give j = 1, the
            // minutia itself, whose zero distance drops the edge.
            const int j = (i + k + 1) % n;
            int d, a, b;
            if (!idm::top_cell(cand.minutiae[i], cand.minutiae[j], kQuickLimit, d, a, b) || d == 0) continue;
            out[m++] = Query{static_cast<int16_t>(d), static_cast<int16_t>(a), static_cast<int16_t>(b),
                             static_cast<int16_t>(i)};
        }
    return m;
}

// Per probe row, the best edge score that reaches the minimum and the first
// candidate row that gave it.
struct RowBest {
    int score[idm::kMaxMinutiae];
    int row[idm::kMaxMinutiae];
    // Queries arrive in rising candidate row order and only a strictly higher score replaces, so
    // the kept row is the first that reached the best score.
    void offer(int i, int s, int candRow) {
        if (s > score[i]) score[i] = s, row[i] = candRow;
    }
};

// Scans the table edges [begin, end) against one candidate edge. A vector
// may read past end, into edges of longer distance or of the next sector:
// those pass only if they truly match the candidate edge, and a matching
// edge met twice changes no maximum.
inline __attribute__((always_inline)) void scan_base(const QuickTables& t, int begin, int end, const Query& c,
                                                     const CompareParams& p, RowBest& best) {
#if defined(__SSE2__)
    const __m128i vd = _mm_set1_epi16(c.dist), va = _mm_set1_epi16(c.relA), vb = _mm_set1_epi16(c.relB);
    const __m128i turn = _mm_set1_epi16(360), zero = _mm_setzero_si128();
    // Comparing below window + 1 tests dd <= window in the 16-bit lanes, and the same holds for
    // tol.
    const __m128i window = _mm_set1_epi16(static_cast<int16_t>(p.window + 1));
    const __m128i tol = _mm_set1_epi16(static_cast<int16_t>(p.angleTol + 1));
    // score > minimum - 1 is the test score >= minimum.
    const __m128i full = _mm_set1_epi16(100), least = _mm_set1_epi16(static_cast<int16_t>(p.minimum - 1));
    for (int k = begin; k < end; k += kLanes) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.dist + k));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.relA + k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.relB + k));
        __m128i dd = _mm_sub_epi16(d, vd);
        // Absolute value as max(x, -x), which SSE2 allows for 16-bit lanes.
        dd = _mm_max_epi16(dd, _mm_sub_epi16(zero, dd));
        __m128i r = _mm_sub_epi16(a, va);
        r = _mm_max_epi16(r, _mm_sub_epi16(zero, r));
        // Folding by min(r, 360 - r) matches idm::folded because both directions lie in 0..359.
        r = _mm_min_epi16(r, _mm_sub_epi16(turn, r));
        __m128i w = _mm_sub_epi16(b, vb);
        w = _mm_max_epi16(w, _mm_sub_epi16(zero, w));
        w = _mm_min_epi16(w, _mm_sub_epi16(turn, w));
        // 2 * (50 - |dP - dC|) - (r + w) / 2, the extras being equal.
        const __m128i score =
            _mm_sub_epi16(_mm_sub_epi16(full, _mm_add_epi16(dd, dd)), _mm_srai_epi16(_mm_add_epi16(r, w), 1));
        const __m128i ok = _mm_and_si128(_mm_and_si128(_mm_cmplt_epi16(dd, window), _mm_cmpgt_epi16(score, least)),
                                         _mm_and_si128(_mm_cmplt_epi16(r, tol), _mm_cmplt_epi16(w, tol)));
        // The byte mask sets two bits per 16-bit lane.
        int mask = _mm_movemask_epi8(ok);
        if (mask == 0) continue;
        alignas(16) int16_t s[kLanes];
        _mm_store_si128(reinterpret_cast<__m128i*>(s), score);
        while (mask != 0) {
            // The lowest set bit divided by 2 is the lane. Both of its bits are then cleared.
            const int lane = __builtin_ctz(static_cast<unsigned>(mask)) >> 1;
            mask &= ~(3 << (2 * lane));
            best.offer(t.row[k + lane], s[lane], c.row);
        }
    }
#else
    // Scalar road with the same tests and score, one edge at a time.
    for (int k = begin; k < end; ++k) {
        int dd = t.dist[k] - c.dist;
        if (dd < 0) dd = -dd;
        const int r = idm::folded(t.relA[k], c.relA), w = idm::folded(t.relB[k], c.relB);
        if (dd > p.window || r > p.angleTol || w > p.angleTol) continue;
        const int s = 2 * (50 - dd) - ((r + w) >> 1);
        if (s >= p.minimum) best.offer(t.row[k], s, c.row);
    }
#endif
}


#ifdef FP_QUICK_AVX2

// The same scan sixteen edges at a time.
__attribute__((target("avx2"), always_inline)) inline void scan_avx2(const QuickTables& t, int begin, int end,
                                                                     const Query& c, const CompareParams& p,
                                                                     RowBest& best) {
    const __m256i vd = _mm256_set1_epi16(c.dist), va = _mm256_set1_epi16(c.relA), vb = _mm256_set1_epi16(c.relB);
    const __m256i turn = _mm256_set1_epi16(360);
    const __m256i window = _mm256_set1_epi16(static_cast<int16_t>(p.window + 1));
    const __m256i tol = _mm256_set1_epi16(static_cast<int16_t>(p.angleTol + 1));
    const __m256i full = _mm256_set1_epi16(100), least = _mm256_set1_epi16(static_cast<int16_t>(p.minimum - 1));
    // Steps of sixteen edges. The sixteen pad entries keep the last load inside the arrays.
    for (int k = begin; k < end; k += 2 * kLanes) {
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.dist + k));
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.relA + k));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.relB + k));
        const __m256i dd = _mm256_abs_epi16(_mm256_sub_epi16(d, vd));
        __m256i r = _mm256_abs_epi16(_mm256_sub_epi16(a, va));
        r = _mm256_min_epi16(r, _mm256_sub_epi16(turn, r));
        __m256i w = _mm256_abs_epi16(_mm256_sub_epi16(b, vb));
        w = _mm256_min_epi16(w, _mm256_sub_epi16(turn, w));
        const __m256i score = _mm256_sub_epi16(_mm256_sub_epi16(full, _mm256_add_epi16(dd, dd)),
                                               _mm256_srai_epi16(_mm256_add_epi16(r, w), 1));
        // cmpgt with swapped operands gives the same < window + 1 and < tol tests as the SSE2
        // road.
        const __m256i ok =
            _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi16(window, dd), _mm256_cmpgt_epi16(score, least)),
                             _mm256_and_si256(_mm256_cmpgt_epi16(tol, r), _mm256_cmpgt_epi16(tol, w)));
        unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(ok));
        if (mask == 0) continue;
        alignas(32) int16_t s[2 * kLanes];
        _mm256_store_si256(reinterpret_cast<__m256i*>(s), score);
        while (mask != 0) {
            const int lane = __builtin_ctz(mask) >> 1;
            mask &= ~(3u << (2 * lane));
            best.offer(t.row[k + lane], s[lane], c.row);
        }
    }
}
#endif

// The best-edge comparison over the tables: pairs {probe row, first
// candidate row with the best edge, its score} for rows whose best edge
// reaches the minimum. Extras are uniform on both sides, so every candidate
// row passes the extra gate and no edge pays an extra difference. Inlined
// into one function per scan, so that the scan inlines too.
template <class Scan>
inline __attribute__((always_inline)) int compare_tables_with(const QuickTables& t, const CompareParams& p,
                                                             const Query* q, int nq, BasePair* out, Scan scan) {
    RowBest best;
    // Only scores of at least the minimum are offered, so a start of 0 changes no result. Rows
    // that are never offered keep candFirst.
    for (int i = 0; i < idm::kMaxMinutiae; ++i) best.score[i] = 0, best.row[i] = p.candFirst;
    for (int e = 0; e < nq; ++e) {
        const Query& c = q[e];
        // The distance window [lo, hi] is clipped to 1..kQuickLimit, and start[s][hi + 1] always
        // exists.
        const int lo = c.dist - p.window > 1 ? c.dist - p.window : 1;
        const int hi = c.dist + p.window < kQuickLimit ? c.dist + p.window : kQuickLimit;
        // The two sectors holding the directions within the tolerance.
        int a0 = c.relA - p.angleTol, a1 = c.relA + p.angleTol;
        if (a0 < 0) a0 += 360;
        if (a1 >= 360) a1 -= 360;
        const int s0 = a0 / kSectorWidth, s1 = a1 / kSectorWidth;
        scan(t, t.start[s0][lo], t.start[s0][hi + 1], c, p, best);
        if (s1 != s0) scan(t, t.start[s1][lo], t.start[s1][hi + 1], c, p, best);
    }
    int n = 0;
    // Edges of every probe row were scanned, but only rows firstRow..endRow become pairs, as on
    // the plain road.
    for (int i = p.firstRow; i < p.endRow; ++i)
        if (best.score[i] >= p.minimum)
            out[n++] = BasePair{static_cast<uint8_t>(i), static_cast<uint8_t>(best.row[i]),
                                static_cast<int16_t>(best.score[i]), 0};
    return n;
}

int compare_base(const QuickTables& t, const CompareParams& p, const Query* q, int nq, BasePair* out) {
    return compare_tables_with(t, p, q, nq, out, scan_base);
}

#ifdef FP_QUICK_AVX2
__attribute__((target("avx2"))) int compare_avx2(const QuickTables& t, const CompareParams& p, const Query* q,
                                                 int nq, BasePair* out) {
    // The lambda carries the avx2 target so that scan_avx2 can be inlined into it.
    auto scan = [](const QuickTables& tt, int b, int e, const Query& c, const CompareParams& pp, RowBest& best)
                    __attribute__((target("avx2"))) { scan_avx2(tt, b, e, c, pp, best); };
    return compare_tables_with(t, p, q, nq, out, scan);
}
#endif

// Which comparison runs: the widest the processor has, unless a test chose.
int g_scanLevel = -1;  // -1 the processor's widest, 0 base, 1 AVX2

using CompareFn = int (*)(const QuickTables&, const CompareParams&, const Query*, int, BasePair*);

// Unknown levels, and level 1 in builds without AVX2, fall back to the base scan.
CompareFn compare_for(int level) {
#ifdef FP_QUICK_AVX2
    if (level == 1) return compare_avx2;
#endif
    (void)level;
    return compare_base;
}

CompareFn chosen_compare() {
    // The processor check runs once, on the first call.
    static const CompareFn automatic = [] {
#ifdef FP_QUICK_AVX2
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2")) return compare_for(1);
#endif
        return compare_for(0);
    }();
    const int level = __atomic_load_n(&g_scanLevel, __ATOMIC_RELAXED);
    return level < 0 ? automatic : compare_for(level);
}

// The base pairs of Q_ExtrBasePairTopQuick_ID through the tables; false
// when the tables do not apply (then the caller takes the plain road).
bool quick_pairs_fast(const TzdStruct_ID& probe, const uint8_t* scratch, const TzdStruct_ID& cand, int mode,
                      BasePair* out, int16_t* count) {
    // Returns false, and so leaves the plain road to the caller, for modes other than 1..3, for
    // tables not built from this preload, for candidate extras unlike the probe's, and for a
    // tolerance wider than one sector allows.
    if (mode != 1 && mode != 2 && mode != 3) return false;
    const QuickTables& t = *tables_in(const_cast<uint8_t*>(scratch));
    if (!same_record(t, probe)) return false;
    const int b = clamp_count(cand.count);
    for (int i = 0; i < b; ++i)
        if (cand.minutiae[i].extra != t.extra) return false;
    const int c = clamp_count(probe.count);
    const CompareParams p = params_for(mode, c, b);
    // Modes 1..3 use angleTol 30, so 60 <= 60 passes.
    if (2 * p.angleTol > kSectorWidth) return false;
    Query q[idm::kMaxMinutiae * kCandCellsStride];
    const int nq = candidate_queries(cand, mode, q);
    uint16_t n = static_cast<uint16_t>(chosen_compare()(t, p, q, nq, out));
    // The pairs then go through the same filter as on the plain road.
    Q_FilterBasePair_ID(out, &n);
    *count = static_cast<int16_t>(n);
    return true;
}

// True when no two live entries of a pair list share their probe minutia.
bool distinct_probes(const BasePair* list, int n) {
    // Four 64-bit words cover probe indexes 0..255.
    uint64_t seen[4] = {};
    for (int i = 0; i < n; ++i) {
        // A score of -1 marks an entry already removed.
        if (list[i].score == -1) continue;
        const int p = list[i].probe;
        const uint64_t bit = uint64_t{1} << (p & 63);
        if (seen[p >> 6] & bit) return false;
        seen[p >> 6] |= bit;
    }
    return true;
}

}  // namespace

namespace idm {
void set_quick_scan(int level) { __atomic_store_n(&g_scanLevel, level, __ATOMIC_RELAXED); }
int quick_scan_levels() {
#ifdef FP_QUICK_AVX2
    // Level 1 is counted only when the build has the AVX2 scan and the processor runs it.
    return __builtin_cpu_supports("avx2") ? 2 : 1;
#else
    return 1;
#endif
}
}  // namespace idm

extern "C" {

int16_t Q_CalAbsAngle_ID(int16_t a, int16_t b) { return static_cast<int16_t>(idm::folded(a, b)); }

// An empty histogram scores the best value, and a missing one scores 0. Otherwise the score is
// 26000 - s / 2 while s is below 52002. For example, s = 100 gives 25950.
int Q_HistogramMatch_ID(const uint8_t* h1, const uint8_t* h2, int16_t n) {
    if (n <= 0) return kHistogramBest;
    if (h1 == nullptr || h2 == nullptr) return 0;
    int32_t s = 0;
    for (int i = 0; i < n; ++i) s += (h1[i] - h2[i]) * (h1[i] - h2[i]);
    return s < 2 * kHistogramBest + 2 ? kHistogramBest - s / 2 : 0;
}

int Q_WidHistMatch_ID(const uint8_t* a, const uint8_t* b) {
    if (a == nullptr || b == nullptr) return 0;
    // Compares the seven bins that start at byte 11 of each buffer.
    return Q_HistogramMatch_ID(a + 11, b + 11, 7);
}

int Q_BuildTopCell_ID(const TzdRecord_ID* p, const TzdRecord_ID* q, TopCell* out, int limit) {
    return BuildTopCell_ID(p, q, out, limit);
}

// Like BuildWholeTopGraph_ID, but both directed cells also record their far minutia. After sorting
// reorders the rows, that is the only link back to it.
void Q_BuildWholeTopGraph_ID(const TzdStruct_ID* t, TopCell* graph, int limit) {
    if (t == nullptr || graph == nullptr) return;
    const int n = clamp_count(t->count);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            TopCell& c = graph[i * n + j];
            if (!Q_BuildTopCell_ID(&t->minutiae[i], &t->minutiae[j], &c, limit)) continue;
            c.neighbour = static_cast<uint8_t>(j);
            TopCell& m = graph[j * n + i];
            m.neighbour = static_cast<uint8_t>(i);
            m.distance = c.distance;
            m.relA = c.relB;
            m.relB = c.relA;
        }
}

void Q_SortTopCell_ID(TopCell* row, int n) { SortTopCell_ID(row, n); }

// Index rows lie kIndexSize apart. Each stops at the first empty cell of its sorted row.
void BuildWholeTopIndex_ID(const TopCell* graph, int count, uint8_t* index) {
    if (graph == nullptr || index == nullptr) return;
    const int n = clamp_count(count);
    for (int i = 0; i < n; ++i) {
        const TopCell* row = graph + i * n;
        build_index(n, [row](int k) { return int{row[k].distance}; }, true, index + i * idm::kIndexSize);
    }
}

// For each minutia, its edge to singular point s. The distance is saturated at 255. angle1 is the
// direction towards the point minus the minutia's direction. angle2 adds 22 * l + l / 2 to that
// direction, 45 for L = 3.
void Q_BuildRelationGraph_ID(const TzdStruct_ID* t, const QydRecord_ID* s, TqrCell* row) {
    if (t == nullptr || s == nullptr || row == nullptr) return;
    const int n = clamp_count(t->count);
    const int l = s->L - 1;
    for (int i = 0; i < n; ++i) {
        const TzdRecord_ID& m = t->minutiae[i];
        const int h = CalcIntAngle_ID(m.x, m.y, static_cast<int16_t>(s->x), static_cast<int16_t>(s->y));
        int d = idm::dist(s->x - m.x, s->y - m.y);
        // Distances beyond one byte saturate, so that a far minutia stays far.
        if (d > 255) d = 255;
        row[i].index = static_cast<uint8_t>(i);
        row[i].distance = static_cast<int16_t>(d);
        // The double modulo keeps negative differences in 0..359. For example, h = 10 and angle
        // 100 give -90, which becomes 270.
        row[i].angle1 = static_cast<int16_t>(((h - m.angle) % 360 + 360) % 360);
        row[i].angle2 = static_cast<int16_t>(((22 * l + l / 2 + h) % 360 + 360) % 360);
    }
}

// A bubble sort by falling distance. Only strictly greater entries move up, so equal distances
// keep their order.
void Q_SortTQRCell_ID(TqrCell* row, int n) {
    if (row == nullptr) return;
    for (int pass = 0; pass + 1 < n; ++pass)
        for (int i = 0; i + 1 < n - pass; ++i)
            if (row[i + 1].distance > row[i].distance) {
                const TqrCell tmp = row[i];
                row[i] = row[i + 1];
                row[i + 1] = tmp;
            }
}

// The index counts all n cells, since a minutia lying on the point may give distance 0.
void Q_BuildDisIndexTab_ID(const TqrCell* row, int n, uint8_t* index) {
    if (row == nullptr || index == nullptr) return;
    build_index(clamp_count(n), [row](int k) { return int{row[k].distance}; }, false, index);
}

// The preload steps run in dependency order: decoding, then the coverage map, then the graph. The
// graph's rows are sorted before they are indexed, the relation rows are built for at most two
// points, and the fast tables come last, built from the sorted graph.
int Q_LoadFeature_ID(const BufferRef* probeRef, const BufferRef* scratch) {
    if (probeRef == nullptr) return 0;
    TzdStruct_ID* probe = bind(scratch);
    if (probe == nullptr) return 0;
    // Zeroing empties every graph cell before the builders skip far edges, and clears any tables
    // left by an earlier probe.
    std::memset(scratch->data, 0, static_cast<std::size_t>(scratch->length));
    Q_WriteFeaPointer_ID(&probe, scratch->data);
    if (!Q_DecodeTemp_ID_AdjustSize(probeRef, probe)) return 0;
    // A frame whose coverage map would not fit behind the other regions is
    // refused (the library's writers stay far below it).
    if (std::size_t(probe->width >> 2) * std::size_t(probe->height >> 2) > idm::kCoverageSize) {
        // A refused frame leaves the record empty, with no minutiae.
        probe->width = probe->height = 0;
        probe->count = 0;
        return 0;
    }
    Q_RebuildGndTab_ID(probe, probe->coverage);
    const int n = probe->count;
    Q_BuildWholeTopGraph_ID(probe, probe->topGraph, kQuickLimit);
    for (int i = 0; i < n; ++i) Q_SortTopCell_ID(probe->topGraph + i * n, n);
    BuildWholeTopIndex_ID(probe->topGraph, n, probe->wholeTopIndex);
    for (int s = 0; s < probe->qydCount && s < 2; ++s) {
        TqrCell* row = probe->relation + s * idm::kMaxMinutiae;
        Q_BuildRelationGraph_ID(probe, &probe->qyd[s], row);
        Q_SortTQRCell_ID(row, n);
        Q_BuildDisIndexTab_ID(row, n, probe->disIndex + s * idm::kIndexSize);
    }
    // The tables may be left out, and then the quick road falls back to row-by-row comparison.
    build_tables(*probe, scratch->data);
    return 1;
}

// Rows have stride kCandCellsStride. Cell k of row i joins minutia i to (i + k + 1) mod n. A
// neighbour beyond the limit keeps its zeroed cell but still records its index.
void Q_BuildSimpTopGraph_ID(const TzdStruct_ID* cand, TopCell* graph, int limit, int16_t mode) {
    if (cand == nullptr || graph == nullptr) return;
    const int n = clamp_count(cand->count);
    std::memset(graph, 0, sizeof(TopCell) * idm::kMaxMinutiae * kCandCellsStride);
    if (n == 0) return;
    const int first = mode == 1 ? 0 : n / 6, end = mode == 1 ? n : n - n / 6;
    const int cells = mode == 1 ? 3 : 1;
    for (int i = first; i < end; ++i)
        for (int k = 0; k < cells; ++k) {
            // Neighbours wrap around the list (also for lists shorter than 4).
            const int j = (i + k + 1) % n;
            TopCell& c = graph[i * kCandCellsStride + k];
            c.neighbour = static_cast<uint8_t>(j);
            Q_BuildTopCell_ID(&cand->minutiae[i], &cand->minutiae[j], &c, limit);
        }
}

int Q_Cmpr2Vertex_ID(const TopCell* probeRow, const TopCell* candRow, int c, int cells, const uint8_t* index,
                     const TzdRecord_ID* probeMin, const TzdRecord_ID* candMin, int o, int m, int edgeCount) {
    if (probeRow == nullptr || candRow == nullptr || index == nullptr || probeMin == nullptr || candMin == nullptr)
        return 0;
    c = clamp_count(c);
    if (c == 0) return 0;
    return compare_vertex(probeRow, candRow, c, cells, index, probeMin, candMin, o, m, edgeCount);
}

// Modes 1..3 go to the unpacked best-edge comparison. Mode 4 and modes with no cells go row by row
// through compare_vertex. In mode 4, v is an edge count and 2 suffices.
int Q_Cmpr2TopGraph_ID(const TzdStruct_ID* probe, const TzdStruct_ID* cand, BasePair* out, int16_t mode) {
    if (probe == nullptr || cand == nullptr || out == nullptr || probe->topGraph == nullptr ||
        cand->topGraph == nullptr || probe->wholeTopIndex == nullptr)
        return 0;
    const int c = clamp_count(probe->count), b = clamp_count(cand->count);
    const CompareParams p = params_for(mode, c, b);
    if (!p.edgeCount && p.cells > 0 && p.cells <= kCandCellsStride) return compare_graphs_best_edge(*probe, *cand, p, out);
    int n = 0;
    for (int i = p.firstRow; i < p.endRow; ++i) {
        // A probe row whose candidates all fail the extra gate keeps best = -1 and gives no pair.
        int best = -1, bestJ = 0;
        for (int j = p.candFirst; j < p.candEnd; ++j) {
            int dx = probe->minutiae[i].extra - cand->minutiae[j].extra;
            if (dx < 0) dx = -dx;
            if (dx > p.extraTol) continue;
            const int v = compare_vertex(probe->topGraph + i * c, cand->topGraph + j * p.stride, c, p.cells,
                                           probe->wholeTopIndex + i * idm::kIndexSize, probe->minutiae,
                                           cand->minutiae, p.window, p.angleTol, p.edgeCount);
            if (v > best) best = v, bestJ = j;
        }
        if (best >= p.minimum && n < idm::kMaxMinutiae)
            out[n++] = BasePair{static_cast<uint8_t>(i), static_cast<uint8_t>(bestJ), static_cast<int16_t>(best), 0};
    }
    return n;
}

int Q_FilterBasePair_ID(BasePair* list, uint16_t* count) {
    if (list == nullptr || count == nullptr) return 0;
    const int n = *count > idm::kMaxMinutiae ? idm::kMaxMinutiae : *count;
    // Checks whether all live entries have distinct probe minutiae. If so, each candidate group is
    // settled in one pass.
    if (distinct_probes(list, n)) {
        // Entries then conflict only through their candidate: of each group
        // sharing a candidate, the first entry of the highest score takes
        // the place of the group's first entry (what the exchange below
        // leaves, in one pass).
        int8_t groupAt[256];
        std::memset(groupAt, -1, sizeof groupAt);
        int kept = 0;
        for (int i = 0; i < n; ++i) {
            if (list[i].score == -1) continue;
            const int g = groupAt[list[i].candidate];
            if (g < 0) {
                groupAt[list[i].candidate] = static_cast<int8_t>(kept);
                list[kept++] = list[i];
            } else if (list[i].score > list[g].score) {
                list[g] = list[i];
            }
        }
        *count = static_cast<uint16_t>(kept);
        return kept;
    }
    // The general road: each live entry absorbs every later entry sharing its probe or its
    // candidate. It takes that entry's fields when the later one scores higher, and the later one
    // is marked removed.
    for (int i = 0; i + 1 < n; ++i) {
        if (list[i].score == -1) continue;
        for (int j = i + 1; j < n; ++j) {
            if (list[j].score == -1) continue;
            if (list[j].probe != list[i].probe && list[j].candidate != list[i].candidate) continue;
            if (list[j].score > list[i].score) list[i] = list[j];
            list[j].score = -1;
        }
    }
    // Removed entries are dropped and the order of the rest is kept.
    int kept = 0;
    for (int i = 0; i < n; ++i)
        if (list[i].score != -1) list[kept++] = list[i];
    *count = static_cast<uint16_t>(kept);
    return kept;
}

int Q_ExtrBasePairTopQuick_ID(TzdStruct_ID* probe, TzdStruct_ID* cand, BasePair* out, int16_t* count,
                              int16_t mode) {
    if (probe == nullptr || cand == nullptr || out == nullptr || count == nullptr) return 0;
    *count = 0;
    // Mode 4 compares full candidate graphs; the quick road has only the
    // three-edge graph, so it finds no pairs there.
    if (mode == 4) return 0;
    TopCell graph[idm::kMaxMinutiae * kCandCellsStride];
    Q_BuildSimpTopGraph_ID(cand, graph, kQuickLimit, mode);
    // Q_Cmpr2TopGraph_ID reads the candidate's graph through cand->topGraph, so the small graph is
    // swapped in for the call and the caller's pointer is put back after it.
    TopCell* saved = cand->topGraph;
    cand->topGraph = graph;
    uint16_t n = static_cast<uint16_t>(Q_Cmpr2TopGraph_ID(probe, cand, out, mode));
    cand->topGraph = saved;
    Q_FilterBasePair_ID(out, &n);
    *count = static_cast<int16_t>(n);
    return n;
}

// Pairs the singular points of probe and candidate, at most two on each side. sim compares L on a
// circle of 16: for example, L 3 against 14 gives d = 11, folded to 5, so sim = 3. The best pair
// is then swapped for the crossed pair when four times its similarity plus both H values is
// larger.
void Q_LocateMatchQyd_ID(const TzdStruct_ID* probe, const TzdStruct_ID* cand, int* bi, int* bj) {
    if (probe == nullptr || cand == nullptr || bi == nullptr || bj == nullptr) return;
    const int np = probe->qydCount > 2 ? 2 : probe->qydCount, nc = cand->qydCount > 2 ? 2 : cand->qydCount;
    auto sim = [&](int i, int j) {
        if (i >= np || j >= nc) return 0;
        int d = probe->qyd[i].L - cand->qyd[j].L;
        if (d < 0) d = -d;
        if (d > 8) d = 16 - d;
        return 8 - d;
    };
    auto H = [](const TzdStruct_ID* t, int n, int i) { return i < n ? int{t->qyd[i].H} : 0; };
    int best = -1;
    *bi = *bj = 0;
    for (int i = 0; i < np; ++i)
        for (int j = 0; j < nc; ++j)
            if (sim(i, j) > best) best = sim(i, j), *bi = i, *bj = j;
    // The other point on each side. For a missing point, sim and H both give 0.
    const int ci = 1 - *bi, cj = 1 - *bj;
    if (4 * sim(ci, cj) + H(probe, np, ci) + H(cand, nc, cj) > 4 * best + H(probe, np, *bi) + H(cand, nc, *bj)) {
        *bi = ci;
        *bj = cj;
    }
}

// For each candidate relation cell, searches the probe row, sorted by falling distance, within 10
// of its distance. Angle1 must be within 35, angle2 within 90 and the extras within 4. Scores of
// at least 70 become pairs; for example, dd = 2, A = 0, t = 10, a2 = 16 give 96 - 10 - 2 = 84.
int Q_ExtrBasePairQyd_ID(const TqrCell* probeRow, const uint8_t* index, int probeCount, const TqrCell* candRow,
                         int candCount, const TzdStruct_ID* probe, const TzdStruct_ID* cand, BasePair* out) {
    if (probeRow == nullptr || index == nullptr || candRow == nullptr || probe == nullptr || cand == nullptr ||
        out == nullptr)
        return 0;
    const int c = clamp_count(probeCount), nc = clamp_count(candCount);
    if (c == 0) return 0;
    int n = 0;
    for (int j = 0; j < nc && n < idm::kMaxMinutiae; ++j) {
        const TqrCell& e = candRow[j];
        const int dC = e.distance;
        // Skips candidate cells whose window misses the whole probe row, from the longest distance
        // to the shortest.
        if (probeRow[0].distance < dC - 10 || dC + 10 < probeRow[c - 1].distance) continue;
        const int lower = dC - 10 < 0 ? 1 : dC - 10;
        const int at = dC + 10 < idm::kIndexSize ? dC + 10 : idm::kIndexSize - 1;
        int k = index[at];
        // The lookup may land on a position already below the window, and then nothing fits.
        if (k >= c || probeRow[k].distance < lower) continue;
        int best = -1, bestK = 0;
        for (; k < c && probeRow[k].distance >= lower; ++k) {
            const TqrCell& p = probeRow[k];
            const int t = idm::folded(p.angle1, e.angle1), a2 = idm::folded(p.angle2, e.angle2);
            const int pi = p.index < idm::kMaxMinutiae ? p.index : 0, ci = e.index < idm::kMaxMinutiae ? e.index : 0;
            int A = probe->minutiae[pi].extra - cand->minutiae[ci].extra;
            if (A < 0) A = -A;
            if (t > 35 || a2 > 90 || A > 4) continue;
            int dd = p.distance - dC;
            if (dd < 0) dd = -dd;
            const int s = 2 * (50 - dd - A) - t - a2 / 8;
            if (s > best) best = s, bestK = k;
        }
        if (best >= 70)
            out[n++] = BasePair{probeRow[bestK].index, e.index, static_cast<int16_t>(best), 0};
    }
    return n;
}

int Q_ExtrBasePairQydQuick_ID(TzdStruct_ID* probe, TzdStruct_ID* cand, BasePair* out, int16_t* count) {
    if (probe == nullptr || cand == nullptr || out == nullptr || count == nullptr) return 0;
    *count = 0;
    if (probe->qydCount == 0 || cand->qydCount == 0 || probe->relation == nullptr || probe->disIndex == nullptr)
        return 0;
    int i = 0, j = 0;
    Q_LocateMatchQyd_ID(probe, cand, &i, &j);
    TqrCell candRow[idm::kMaxMinutiae];
    // Only the chosen candidate point's relation row is built, on the stack.
    Q_BuildRelationGraph_ID(cand, &cand->qyd[j], candRow);
    uint16_t n = static_cast<uint16_t>(Q_ExtrBasePairQyd_ID(probe->relation + i * idm::kMaxMinutiae,
                                                            probe->disIndex + i * idm::kIndexSize, probe->count,
                                                            candRow, cand->count, probe, cand, out));
    Q_FilterBasePair_ID(out, &n);
    *count = static_cast<int16_t>(n);
    return n;
}

// Votes the rotation in 10-degree bins and takes the first fullest bin. It keeps pairs within 15
// degrees of that bin and computes for each the shift a - R(d) * b. It follows the fullest 10-unit
// shift bin on each axis, then averages the rotation and shift of the kept pairs within 20 units
// of that bin on both axes. It returns how many it averaged.
int Q_CalRotatePara_ID(const TzdStruct_ID* A, const TzdStruct_ID* B, const BasePair* list, int16_t count,
                       TrsPara* out) {
    if (A == nullptr || B == nullptr || list == nullptr || out == nullptr || count <= 0) return 0;
    const int n = clamp_count(count);
    int votes[kRotationBins] = {};
    int d[idm::kMaxMinutiae];
    for (int k = 0; k < n; ++k) {
        const int a = list[k].probe < idm::kMaxMinutiae ? list[k].probe : 0;
        const int b = list[k].candidate < idm::kMaxMinutiae ? list[k].candidate : 0;
        d[k] = ((A->minutiae[a].angle - B->minutiae[b].angle) % 360 + 360) % 360;
        // For example, d = 357 gives (362) / 10 = 36, which is folded into bin 0 next.
        ++votes[(d[k] + 5) / 10];
    }
    votes[0] += votes[36];
    int top = 0;
    // Only a strictly greater count moves the lead, so ties keep the lower bin.
    for (int i = 1; i < 36; ++i)
        if (votes[i] > votes[top]) top = i;
    const int theta0 = 10 * top;

    // Vote counts stay below 256; the first fullest bin is followed as the
    // votes come (a bin that reaches the lead count later lies further only
    // when its index is larger).
    uint8_t hx[kShiftBins], hy[kShiftBins];
    std::memset(hx, 0, sizeof hx);
    std::memset(hy, 0, sizeof hy);
    int fx = 0, fy = 0;
    bool kept[idm::kMaxMinutiae] = {};
    int sx[idm::kMaxMinutiae], sy[idm::kMaxMinutiae];
    for (int k = 0; k < n; ++k) {
        const int diff = d[k] - theta0;
        const int ad = diff < 0 ? -diff : diff;
        // A pair is kept when its rotation lies within 15 degrees of theta0 either way round the
        // circle.
        if (ad >= 16 && ad <= 344) continue;
        // Unwrapping keeps the average from mixing both ends of the turn. For example, theta0 = 0
        // and d = 355 give diff = 355, so d becomes -5. theta0 = 350 and d = 5 give diff = -345,
        // so d becomes 365.
        if (diff > 344) d[k] -= 360;
        if (diff <= -345) d[k] += 360;
        kept[k] = true;
        const TzdRecord_ID& a = A->minutiae[list[k].probe < idm::kMaxMinutiae ? list[k].probe : 0];
        const TzdRecord_ID& b = B->minutiae[list[k].candidate < idm::kMaxMinutiae ? list[k].candidate : 0];
        const float c = CosInt_ID(static_cast<int16_t>(d[k])), s = SinInt_ID(static_cast<int16_t>(d[k]));
        const float bx = b.x, by = b.y;
        sx[k] = static_cast<int>(std::fma(by, s, std::fma(-bx, c, static_cast<float>(a.x))));
        sy[k] = static_cast<int>(std::fma(-by, c, std::fma(-bx, s, static_cast<float>(a.y))));
        // Division truncates toward zero, so bin 0 gathers shifts -9..9 while the other bins hold
        // ten values each.
        const int qx = sx[k] / 10, qy = sy[k] / 10;
        if (qx >= -kShiftHalf && qx < kShiftHalf && qy >= -kShiftHalf && qy < kShiftHalf) {
            const int bx = qx + kShiftHalf, by = qy + kShiftHalf;
            ++hx[bx];
            ++hy[by];
            if (hx[bx] > hx[fx] || (hx[bx] == hx[fx] && bx < fx)) fx = bx;
            if (hy[by] > hy[fy] || (hy[by] == hy[fy] && by < fy)) fy = by;
        }
    }
    // The chosen bin's value times 10, around which the ±kModeWindow window is taken.
    const int mx = 10 * fx - 10 * kShiftHalf, my = 10 * fy - 10 * kShiftHalf;
    int m = 0, sumD = 0, sumX = 0, sumY = 0;
    for (int k = 0; k < n; ++k) {
        if (!kept[k]) continue;
        if (std::abs(sx[k] - mx) > kModeWindow || std::abs(sy[k] - my) > kModeWindow) continue;
        ++m;
        sumD += d[k];
        sumX += sx[k];
        sumY += sy[k];
    }
    if (m == 0) return 0;
    // The integer means truncate toward zero.
    out->angle = static_cast<int16_t>(sumD / m);
    out->dx = idm::clamp16(sumX / m);
    out->dy = idm::clamp16(sumY / m);
    return m;
}

// Rotates each candidate minutia by para with 1024-scaled cosine and sine, shifts it, and compares
// it with its probe minutia. A pair earns 100 for a distance of at most 4 and an angle of at most
// 8. It earns 100 - 2E - 4D for at most 10 and 30, and nothing otherwise. For example, ten perfect
// pairs give 1000 / 16 = 62, and any total above 1615 gives 100.
int Q_CalTrsSimDegree_ID(const TzdStruct_ID* A, const TzdStruct_ID* B, const BasePair* list, int16_t count,
                         const TrsPara* para) {
    if (A == nullptr || B == nullptr || list == nullptr || para == nullptr || count <= 0) return 0;
    const int n = clamp_count(count);
    const int C = static_cast<int>(1024.0f * CosInt_ID(para->angle));
    const int S = static_cast<int>(1024.0f * SinInt_ID(para->angle));
    int L = 0;
    for (int k = 0; k < n; ++k) {
        const TzdRecord_ID& a = A->minutiae[list[k].probe < idm::kMaxMinutiae ? list[k].probe : 0];
        const TzdRecord_ID& b = B->minutiae[list[k].candidate < idm::kMaxMinutiae ? list[k].candidate : 0];
        int ang = para->angle + b.angle;
        // A single subtraction suffices while both angles lie in 0..359.
        if (ang > 359) ang -= 360;
        const int E = Q_CalAbsAngle_ID(static_cast<int16_t>(ang), a.angle);
        // The right shift undoes the 1024 scaling, rounding toward minus infinity.
        const int x = para->dx + ((C * b.x - S * b.y) >> 10);
        const int y = para->dy + ((S * b.x + C * b.y) >> 10);
        const int D = idm::dist(y - a.y, x - a.x);
        if (D <= 4 && E <= 8)
            L += 100;
        else if (D <= 10 && E <= 30)
            L += 100 - 2 * E - 4 * D;
    }
    return L > 1615 ? 100 : L / 16;
}

// Decodes the candidate into a local record. Mode 3 skips the histogram gate. Modes 1..3 look for
// topological pairs, first through the fast tables and then on the plain road. Mode 0 takes
// singular-point pairs. Enough pairs with an agreeing rotation give the transform score.
int Q_QuickMatch_ID(const BufferRef* candRef, const BufferRef* scratch, int16_t mode) {
    if (candRef == nullptr) return 0;
    TzdStruct_ID* probe = bind(scratch);
    if (probe == nullptr) return 0;
    TzdStruct_ID cand;
    std::memset(&cand, 0, sizeof cand);
    if (!Q_DecodeTemp_ID_AdjustSize(candRef, &cand)) return 0;
    BasePair pairs[idm::kMaxMinutiae];
    int16_t n = 0;
    if (mode == 3) {
        if (!quick_pairs_fast(*probe, scratch->data, cand, mode, pairs, &n))
            Q_ExtrBasePairTopQuick_ID(probe, &cand, pairs, &n, mode);
    } else {
        // Returns -1 for a histogram rejection, which callers can tell apart from a score of 0.
        if (Q_HistogramMatch_ID(probe->histogram, cand.histogram, 7) < kHistogramPass) return -1;
        if (mode != 0) {
            if (!quick_pairs_fast(*probe, scratch->data, cand, mode, pairs, &n))
                Q_ExtrBasePairTopQuick_ID(probe, &cand, pairs, &n, mode);
        }
        else
            Q_ExtrBasePairQydQuick_ID(probe, &cand, pairs, &n);
    }
    // A probe with fewer than three minutiae needs only as many pairs as it has.
    const int need = probe->count < 3 ? probe->count : 3;
    TrsPara para{};
    if (n >= need && Q_CalRotatePara_ID(probe, &cand, pairs, n, &para) > 0)
        return Q_CalTrsSimDegree_ID(probe, &cand, pairs, n, &para);
    return 0;
}

}  // extern "C"
