// Line filters of the ridge-direction enhancement, one per orientation
// d = 0..119: a centre weight and up to 7 taps (row, column, weight), each
// applied at +offset and -offset. Rows 0..30 are given; 31..60 exchange row
// and column of row 60 - d, 61..119 negate the column of row 120 - d.
#ifndef FPALGO_EXTRACT_ENHANCE_TABLES_H
#define FPALGO_EXTRACT_ENHANCE_TABLES_H

#include <array>
#include <cstdint>

namespace fpx {
namespace enhance {

// Offsets are signed: after the symmetry in build_table a column can be negative, so taps can
// reach to the left of the centre for orientations above 60.
struct Tap {
    int8_t row;
    int8_t col;
    uint8_t weight;
};
// Only the first count taps (at most 7) belong to the filter; the slots after them stay zero.
struct Row {
    uint8_t centre;
    uint8_t count;
    Tap taps[7];
};
// Indexed by orientation d, 0..119.
struct Table {
    Row rows[120];
};

// At d = 0 every tap lies on row 0, a horizontal line; at d = 30 the taps follow the diagonal
// (1,1), (2,2), (3,3). Every other orientation is derived from these 31 rows.
constexpr Row kGiven[31] = {
    {46, 5, {{0, 1, 21}, {0, 2, 21}, {0, 3, 21}, {0, 4, 21}, {0, 5, 21}}},
    {46, 7, {{0, 1, 21}, {0, 2, 21}, {0, 3, 21}, {0, 4, 19}, {0, 5, 18}, {1, 4, 2}, {1, 5, 3}}},
    {48, 7, {{0, 1, 21}, {0, 2, 21}, {0, 3, 21}, {0, 4, 17}, {0, 5, 15}, {1, 4, 4}, {1, 5, 5}}},
    {46, 7, {{0, 1, 21}, {0, 2, 21}, {0, 3, 21}, {0, 4, 14}, {0, 5, 13}, {1, 4, 7}, {1, 5, 8}}},
    {46, 7, {{0, 1, 21}, {0, 2, 21}, {0, 3, 21}, {0, 4, 12}, {0, 5, 10}, {1, 4, 9}, {1, 5, 11}}},
    {46, 7, {{0, 1, 21}, {0, 2, 21}, {0, 3, 13}, {0, 4, 10}, {1, 3, 8}, {1, 4, 11}, {1, 5, 21}}},
    {46, 7, {{0, 1, 21}, {0, 2, 21}, {0, 3, 11}, {0, 4, 8}, {1, 3, 10}, {1, 4, 13}, {1, 5, 21}}},
    {48, 7, {{0, 1, 21}, {0, 2, 13}, {0, 3, 9}, {1, 2, 8}, {1, 3, 12}, {1, 4, 21}, {1, 5, 20}}},
    {48, 7, {{0, 1, 21}, {0, 2, 12}, {0, 3, 8}, {1, 2, 9}, {1, 3, 14}, {1, 4, 21}, {1, 5, 19}}},
    {46, 7, {{0, 1, 21}, {0, 2, 11}, {0, 3, 6}, {1, 2, 10}, {1, 3, 15}, {1, 4, 22}, {1, 5, 20}}},
    {46, 7, {{0, 1, 16}, {0, 2, 10}, {1, 1, 6}, {1, 2, 12}, {1, 3, 21}, {1, 4, 21}, {1, 5, 19}}},
    {48, 7, {{0, 1, 21}, {0, 2, 9}, {1, 2, 13}, {1, 3, 21}, {1, 4, 21}, {1, 5, 11}, {2, 5, 8}}},
    {44, 7, {{0, 1, 22}, {0, 2, 8}, {1, 2, 14}, {1, 3, 22}, {1, 4, 22}, {1, 5, 8}, {2, 5, 10}}},
    {46, 7, {{0, 1, 14}, {1, 1, 8}, {1, 2, 22}, {1, 3, 22}, {1, 4, 13}, {2, 4, 9}, {2, 5, 17}}},
    {48, 7, {{0, 1, 13}, {1, 1, 9}, {1, 2, 22}, {1, 3, 22}, {1, 4, 10}, {2, 4, 12}, {2, 5, 16}}},
    {48, 7, {{0, 1, 13}, {1, 1, 10}, {1, 2, 23}, {1, 3, 23}, {1, 4, 8}, {2, 4, 14}, {2, 5, 13}}},
    {48, 7, {{0, 1, 13}, {1, 1, 10}, {1, 2, 23}, {1, 3, 15}, {2, 3, 8}, {2, 4, 23}, {2, 5, 12}}},
    {48, 7, {{0, 1, 12}, {1, 1, 11}, {1, 2, 24}, {1, 3, 13}, {2, 3, 10}, {2, 4, 23}, {2, 5, 11}}},
    {46, 7, {{0, 1, 11}, {1, 1, 12}, {1, 2, 25}, {1, 3, 11}, {2, 3, 12}, {2, 4, 24}, {2, 5, 10}}},
    {50, 7, {{0, 1, 11}, {1, 1, 13}, {1, 2, 24}, {1, 3, 9}, {2, 3, 14}, {2, 4, 23}, {2, 5, 9}}},
    {52, 7, {{0, 1, 11}, {1, 1, 14}, {1, 2, 26}, {1, 3, 8}, {2, 3, 17}, {2, 4, 17}, {3, 4, 9}}},
    {52, 7, {{0, 1, 10}, {1, 1, 15}, {1, 2, 18}, {2, 2, 7}, {2, 3, 26}, {2, 4, 14}, {3, 4, 12}}},
    {50, 7, {{0, 1, 10}, {1, 1, 15}, {1, 2, 16}, {2, 2, 9}, {2, 3, 28}, {2, 4, 11}, {3, 4, 14}}},
    {50, 7, {{0, 1, 9}, {1, 1, 16}, {1, 2, 15}, {2, 2, 10}, {2, 3, 28}, {2, 4, 8}, {3, 4, 17}}},
    {50, 7, {{0, 1, 9}, {1, 1, 17}, {1, 2, 14}, {2, 2, 12}, {2, 3, 19}, {3, 3, 7}, {3, 4, 25}}},
    {52, 7, {{0, 1, 8}, {1, 1, 18}, {1, 2, 12}, {2, 2, 14}, {2, 3, 16}, {3, 3, 10}, {3, 4, 24}}},
    {54, 7, {{0, 1, 8}, {1, 1, 20}, {1, 2, 11}, {2, 2, 15}, {2, 3, 14}, {3, 3, 12}, {3, 4, 21}}},
    {54, 7, {{0, 1, 7}, {1, 1, 22}, {1, 2, 10}, {2, 2, 17}, {2, 3, 12}, {3, 3, 14}, {3, 4, 19}}},
    {52, 7, {{0, 1, 7}, {1, 1, 23}, {1, 2, 8}, {2, 2, 20}, {2, 3, 10}, {3, 3, 17}, {3, 4, 17}}},
    {50, 7, {{1, 1, 30}, {1, 2, 7}, {2, 2, 22}, {2, 3, 8}, {3, 3, 21}, {3, 4, 8}, {4, 4, 7}}},
    {48, 6, {{1, 1, 31}, {2, 2, 31}, {3, 3, 19}, {3, 4, 8}, {4, 3, 8}, {4, 4, 7}}},
};

// Worked cases: d = 45 gives src 15, swapped, so row 15 is transposed. d = 100 gives src 20,
// negated. d = 75 first becomes 45 with negate set, then 15 with swap set, so the taps are
// transposed and the new column is negated. d = 60 becomes src 0, swapped: a vertical line.
constexpr Table build_table() {
    Table t{};
    for (int d = 0; d < 120; ++d) {
        int src = d;
        bool swap = false, negate = false;
        if (d > 60) {
            src = 120 - d;
            negate = true;
        }
        // src is always in 0..30 here. d in 0..60 yields 0..30 after this step, and d in 61..119
        // gives 1..59 before it.
        if (src > 30) {
            src = 60 - src;
            swap = true;
        }
        const Row& g = kGiven[src];
        Row r{};
        r.centre = g.centre;
        r.count = g.count;
        // Taps past count keep the zeros of r{}, so unused slots never carry weight.
        for (int j = 0; j < g.count; ++j) {
            int row = g.taps[j].row, col = g.taps[j].col;
            if (swap) {
                const int tmp = row;
                row = col;
                col = tmp;
            }
            // The negation comes after the swap, so it always applies to the final column.
            if (negate) col = -col;
            r.taps[j] = Tap{static_cast<int8_t>(row), static_cast<int8_t>(col), g.taps[j].weight};
        }
        t.rows[d] = r;
    }
    return t;
}

// Built at compile time, so the static_assert below can check every derived row.
constexpr Table kTable = build_table();

// Every filter keeps the grey level: centre + 2 x taps = 256.
constexpr bool weights_sum_to_256() {
    // The centre is counted once and each tap twice, since both of its signed offsets are read.
    // For row 0: 46 + 2 x 5 x 21 = 256.
    for (const Row& r : kTable.rows) {
        int s = r.centre;
        for (int j = 0; j < r.count; ++j) s += 2 * r.taps[j].weight;
        if (s != 256) return false;
    }
    return true;
}
// Any edit to kGiven that breaks the sum for any derived row stops compilation.
static_assert(weights_sum_to_256(), "enhancement filter weights must add up to 256");

// Tap j of orientation d goes to slot 7d + j. Slots at or past the row's count stay zero, so
// readers must stop at TabCount_New[d].
template <class T, class F>
constexpr std::array<T, 120 * 7> per_tap(F f) {
    std::array<T, 120 * 7> a{};
    for (int d = 0; d < 120; ++d)
        for (int j = 0; j < kTable.rows[d].count; ++j) a[7 * d + j] = f(kTable.rows[d].taps[j]);
    return a;
}
// One entry per orientation, taken from the derived table rather than the 31 given rows.
template <class F>
constexpr std::array<uint8_t, 120> per_row(F f) {
    std::array<uint8_t, 120> a{};
    for (int d = 0; d < 120; ++d) a[d] = f(kTable.rows[d]);
    return a;
}

}  // namespace enhance

// The flat tables the filter reads: centre weight and tap count per
// orientation, row offset, column offset and weight of tap j at 7d + j.
constexpr std::array<uint8_t, 120> TabW0_New = enhance::per_row([](const enhance::Row& r) { return r.centre; });
constexpr std::array<uint8_t, 120> TabCount_New = enhance::per_row([](const enhance::Row& r) { return r.count; });
// Example: d = 45 takes row 15 swapped, so tap 0, given as (0, 1, 13), appears at index 315 as row
// 1, column 0, weight 13.
constexpr std::array<int8_t, 840> TabRow_New = enhance::per_tap<int8_t>([](const enhance::Tap& t) { return t.row; });
constexpr std::array<int8_t, 840> TabCol_New = enhance::per_tap<int8_t>([](const enhance::Tap& t) { return t.col; });
constexpr std::array<uint8_t, 840> TabW1_New = enhance::per_tap<uint8_t>([](const enhance::Tap& t) { return t.weight; });

}  // namespace fpx

#endif
