// kv matcher pair lists, checked against brute-force enumeration of the pairs
// sorted on (d2, i, j).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

#include "match_kv_fixture.h"

namespace {

using testkit::IdCardSpec;
using testkit::IdMinutia;
using Pair = std::tuple<uint32_t, int, int>;  // d2, i, j

// Every pair i < j whose squared distance is at most cut, sorted by (d2, i, j); the matcher's
// lists are expected to follow the same order, so pairs of equal length are ordered by the lower
// indices.
std::vector<Pair> brute_pairs(const MinutiaEx* m, int n, uint32_t cut) {
    std::vector<Pair> out;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const int dx = m[j].x - m[i].x, dy = m[j].y - m[i].y;
            const uint32_t d2 = static_cast<uint32_t>(dx * dx + dy * dy);
            if (d2 <= cut) out.emplace_back(d2, i, j);
        }
    std::sort(out.begin(), out.end());
    return out;
}

// The first n records of a pair list as (d2, i, j), leaving out the end record.
std::vector<Pair> listed(const PairEx* list, int n) {
    std::vector<Pair> out;
    for (int k = 0; k < n; ++k) out.emplace_back(static_cast<uint32_t>(list[k].d2), list[k].i, list[k].j);
    return out;
}

// Exact direction of (dx, dy) in 256 units per turn, with +x at 128, +y at 64 and -x at 0: for (0,
// 5), a = 64 and (128 - 64) mod 256 = 64.
int atan_direction(int dx, int dy) {
    const long a = std::lround(std::atan2(static_cast<double>(dy), static_cast<double>(dx)) * 128 / M_PI);
    return static_cast<int>(((128 - a) % 256 + 256) % 256);
}

using Fixture = KvFixture;

// A dense block of minutiae: all pairs short.
std::vector<IdMinutia> block(int cols, int rows, int step, int x0, int y0) {
    // Row-major order, x advancing by step along each row; directions vary with row and column.
    std::vector<IdMinutia> out;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) out.push_back({x0 + c * step, y0 + r * step, (r * 37 + c * 11) % 360});
    return out;
}

TEST(KvPairs, ReferenceListMatchesBruteForce) {
    const std::vector<IdMinutia> a = testkit::idcard_random_minutiae(40, 11);
    Fixture f(a, a);
    const MatchingEx& st = f.st;
    const int n = st.stashedCount;
    ASSERT_EQ(n, 40);
    EXPECT_EQ(st.first.count, 0);  // moved into the stash
    // first.minutiae still points at the stashed minutiae, so the brute force runs over the same
    // 40 in their sorted order.
    const std::vector<Pair> want = brute_pairs(st.first.minutiae, n, kKvRefCut);
    // Below 1399 the list is not capped, so it must hold every pair.
    ASSERT_LT(want.size(), 1399u);
    ASSERT_EQ(st.refPairCount, static_cast<int>(want.size()));
    EXPECT_EQ(listed(st.refPairs, st.refPairCount), want);
    EXPECT_EQ(st.refPairs[st.refPairCount].d2, kKvEndMark);

    const MinutiaEx* m = st.first.minutiae;
    for (int k = 0; k < st.refPairCount; ++k) {
        const PairEx& p = st.refPairs[k];
        const uint32_t d2 = static_cast<uint32_t>(p.d2);
        // Length is the rounded-up root with a floor of 2: d2 1 gives 2, d2 50 gives 8.
        const int len = std::max<int>(2, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(d2)))));
        ASSERT_EQ(p.length, len) << k;
        const int dir = p.direction;
        // Exact for short pairs; long vectors are halved into the table first.
        const int exact = atan_direction(m[p.j].x - m[p.i].x, m[p.j].y - m[p.i].y);
        if (d2 <= 4095) {
            ASSERT_EQ(dir, exact) << k;
        } else {
            ASSERT_LE(std::abs(static_cast<int8_t>(static_cast<uint8_t>(dir - exact))), 1) << k;
        }
        // The angles word packs the i direction relative to the pair, plus 12, in byte 0 and the j
        // direction relative to it, less 116, in byte 2, with 0x0F in bytes 1 and 3; both
        // directions equal to the pair's give 12 and 140.
        const uint8_t a0 = static_cast<uint8_t>(m[p.i].direction - dir + 12);
        const uint8_t a2 = static_cast<uint8_t>(m[p.j].direction - dir - 116);
        ASSERT_EQ(p.angles, a0 | 0x0F00u | (uint32_t(a2) << 16) | 0x0F000000u) << k;
        ASSERT_EQ(p.relJ, a2);
    }
    const PairEx& last = st.refPairs[st.refPairCount - 1];
    // refCut is the longest listed squared length plus the upper window at that pair's length.
    EXPECT_EQ(st.refCut, uint32_t(last.d2) + wSquareDeltaMap[last.length].upper);
    EXPECT_EQ(st.box1.firstY, m[0].y);
    EXPECT_EQ(st.box1.lastY, m[n - 1].y);
    EXPECT_EQ(st.shiftTolerance, 13);
    EXPECT_EQ(st.pairWindow, 12);
    EXPECT_EQ(st.distWeights, cOffset2DPoints12);
}

