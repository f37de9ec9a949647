// Vote-map kernels and the region step.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "match/kv_votemap.h"

namespace {

// Vote planes start at kBase and the disagreement and label planes at zero, so a cell nobody voted
// on reads 0 through agree().
std::unique_ptr<KvVoteMaps> fresh_maps() {
    auto m = std::make_unique<KvVoteMaps>();
    for (auto& v : m->agree) v = kvmap::kBase;
    for (auto& v : m->coarse) v = kvmap::kBase;
    std::memset(m->disagree, 0, sizeof m->disagree);
    std::memset(m->label, 0, sizeof m->label);
    return m;
}

// at() takes the column first and the row second.
int32_t agree(const KvVoteMaps& m, int c, int r) { return m.agree[KvVoteMaps::at(c, r)] - kvmap::kBase; }

}  // namespace

TEST(KvVoteMap, AgreementKernelShape) {
    auto m = fresh_maps();
    // Pixels map to cells of 8: 163 / 8 = 20 and 247 / 8 = 30.
    kvAddTMap6(m->agree + KvVoteMaps::at(0, 0), 20 * 8 + 3, 30 * 8 + 7);  // cell (20, 30)
    EXPECT_EQ(agree(*m, 20, 30), 112);
    EXPECT_EQ(agree(*m, 21, 30), 96);
    EXPECT_EQ(agree(*m, 19, 30), 96);
    EXPECT_EQ(agree(*m, 20, 29), 96);
    EXPECT_EQ(agree(*m, 20, 31), 96);
    int cells = 0;
    for (int r = 20; r <= 40; ++r)
        for (int c = 10; c <= 30; ++c) cells += agree(*m, c, r) > 0;
    // 137 cells of the 21 by 21 window around (20, 30) get a positive vote.
    EXPECT_EQ(cells, 137);
    // Offset (5, 4) with 25 + 16 = 41 still gets 10; offset (6, 4) with 52 gets nothing.
    EXPECT_EQ(agree(*m, 25, 34), 10);  // dr^2 + dc^2 = 41, the rim of the disc
    EXPECT_EQ(agree(*m, 26, 34), 0);
    EXPECT_GT(kvmap::AgreeKernel(4, 5), 0);
    EXPECT_EQ(kvmap::AgreeKernel(5, 5), 0);
    EXPECT_EQ(kvmap::AgreeKernelS(0, 0), 84);
    EXPECT_EQ(kvmap::AgreeKernelS(0, 1), 72);
}

TEST(KvVoteMap, VotesAtThePlaneEdgeStayInsideTheMargins) {
    auto m = fresh_maps();
    // Pixel 511 falls in cell 63, and the disc reaches 6 cells past the plane on each side, into
    // the margins.
    kvAddTMap6(m->agree + KvVoteMaps::at(0, 0), 511, 511);
    kvAddTMap6(m->agree + KvVoteMaps::at(0, 0), 0, 0);
    kvSubTMap5H(m->coarse + KvVoteMaps::coarse_at(0, 0), 511, 0);
    EXPECT_EQ(agree(*m, 63 + 6, 63), kvmap::AgreeKernel(0, 6));
    EXPECT_EQ(agree(*m, -6, 0), kvmap::AgreeKernel(0, 6));
    // Coarse cells are 16 pixels wide here: 511 / 16 = 31, and the centre loses 256.
    EXPECT_EQ(m->coarse[KvVoteMaps::coarse_at(31, 0)], kvmap::kBase - 256);
    EXPECT_EQ(m->coarse[KvVoteMaps::coarse_at(36, -5)], kvmap::kBase);  // (5, 5) weighs 0
    // Offset (3, 3) takes 12 off the base.
    EXPECT_EQ(m->coarse[KvVoteMaps::coarse_at(33, -3)], kvmap::kBase - 12);
}

TEST(KvVoteMap, HullOfFourCornersMarksTheDiamond) {
    auto m = fresh_maps();
    const int corners[4][2] = {{2, 8}, {5, 4}, {5, 12}, {8, 8}};  // (row, column)
    for (auto& rc : corners) m->agree[KvVoteMaps::at(rc[1], rc[0])] += 10;
    int col = 0, row = 0, w = 20, h = 20;
    // The hull box spans columns 4..12 (w 9) and rows 2..8 (h 7); the return value is the top
    // corner's column relative to the box start.
    EXPECT_EQ(kvRemoveGTEx(m.get(), &col, &row, &w, &h), 4);  // column 8 in a box starting at 4
    EXPECT_EQ(col, 4);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(w, 9);
    EXPECT_EQ(h, 7);
    const int span[7][2] = {{8, 8}, {7, 9}, {6, 10}, {4, 12}, {6, 10}, {7, 9}, {8, 8}};
    for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 20; ++c) {
            const bool want = r >= 2 && r <= 8 && c >= span[r - 2][0] && c <= span[r - 2][1];
            EXPECT_EQ(m->label[KvVoteMaps::at(c, r)] == kvmap::kMark, want) << r << "," << c;
        }
    // The fill starts at column 8, row 2, relabels the whole diamond with 129 and returns the cell
    // count, 27.
    EXPECT_EQ(kvFillMap(m.get(), 8, 2, col, row, w, h, 129), 1 + 3 + 5 + 9 + 5 + 3 + 1);
    EXPECT_EQ(m->label[KvVoteMaps::at(4, 5)], 129);
}

