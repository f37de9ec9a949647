// Vote-map kernels and the region step.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "match/kv_votemap.h"

namespace {

std::unique_ptr<KvVoteMaps> fresh_maps() {
    auto m = std::make_unique<KvVoteMaps>();
    for (auto& v : m->agree) v = kvmap::kBase;
    for (auto& v : m->coarse) v = kvmap::kBase;
    std::memset(m->disagree, 0, sizeof m->disagree);
    std::memset(m->label, 0, sizeof m->label);
    return m;
}

int32_t agree(const KvVoteMaps& m, int c, int r) { return m.agree[KvVoteMaps::at(c, r)] - kvmap::kBase; }

}  // namespace

TEST(KvVoteMap, AgreementKernelShape) {
    auto m = fresh_maps();
    kvAddTMap6(m->agree + KvVoteMaps::at(0, 0), 20 * 8 + 3, 30 * 8 + 7);  // cell (20, 30)
    EXPECT_EQ(agree(*m, 20, 30), 112);
    EXPECT_EQ(agree(*m, 21, 30), 96);
    EXPECT_EQ(agree(*m, 19, 30), 96);
    EXPECT_EQ(agree(*m, 20, 29), 96);
    EXPECT_EQ(agree(*m, 20, 31), 96);
    int cells = 0;
    for (int r = 20; r <= 40; ++r)
        for (int c = 10; c <= 30; ++c) cells += agree(*m, c, r) > 0;
    EXPECT_EQ(cells, 137);
    EXPECT_EQ(agree(*m, 25, 34), 10);  // dr^2 + dc^2 = 41, the rim of the disc
    EXPECT_EQ(agree(*m, 26, 34), 0);
    EXPECT_GT(kvmap::AgreeKernel(4, 5), 0);
    EXPECT_EQ(kvmap::AgreeKernel(5, 5), 0);
    EXPECT_EQ(kvmap::AgreeKernelS(0, 0), 84);
    EXPECT_EQ(kvmap::AgreeKernelS(0, 1), 72);
}

TEST(KvVoteMap, VotesAtThePlaneEdgeStayInsideTheMargins) {
    auto m = fresh_maps();
    kvAddTMap6(m->agree + KvVoteMaps::at(0, 0), 511, 511);
    kvAddTMap6(m->agree + KvVoteMaps::at(0, 0), 0, 0);
    kvSubTMap5H(m->coarse + KvVoteMaps::coarse_at(0, 0), 511, 0);
    EXPECT_EQ(agree(*m, 63 + 6, 63), kvmap::AgreeKernel(0, 6));
    EXPECT_EQ(agree(*m, -6, 0), kvmap::AgreeKernel(0, 6));
    EXPECT_EQ(m->coarse[KvVoteMaps::coarse_at(31, 0)], kvmap::kBase - 256);
    EXPECT_EQ(m->coarse[KvVoteMaps::coarse_at(36, -5)], kvmap::kBase);  // (5, 5) weighs 0
    EXPECT_EQ(m->coarse[KvVoteMaps::coarse_at(33, -3)], kvmap::kBase - 12);
}

TEST(KvVoteMap, HullOfFourCornersMarksTheDiamond) {
    auto m = fresh_maps();
    const int corners[4][2] = {{2, 8}, {5, 4}, {5, 12}, {8, 8}};  // (row, column)
    for (auto& rc : corners) m->agree[KvVoteMaps::at(rc[1], rc[0])] += 10;
    int col = 0, row = 0, w = 20, h = 20;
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
    EXPECT_EQ(kvFillMap(m.get(), 8, 2, col, row, w, h, 129), 1 + 3 + 5 + 9 + 5 + 3 + 1);
    EXPECT_EQ(m->label[KvVoteMaps::at(4, 5)], 129);
}

TEST(KvVoteMap, PositiveCellsInOneRowOrNoneGiveNoRegion) {
    auto m = fresh_maps();
    int col = 0, row = 0, w = 30, h = 30;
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
    ASSERT_EQ(kvRemoveGTEx(m.get(), &col, &row, &w, &h), 0);
    int marked = 0;
    for (auto v : m->label) marked += v == kvmap::kMark;
    EXPECT_EQ(marked, 2);
    EXPECT_EQ(kvFillMap(m.get(), 0, 0, col, row, w, h, 129), 1);
    EXPECT_EQ(m->label[KvVoteMaps::at(5, 2)], kvmap::kMark);
}