TEST(KvPairs, LengthCuts) {
    struct Case {
        int gap;
        uint32_t cut;
        int want;
    };
    // A vertical gap makes d2 the gap squared: the reference cut admits 379 (d2 143641) but not
    // 380, the other cut admits 270 but not 271.
    const Case cases[] = {{379, kKvRefCut, 1}, {380, kKvRefCut, 0}, {270, kKvOtherCut, 1}, {271, kKvOtherCut, 0}};
    for (const Case& c : cases) {
        MinutiaEx m[2] = {};
        m[0].x = 100;
        m[0].y = 10;
        m[1].x = 100;
        m[1].y = 10 + c.gap;
        uint32_t keys[1];
        EXPECT_EQ(kvRemove2(keys, m, 2, c.cut), c.want) << c.gap;
    }
    // Through the reference list: 379 apart pairs, 380 apart do not.
    for (int gap : {379, 380}) {
        // The third minutia and the other set only make a complete fixture; only the pair across
        // the gap is looked for.
        Fixture f({{100, 10, 0}, {100, 10 + gap, 0}, {10, 200, 0}}, {{0, 0, 0}, {5, 5, 0}, {9, 9, 0}});
        bool found = false;
        for (int k = 0; k < f.st.refPairCount; ++k)
            if (f.st.refPairs[k].d2 == gap * gap) found = true;
        EXPECT_EQ(found, gap == 379);
    }
}

TEST(KvPairs, ReferenceListKeepsThe1399Shortest) {
    // 112 minutiae on a grid: thousands of pairs with many equal lengths.
    std::vector<IdMinutia> grid = block(8, 14, 24, 10, 10);
    // The widest span is (168, 312) with d2 125568, so all 6216 pairs fall inside the reference
    // cut.
    ASSERT_EQ(grid.size(), 112u);
    Fixture f(grid, grid);
    const std::vector<Pair> all = brute_pairs(f.st.first.minutiae, f.st.stashedCount, kKvRefCut);
    ASSERT_GT(all.size(), 1399u);
    ASSERT_EQ(f.st.refPairCount, 1399);
    // The kept 1399 are the first in (d2, i, j) order, so a run of equal lengths is cut by index.
    EXPECT_EQ(listed(f.st.refPairs, 1399), std::vector<Pair>(all.begin(), all.begin() + 1399));
    EXPECT_EQ(f.st.refPairs[1399].d2, kKvEndMark);
}

TEST(KvPairs, ShortPairLengthDependsOnTheList) {
    // A pair at squared distance 1 goes through both builders to show where their lengths part.
    MinutiaEx m[2] = {};
    m[0].x = 10;
    m[0].y = 10;
    m[1].x = 10;
    m[1].y = 11;
    uint32_t keys[1];
    ASSERT_EQ(kvRemove2(keys, m, 2, kKvRefCut), 1);
    PairEx ref[2], other[2];
    kvGCC_4(ref, keys, 1);
    // The end record is set by hand before kvRemove0 reads the list.
    ref[1].d2 = kKvEndMark;
    EXPECT_EQ(kvRemove0(ref, m), 1);
    EXPECT_EQ(ref[0].length, 2);  // reference lists start the root at 2
    kvGCC_2(other, keys, 0, 1);
    EXPECT_EQ(other[0].length, 1);
    EXPECT_EQ(other[1].d2, kKvEndMark);
}

