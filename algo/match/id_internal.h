// ID matcher internals: the layout of the MatchScratch, the fixed sizes of
// its tables and the small helpers the matcher's units share.
#ifndef FPKIT_ALGO_MATCH_ID_INTERNAL_H
#define FPKIT_ALGO_MATCH_ID_INTERNAL_H

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fpalgo_engine.h"

namespace idm {

constexpr int kMaxMinutiae = ID_MAX_MINUTIAE;
constexpr int kScratchSize = ID_SCRATCH_SIZE;
constexpr int kTemplateSize = ID_TEMPLATE_SIZE;
constexpr int kIndexSize = ID_INDEX_SIZE;
constexpr int kNoIndex = 38;  // "no position" in every index table
// Frames (width, height fields) of at most this many half-resolution units
// are accepted: the 1000-entry y index and the scratch regions hold them.
constexpr int kMaxFrame = kIndexSize - 1;
constexpr int kGridMaxW = ID_EDGRID_MAX_W;
constexpr int kGridMaxH = ID_EDGRID_MAX_H;
constexpr int kGraphCells = kMaxMinutiae * kMaxMinutiae;

constexpr std::size_t align16(std::size_t n) { return (n + 15) & ~std::size_t{15}; }

// Preload layout of the scratch, in order.
constexpr std::size_t kOffRecord = 0;
constexpr std::size_t kOffGraph = align16(kOffRecord + sizeof(TzdStruct_ID));
constexpr std::size_t kOffWholeIndex = align16(kOffGraph + sizeof(TopCell) * kGraphCells);
constexpr std::size_t kOffRelation = align16(kOffWholeIndex + std::size_t{kIndexSize} * kMaxMinutiae);
constexpr std::size_t kOffDisIndex = align16(kOffRelation + sizeof(TqrCell) * 2 * kMaxMinutiae);
constexpr std::size_t kOffCoverage = align16(kOffDisIndex + std::size_t{2} * kIndexSize);
constexpr std::size_t kCoverageSize = kScratchSize - kOffCoverage;
// The quick matcher keeps tables derived from the preload (its edges indexed
// by distance) in the last bytes of the scratch, when the coverage map of
// the probe's frame leaves them free; without them it compares the graphs
// row by row, with the same result.
constexpr std::size_t kQuickTablesSize = 16384;
constexpr std::size_t kOffQuickTables = kScratchSize - kQuickTablesSize;

// Detailed-match layout: A's graph, B's graph, then the EdTable.
constexpr std::size_t kOffGraphA = 0;
constexpr std::size_t kOffGraphB = align16(sizeof(TopCell) * kGraphCells);
constexpr std::size_t kOffEdTable = align16(kOffGraphB + sizeof(TopCell) * kGraphCells);
constexpr std::size_t kEdTableMax = std::size_t{(kMaxFrame >> 2) < kGridMaxW ? (kMaxFrame >> 2) : kGridMaxW} *
                                    std::size_t{(kMaxFrame >> 2) < kGridMaxH ? (kMaxFrame >> 2) : kGridMaxH};
constexpr std::size_t kDetailWork = kOffEdTable + kEdTableMax;
static_assert(kDetailWork <= std::size_t{kScratchSize}, "detailed match must fit the scratch");
// The library's own writers give frames up to 406 x 500 half pixels.
static_assert(std::size_t{406 / 4} * (500 / 4) <= kCoverageSize, "the coverage map of the largest written frame fits");

// EdTable size of a first template with this frame.
inline int grid_w(const TzdStruct_ID& a) { return (a.width >> 2) < kGridMaxW ? (a.width >> 2) : kGridMaxW; }
inline int grid_h(const TzdStruct_ID& a) { return (a.height >> 2) < kGridMaxH ? (a.height >> 2) : kGridMaxH; }

// Folded difference of two directions: |a - b|, or 360 minus it above 180.
inline int folded(int a, int b) {
    int d = a - b;
    if (d < 0) d = -d;
    if (d >= 360) d %= 360;  // only for directions outside one turn
    return d > 180 ? 360 - d : d;
}

// Integer distance of a vector, its squared length held below the exact
// domain of SqrtLong_ID (coordinates of moved minutiae may lie far apart).
// There SqrtLong_ID is the integer root, which the double-precision root
// gives after truncation.
inline int dist(int32_t dx, int32_t dy) {
    int64_t v = int64_t{dx} * dx + int64_t{dy} * dy;
    if (v > (int64_t{1} << 30) - 1) v = (int64_t{1} << 30) - 1;
    return static_cast<int>(std::sqrt(static_cast<double>(v)));
}

// BuildTopCell_ID for limits up to kFastCellLimit, where every square
// distance has an exact single-precision root: false when q lies beyond the
// limit, else the edge's distance and relative directions.
constexpr int kFastCellLimit = 255;
bool top_cell(const TzdRecord_ID& p, const TzdRecord_ID& q, int limit, int& distance, int& relA, int& relB);

// The quick matcher's table scan: level 0 the base one, 1 the AVX2 one; -1
// the widest the processor runs (the default). For tests comparing them;
// quick_scan_levels() tells how many this processor runs.
void set_quick_scan(int level);
int quick_scan_levels();

// Row index of a row sorted by falling distance: entry d is the first
// position whose distance is at most d, kNoIndex below the last distance
// written; the rule stops at the first empty cell.
void build_row_index(const TopCell* row, int n, uint8_t* index, int size);

inline int16_t clamp16(int32_t v) {
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

// Exchange sort of a base-pair list by falling score (strictly greater moves up).
void sort_pairs(BasePair* list, int n);

}  // namespace idm

#endif  // FPKIT_ALGO_MATCH_ID_INTERNAL_H