TEST(KvVoteMap, PositiveCellsInOneRowOrNoneGiveNoRegion) {
    auto m = fresh_maps();
    int col = 0, row = 0, w = 30, h = 30;
    // An empty map and a hull with no area both give -1.
    EXPECT_EQ(kvRemoveGTEx(m.get(), &col, &row, &w, &h), -1);
    m->agree[KvVoteMaps::at(3, 7)] += 1;
    m->agree[KvVoteMaps::at(9, 7)] += 1;
    EXPECT_EQ(kvRemoveGTEx(m.get(), &col, &row, &w, &h), -1);
}

TEST(KvVoteMap, ThinDiagonalHullSplitsIntoSeparateRuns) {
    auto m = fresh_maps();
    m->agree[KvVoteMaps::at(0, 0)] += 1;   // (row 0, column 0)
    m->agree[KvVoteMaps::at(5, 2)] += 1;   // (row 2, column 5): row 1 holds no lattice cell
    int col = 0, row = 0, w = 10, h = 10;
    // The hull between (0, 0) and (2, 5) is so thin that only its two corner cells are marked.
    ASSERT_EQ(kvRemoveGTEx(m.get(), &col, &row, &w, &h), 0);
    int marked = 0;
    for (auto v : m->label) marked += v == kvmap::kMark;
    EXPECT_EQ(marked, 2);
    // Filling from (0, 0) reaches only its own cell; the other marked cell stays unvisited.
    EXPECT_EQ(kvFillMap(m.get(), 0, 0, col, row, w, h, 129), 1);
    EXPECT_EQ(m->label[KvVoteMaps::at(5, 2)], kvmap::kMark);
}

// ---------------------------------------------------------------------------
// Evaluation of one verification's votes
// ---------------------------------------------------------------------------
#include "match/kv_verify.h"

namespace {

MinutiaEx entry(int x, int y, int weight, int link) {
    MinutiaEx m{};
    m.x = x;
    m.y = y;
    m.flags[kKvFlagWeight] = static_cast<uint8_t>(weight);
    m.flags[kKvFlagLink] = static_cast<uint8_t>(link);
    return m;
}

struct Votes {
    int32_t v0, v1, v2;
};

// v0 is the return value; v1 and v2 come back through the two pointers.
Votes evaluate(std::vector<MinutiaEx> other, std::vector<MinutiaEx> ref, KvRegion box) {
    auto maps = std::make_unique<KvVoteMaps>();
    std::memset(maps.get(), 0xA5, sizeof *maps);  // only what the step initialises may be read
    Votes v{};
    v.v0 = kvDeleteGTEx2(&v.v1, &v.v2, other.data(), static_cast<int>(other.size()), ref.data(),
                         static_cast<int>(ref.size()), nullptr, 0, &box, maps.get());
    return v;
}

}  // namespace

TEST(KvVoteMapEvaluation, KnownAnswers) {
    const KvRegion box{40, 40, 160, 160};
    struct Case {
        const char* what;
        std::vector<MinutiaEx> other, ref;
        Votes want;
    } cases[] = {
        {"one pair g = 10", {entry(100, 100, 10, 0)}, {entry(100, 100, 10, 0)}, {20, 137, 0}},
        {"one pair g = 5", {entry(100, 100, 5, 0)}, {entry(100, 100, 5, 0)}, {10, 137, 0}},
        {"weak pair g = 1 casts no vote", {entry(100, 100, 1, 0)}, {entry(100, 100, 1, 0)}, {0, 0, 0}},
        {"no pair", {entry(100, 100, 0, 0)}, {entry(60, 60, 0, 0)}, {0, 0, 0}},
        {"two far pairs join in one hull",
         {entry(60, 60, 10, 0), entry(140, 140, 20, 0)},
         {entry(60, 60, 10, 0), entry(140, 140, 20, 1)},
         {60, -1, 0}},
        {"an unpaired inside point far away dominates its own disc",
         {entry(60, 60, 10, 0), entry(150, 150, 0, 1)},
         {entry(60, 60, 10, 0)},
         {20, 137, 137}},
    };
    // For one pair v0 is twice its weight (10 gives 20, 5 gives 10), and 137 is the cell count of
    // one full disc.
    for (const Case& c : cases) {
        const Votes v = evaluate(c.other, c.ref, box);
        EXPECT_EQ(v.v0, c.want.v0) << c.what;
        // A negative wanted v1 marks a case whose hull count is checked separately below.
        if (c.want.v1 >= 0) {
            EXPECT_EQ(v.v1, c.want.v1) << c.what;
        }
        EXPECT_EQ(v.v2, c.want.v2) << c.what;
    }
}

TEST(KvVoteMapEvaluation, HullOfTwoPairsCountsMoreThanTheirDiscs) {
    const Votes v = evaluate({entry(60, 60, 10, 0), entry(140, 140, 20, 0)},
                             {entry(60, 60, 10, 0), entry(140, 140, 20, 1)}, {40, 40, 160, 160});
    // Two separate discs would cover 274 cells; the hull joining them covers more.
    EXPECT_GT(v.v1, 2 * 137);
}

TEST(KvVoteMapEvaluation, PointsOffThePlaneCastNoVote) {
    // x 512 lies one pixel past the last plane column, 511.
    const Votes v = evaluate({entry(512, 100, 10, 0)}, {entry(512, 100, 10, 0)}, {400, 40, 511, 160});
    EXPECT_EQ(v.v0, 0);
    EXPECT_EQ(v.v1, 0);
    // A pair whose midpoint reaches the corner still votes inside the margins.
    const Votes corner = evaluate({entry(511, 511, 10, 0)}, {entry(511, 511, 10, 0)}, {400, 400, 511, 511});
    EXPECT_EQ(corner.v0, 20);
}