TEST(KvPairs, BinarySearchCountsLeadingRecords) {
    // kvRemo3 returns how many leading records have d2 at most the value: 9 counts both 9s (3), 8
    // stops after the 4 (1), and 1000 counts all 5.
    PairEx r[6] = {};
    const int d2[5] = {4, 9, 9, 16, 100};
    for (int k = 0; k < 5; ++k) r[k].d2 = d2[k];
    r[5].d2 = kKvEndMark;
    const int cases[][2] = {{0, 0}, {4, 1}, {8, 1}, {9, 3}, {15, 3}, {16, 4}, {1000, 5}};
    for (const auto& c : cases) EXPECT_EQ(kvRemo3(r, 5, c[0]), c[1]) << c[0];
    EXPECT_EQ(kvRemo3(r, 0, 1000), 0);
}

TEST(KvPairs, FewReferencePairsEndThePass) {
    // Three close minutiae and one far from all: 3 pairs within 379.
    Fixture f({{100, 0, 0}, {110, 10, 0}, {120, 0, 0}, {110, 420, 0}},
              testkit::idcard_random_minutiae(20, 4));
    // (110, 420) is at least 410 from the others, so only the three pairs among the first three
    // fall inside 379.
    ASSERT_EQ(f.st.refPairCount, 3);
    // With only 3 reference pairs pass 1 returns 0 before the other list is built.
    EXPECT_EQ(Match1old_new(&f.st, 1), 0);
    EXPECT_EQ(f.st.otherKeyCount, 0);  // the other list was never built
}

TEST(KvPairs, OtherListUpToThe350thReferenceLength) {
    // Fewer than 350 reference pairs: the other list takes the pairs up to the
    // longest reference pair.
    const std::vector<IdMinutia> a = testkit::idcard_random_minutiae(20, 21);
    const std::vector<IdMinutia> b = testkit::idcard_random_minutiae(40, 22);
    Fixture f(a, b);
    // With at most 350 reference pairs the bound q is the longest of them.
    const int ka = f.st.refPairCount;
    ASSERT_LE(ka, 350);
    const int h = kv_other_list_pass1(&f.st);
    const uint32_t q = static_cast<uint32_t>(f.st.refPairs[ka - 1].d2);
    const std::vector<Pair> all = brute_pairs(f.st.second.minutiae, f.st.second.count, kKvOtherCut);
    std::vector<Pair> want;
    for (const Pair& p : all)
        if (std::get<0>(p) <= q) want.push_back(p);
    ASSERT_LT(want.size(), 1399u);
    // otherKeyCount counts every other-set pair inside the other cut, while h counts only those up
    // to q.
    EXPECT_EQ(f.st.otherKeyCount, static_cast<int>(all.size()));
    ASSERT_EQ(h, static_cast<int>(want.size()));
    EXPECT_EQ(listed(f.st.otherPairs, h), want);
    EXPECT_EQ(f.st.otherPairs[h].d2, kKvEndMark);
    EXPECT_EQ(f.st.pairLimit, std::min(h, 350));
    // Other lists take ceil(sqrt(d2)) with no floor of 2, unlike reference lists.
    for (int k = 0; k < h; ++k)
        ASSERT_EQ(f.st.otherPairs[k].length, std::ceil(std::sqrt(double(f.st.otherPairs[k].d2)))) << k;
}

TEST(KvPairs, OtherListExtendsToThe350ShortestPairs) {
    // Many reference pairs, a sparse other set: the other list is extended by
    // longer reference pairs until it holds 350 pairs, which are the 350
    // shortest; the pair limit counts those found before the extension.
    const std::vector<IdMinutia> a = testkit::idcard_random_minutiae(70, 31, 10);
    const std::vector<IdMinutia> b = testkit::idcard_random_minutiae(40, 32, 30);
    Fixture f(a, b);
    ASSERT_GT(f.st.refPairCount, 350);
    // q is the 350th reference pair's squared length; before counts the other pairs within it.
    const uint32_t q = static_cast<uint32_t>(f.st.refPairs[349].d2);
    const std::vector<Pair> all = brute_pairs(f.st.second.minutiae, f.st.second.count, kKvOtherCut);
    const int before = static_cast<int>(std::count_if(all.begin(), all.end(), [q](const Pair& p) { return std::get<0>(p) <= q; }));
    ASSERT_LT(before, 350);
    ASSERT_GT(all.size(), 350u);
    const int h = kv_other_list_pass1(&f.st);
    ASSERT_EQ(h, 350);
    EXPECT_EQ(listed(f.st.otherPairs, h), std::vector<Pair>(all.begin(), all.begin() + 350));
    EXPECT_EQ(f.st.pairLimit, before);
}

