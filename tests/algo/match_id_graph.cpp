// Topology graphs of the detailed ID match: edges, rows, vertex comparison
// and the base-pair list.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "fpalgo_engine.h"
#include "testkit.h"
#include "testkit_t04.h"

namespace {

TzdRecord_ID mn(int x, int y, int angle, int type = 1) {
    return TzdRecord_ID{static_cast<int16_t>(angle), static_cast<int16_t>(x), static_cast<int16_t>(y),
                        static_cast<uint8_t>(type), 0, 0};
}

TzdStruct_ID record(const std::vector<TzdRecord_ID>& m) {
    TzdStruct_ID t;
    std::memset(&t, 0, sizeof t);
    t.count = static_cast<int16_t>(m.size());
    t.capacity = 38;
    t.width = 300;
    t.height = 300;
    for (std::size_t i = 0; i < m.size(); ++i) t.minutiae[i] = m[i];
    return t;
}

TopCell cell(int d, int relA, int relB) {
    return TopCell{0, static_cast<uint8_t>(d), static_cast<int16_t>(relA), static_cast<int16_t>(relB)};
}

TEST(IdTopCell, LimitAndRelativeDirections) {
    struct Case {
        int qx, qy;
        bool edge;
    } cases[] = {{65, 0, true}, {66, 0, false}, {47, 47, false}, {46, 46, true}};
    for (const Case& c : cases) {
        TzdRecord_ID p = mn(0, 0, 0), q = mn(c.qx, c.qy, 0);
        TopCell out = cell(0, 0, 0);
        EXPECT_EQ(BuildTopCell_ID(&p, &q, &out, 65), c.edge ? 1 : 0) << c.qx << "," << c.qy;
    }
    TzdStruct_ID t = record({mn(0, 0, 90), mn(10, 0, 270)});
    std::vector<TopCell> g(4, cell(0, 0, 0));
    BuildWholeTopGraph_ID(&t, g.data(), 65);
    EXPECT_EQ(g[1].distance, 10);
    EXPECT_EQ(g[1].relA, 90);
    EXPECT_EQ(g[1].relB, 90);
    EXPECT_EQ(g[2].distance, 10);  // the mirrored cell (q, p)
    EXPECT_EQ(g[2].relA, 90);
    EXPECT_EQ(g[2].relB, 90);
    EXPECT_EQ(g[0].distance, 0);
}

TEST(IdTopCell, SortKeepsEqualDistancesInOrderAndClearsTheRest) {
    TopCell row[5] = {cell(0, 0, 0), cell(20, 1, 0), cell(40, 2, 0), cell(20, 3, 0), cell(0, 0, 0)};
    row[4].relA = 99;
    SortTopCell_ID(row, 5);
    EXPECT_EQ(row[0].distance, 40);
    EXPECT_EQ(row[1].relA, 1);
    EXPECT_EQ(row[2].relA, 3);
    EXPECT_EQ(row[3].distance, 0);
    EXPECT_EQ(row[4].relA, 0);
}

// Row index of a sorted row for the vertex comparison (distance -> first
// position whose distance is at most it).
std::vector<uint8_t> index_of(const std::vector<TopCell>& row) {
    std::vector<uint8_t> idx(1000, 0);
    int last = row.empty() ? 0 : row[0].distance;
    for (std::size_t k = 1; k < row.size() && row[k].distance; ++k) {
        for (int d = row[k - 1].distance - 1; d >= row[k].distance; --d) idx[d] = static_cast<uint8_t>(k);
        last = row[k].distance;
    }
    for (int d = 0; d < last; ++d) idx[d] = 38;
    return idx;
}

// BuildTopCell_ID takes the root in single precision and the direction from
// a table of ratios for limits up to 255; every offset of two points in
// reach of such a limit gives the edge of the plain integer formulas.
TEST(IdTopCell, EveryOffsetAgreesWithTheIntegerFormulas) {
    auto plain = [](const TzdRecord_ID& p, const TzdRecord_ID& q, int limit, TopCell& out) {
        const int dx = p.x - q.x, dy = p.y - q.y;
        if (dx > limit || -dx > limit || dy > limit || -dy > limit) return 0;
        const int d = SqrtLong_ID(dx * dx + dy * dy);
        if (d > limit) return 0;
        const int v = CalcIntAngle_ID(p.x, p.y, q.x, q.y);
        int relA = p.angle - v;
        if (v > p.angle) relA += 360;
        const int w = v >= 180 ? v - 180 : v + 180;
        int relB = q.angle - w;
        if (relB < 0) relB += 360;
        out = TopCell{0, static_cast<uint8_t>(d), static_cast<int16_t>(relA), static_cast<int16_t>(relB)};
        return 1;
    };
    int edges = 0, mismatches = 0;
    for (int limit : {65, 255}) {
        for (int dy = -limit - 2; dy <= limit + 2; ++dy)
            for (int dx = -limit - 2; dx <= limit + 2; ++dx) {
                const int angleP = (dx * 7 + dy * 13 + 720) % 360, angleQ = (dx * 11 - dy * 5 + 720) % 360;
                const TzdRecord_ID p = mn(300, 300, angleP), q = mn(300 + dx, 300 + dy, angleQ);
                TopCell want = cell(0, 0, 0), got = cell(0, 0, 0);
                const int w = plain(p, q, limit, want), g = BuildTopCell_ID(&p, &q, &got, limit);
                edges += w;
                if (w != g || (w && (want.distance != got.distance || want.relA != got.relA ||
                                     want.relB != got.relB)))
                    ++mismatches;
            }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(edges, 200000);
}

// The sort by falling distance is stable: the order an exchange sort of
// neighbouring cells gives.
TEST(IdTopCell, SortEqualsTheExchangeSortOnRandomRows) {
    const auto bytes = testkit::random_bytes(38 * 400, 77);
    for (int r = 0; r < 400; ++r) {
        const int n = 1 + r % 38;
        std::vector<TopCell> row(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const uint8_t b = bytes[static_cast<std::size_t>(r * 38 + i)];
            row[static_cast<std::size_t>(i)] = TopCell{static_cast<uint8_t>(i), static_cast<uint8_t>(b % 5 == 0 ? 0 : b % 24),
                                                       static_cast<int16_t>(i), static_cast<int16_t>(b)};
        }
        std::vector<TopCell> want;
        for (const TopCell& c : row)
            if (c.distance != 0) want.push_back(c);
        for (std::size_t pass = 0; pass + 1 < want.size(); ++pass)
            for (std::size_t i = 0; i + 1 < want.size() - pass; ++i)
                if (want[i + 1].distance > want[i].distance) std::swap(want[i], want[i + 1]);
        want.resize(row.size(), TopCell{0, 0, 0, 0});
        SortTopCell_ID(row.data(), n);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(std::memcmp(&row[static_cast<std::size_t>(i)], &want[static_cast<std::size_t>(i)], sizeof(TopCell)), 0)
                << "row " << r << " cell " << i;
    }
}

TEST(IdVertex, DistanceWindowAndAngleTolerance) {
    struct Case {
        int dA, dB;
        int relA, relB;
        int expected;
    } cases[] = {
        {28, 30, 5, 5, 1}, {32, 30, 5, 5, 1}, {27, 30, 5, 5, 0}, {33, 30, 5, 5, 0},
        {1, 2, 5, 5, 1},   {4, 2, 5, 5, 1},   {5, 2, 5, 5, 0},
        {30, 30, 359, 5, 1},  // 5 and 359: difference 354 counts as close
        {30, 30, 15, 5, 0},   // exactly 10 apart: not close
        {30, 30, 5, 15, 0},
    };
    for (const Case& c : cases) {
        std::vector<TopCell> rowA = {cell(60, 200, 200), cell(c.dA, c.relA, c.relB)};
        if (c.dA > 60) std::swap(rowA[0], rowA[1]);
        const std::vector<uint8_t> idx = index_of(rowA);
        TopCell rowB[1] = {cell(c.dB, 5, 5)};
        EXPECT_EQ(EdgeCmprOf2Vertex_New_ID(rowA.data(), rowB, idx.data(), 2, 1), c.expected)
            << c.dA << " vs " << c.dB << " rel " << c.relA << "," << c.relB;
    }
    // One A edge may serve several B edges; each B edge counts once.
    std::vector<TopCell> rowA = {cell(30, 5, 5), cell(30, 6, 6)};
    const std::vector<uint8_t> idx = index_of(rowA);
    TopCell rowB[2] = {cell(30, 5, 5), cell(31, 5, 5)};
    EXPECT_EQ(EdgeCmprOf2Vertex_New_ID(rowA.data(), rowB, idx.data(), 2, 2), 2);
}

TEST(IdVertex, CompareAngleFolds) {
    EXPECT_EQ(CompareAngle_ID(350, 10, 20), 1);
    EXPECT_EQ(CompareAngle_ID(350, 10, 19), 0);
    EXPECT_EQ(CompareAngle_ID(0, 180, 180), 1);
}

// Base pairs of a template against a copy: every minutia pairs with itself.
TEST(IdBasePairs, CopyPairsEveryVertexWithItself) {
    const auto ms = testkit::t04_random_minutiae(20, 11, 200, 250, 12);
    std::vector<TzdRecord_ID> m;
    for (const auto& x : ms) m.push_back(mn(x.x, x.y, x.angle, x.type));
    TzdStruct_ID a = record(m), b = record(m);
    std::vector<TopCell> ga(38 * 38), gb(38 * 38);
    a.topGraph = ga.data();
    b.topGraph = gb.data();
    TgPairList pairs;
    const int n = ExtrTgGraph_New_ID(&a, &b, &pairs);
    ASSERT_EQ(n, pairs.count);
    ASSERT_GE(n, 10);
    bool usedB[38] = {};
    for (int k = 0; k < n; ++k) {
        EXPECT_FALSE(usedB[pairs.pairs[k].b]);
        usedB[pairs.pairs[k].b] = true;
        EXPECT_GE(pairs.pairs[k].edges, 2);
        if (k > 0) {
            EXPECT_LE(pairs.pairs[k].edges, pairs.pairs[k - 1].edges);
        }
    }
    int self = 0;
    for (int k = 0; k < n; ++k) self += pairs.pairs[k].a == pairs.pairs[k].b;
    EXPECT_GE(self, n - 2);
}

TEST(IdBasePairs, TranslatedCopyGivesTheSameGraph) {
    const auto ms = testkit::t04_random_minutiae(15, 21, 150, 200, 12);
    std::vector<TzdRecord_ID> m, moved;
    for (const auto& x : ms) {
        m.push_back(mn(x.x, x.y, x.angle, x.type));
        moved.push_back(mn(x.x + 37, x.y + 23, x.angle, x.type));
    }
    TzdStruct_ID a = record(m), b = record(moved);
    std::vector<TopCell> ga(38 * 38, cell(0, 0, 0)), gb(38 * 38, cell(0, 0, 0));
    BuildWholeTopGraph_ID(&a, ga.data(), 65);
    BuildWholeTopGraph_ID(&b, gb.data(), 65);
    EXPECT_EQ(0, std::memcmp(ga.data(), gb.data(), sizeof(TopCell) * ga.size()));
}

TEST(IdBasePairs, DegenerateInputs) {
    TzdStruct_ID a = record({mn(10, 10, 0)}), b = record({mn(10, 10, 0)});
    std::vector<TopCell> ga(38 * 38), gb(38 * 38);
    a.topGraph = ga.data();
    b.topGraph = gb.data();
    TgPairList pairs;
    EXPECT_EQ(ExtrTgGraph_New_ID(&a, &b, &pairs), 0);  // one minutia: no edges
    // A vertex with a single matching edge does not pair; two edges do.
    TzdStruct_ID a2 = record({mn(50, 50, 10), mn(80, 50, 20)});
    TzdStruct_ID b2 = record({mn(50, 50, 10), mn(80, 50, 20)});
    a2.topGraph = ga.data();
    b2.topGraph = gb.data();
    EXPECT_EQ(ExtrTgGraph_New_ID(&a2, &b2, &pairs), 0);
    TzdStruct_ID a3 = record({mn(50, 50, 10), mn(80, 50, 20), mn(60, 80, 200)});
    TzdStruct_ID b3 = record({mn(50, 50, 10), mn(80, 50, 20), mn(60, 80, 200)});
    a3.topGraph = ga.data();
    b3.topGraph = gb.data();
    EXPECT_EQ(ExtrTgGraph_New_ID(&a3, &b3, &pairs), 3);
}

// Two A minutiae whose best partner is the same B minutia: the list keeps
// one entry, at the first position, with the better of the two.
TEST(IdBasePairs, SharedPartnerKeepsTheBetterAtTheFirstPlace) {
    // A0 sees B0 with 3 edges... built from graphs where A1 is a richer copy
    // of B0's neighbourhood than A0 is.
    std::vector<TzdRecord_ID> bm = {mn(100, 100, 0), mn(130, 100, 40), mn(100, 130, 80), mn(70, 100, 120),
                                    mn(100, 70, 160)};
    std::vector<TzdRecord_ID> am = bm;
    // A gets a far copy of B0's centre (A5) that sees only 3 of the 4
    // neighbours (one neighbour A6 of it is far away) - placed before the
    // full copy so it is found first.
    std::vector<TzdRecord_ID> a = {mn(220, 220, 0), mn(250, 220, 40), mn(220, 250, 80), mn(190, 220, 120)};
    for (const auto& x : am) a.push_back(x);
    TzdStruct_ID A = record(a), B = record(bm);
    std::vector<TopCell> ga(38 * 38), gb(38 * 38);
    A.topGraph = ga.data();
    B.topGraph = gb.data();
    TgPairList pairs;
    ExtrTgGraph_New_ID(&A, &B, &pairs);
    int withB0 = 0, pos = -1;
    for (int k = 0; k < pairs.count; ++k)
        if (pairs.pairs[k].b == 0) ++withB0, pos = k;
    ASSERT_EQ(withB0, 1);
    EXPECT_EQ(pairs.pairs[pos].a, 4);  // the full copy (4 edges) replaced the partial one (3)
    EXPECT_EQ(pairs.pairs[pos].edges, 4);
}

}  // namespace