TEST(KvPairs, DenseOtherSetIsCappedAt1399) {
    const std::vector<IdMinutia> a = testkit::idcard_random_minutiae(60, 41, 20);
    // 8 by 14 points 3 apart span only 21 by 39, so all 6216 pairs lie inside the other cut and
    // the list stops at 1399, with pairLimit at 350.
    const std::vector<IdMinutia> b = block(8, 14, 3, 100, 100);
    Fixture f(a, b);
    ASSERT_EQ(f.st.second.count, 112);
    const int h = kv_other_list_pass1(&f.st);
    EXPECT_EQ(h, 1399);
    EXPECT_EQ(f.st.pairLimit, 350);
    const std::vector<Pair> all = brute_pairs(f.st.second.minutiae, 112, kKvOtherCut);
    EXPECT_EQ(listed(f.st.otherPairs, h), std::vector<Pair>(all.begin(), all.begin() + 1399));
}

TEST(KvPairs, Pass2TakesTheRestOfTheOtherPairs) {
    const std::vector<IdMinutia> a = block(5, 4, 20, 60, 60);  // pairs up to 100 pixels
    const std::vector<IdMinutia> b = testkit::idcard_random_minutiae(45, 52);
    Fixture f(a, b);
    const int h = kv_other_list_pass1(&f.st);
    const std::vector<Pair> all = brute_pairs(f.st.second.minutiae, f.st.second.count, kKvOtherCut);
    ASSERT_LT(h, static_cast<int>(all.size()));
    // kv_prepare_pass2 exchanges the lists' roles: the pass-2 reference list is built in the
    // other-pair storage and the pass-2 other list in the reference storage.
    kv_prepare_pass2(&f.st);
    // g is every other-set pair within the other cut, capped at 1399.
    const int g = std::min<int>(static_cast<int>(all.size()), 1399);
    EXPECT_EQ(f.st.p2RefCount, g);
    ASSERT_GT(f.st.p2OtherCount, 0);
    EXPECT_EQ(f.st.p2Other, f.st.refPairs);
    EXPECT_EQ(f.st.p2Ref, f.st.otherPairs);
    // The pass-2 reference list: the other set's pairs in order, completed
    // as a reference list up to the pass-2 cut, then ended.
    int completed = 0;
    while (f.st.p2Ref[completed].d2 != kKvEndMark) ++completed;
    ASSERT_LE(completed, g);
    EXPECT_EQ(listed(f.st.p2Ref, completed), std::vector<Pair>(all.begin(), all.begin() + completed));
    const MinutiaEx* m = f.st.second.minutiae;
    for (int k = 0; k < completed; ++k) {
        const PairEx& p = f.st.p2Ref[k];
        ASSERT_LE(static_cast<uint32_t>(p.d2), f.st.p2Cut);
        // The exact direction is checked only for d2 up to 4095, the range in which reference-list
        // directions are exact.
        if (p.d2 <= 4095) {
            ASSERT_EQ(p.direction, atan_direction(m[p.j].x - m[p.i].x, m[p.j].y - m[p.i].y));
        }
        ASSERT_EQ(p.angles >> 24, 0x0Fu);
        ASSERT_EQ(p.relJ, static_cast<uint8_t>(p.angles >> 16));
    }
    // When completion stops early, the next pair in order must lie beyond p2Cut.
    if (completed < g) {
        EXPECT_GT(std::get<0>(all[completed]), f.st.p2Cut);
    }
    EXPECT_EQ(f.st.box2.firstY, m[0].y);
}

TEST(KvPairs, Pass2DoesNotRunWhenNoReferencePairIsShortEnough) {
    // The other set's pairs are all shorter than the shortest reference pair.
    const std::vector<IdMinutia> a = testkit::idcard_random_minutiae(20, 61, 40);
    // Its three pairs have d2 13, 13 and 16, below the shortest reference pair as asserted, so
    // pass 2 gets no other pairs.
    Fixture f(a, {{100, 100, 0}, {102, 103, 0}, {104, 100, 0}});
    const int h = kv_other_list_pass1(&f.st);
    ASSERT_EQ(h, 3);
    ASSERT_LT(f.st.otherPairs[2].d2, f.st.refPairs[0].d2);
    kv_prepare_pass2(&f.st);
    EXPECT_EQ(f.st.p2OtherCount, 0);
}

}  // namespace
