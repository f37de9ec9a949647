// kv matcher correspondences between pair lists and rotation candidates.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "match_kv_fixture.h"

namespace {

using testkit::IdCardSpec;
using testkit::IdMinutia;

struct Fixture : KvFixture {
    using KvFixture::KvFixture;
    // Pass 1 up to the correspondences; returns their number.
    int correspond() {
        const int h = kv_other_list_pass1(&st);
        return kvRemo6_New(&st, h, st.second.minutiae, &st.work->corr, 1);
    }
    std::vector<int> candidates() {
        int32_t rot[kKvMaxCandidates + 1];
        const int n = kvG_12ExNew(&st.work->corr, rot, &st);
        EXPECT_EQ(rot[n], -1);
        return std::vector<int>(rot, rot + n);
    }
};

TEST(KvCorrespondences, IdenticalSetsMatchEveryPairStraight) {
    const std::vector<IdMinutia> a = testkit::idcard_random_minutiae(25, 71);
    Fixture f(a, a);
    const int n = f.correspond();
    const KvCorrespondenceArea& c = f.st.work->corr;
    EXPECT_EQ(c.list[n].active, kKvMatchEnd);
    int selfVotes = 0;
    for (int r = 0; r < f.st.consumed1; ++r) {
        const PairEx& q = f.st.otherPairs[r];
        bool found = false;
        for (int k = 0; k < n && !found; ++k) {
            const PairMatchEx& m = c.list[k];
            found = m.otherOffset == 16 * r && m.otherI == q.i && m.otherJ == q.j && m.refI == q.i &&
                    m.refJ == q.j && m.weight1 == 20 && m.weight2 == 20 && m.otherDir == m.refDir;
        }
        ASSERT_TRUE(found) << "pair " << r;
        if (q.d2 >= 1225) ++selfVotes;
    }
    ASSERT_GT(selfVotes, 10);
    EXPECT_GE(c.hist[0], 26 * selfVotes);
    // Coincidental correspondences make the plateau of the windowed sums
    // uneven, so the centroid may land one unit off.
    const int first = f.candidates().front();
    EXPECT_LE(std::abs(static_cast<int8_t>(static_cast<uint8_t>(first))), 1) << first;
}

TEST(KvCandidates, CleanSelfVotesGiveRotationZero) {
    // Self-correspondences alone: every vote at rotation 0.
    MatchingEx st;
    std::memset(&st, 0, sizeof st);
    kvDefaultHMEx(&st);
    KvCorrespondenceArea area;
    std::memset(area.hist, 0, sizeof area.hist);
    area.hist[0] = 26 * 200;
    int32_t rot[kKvMaxCandidates + 1];
    ASSERT_GE(kvG_12ExNew(&area, rot, &st), 1);
    EXPECT_EQ(rot[0], 0);
}

TEST(KvCorrespondences, FullListStopsRecordingButNotVoting) {
    // A regular grid with one direction: thousands of equal pairs, all long
    // enough to vote, correspond.
    std::vector<IdMinutia> grid;
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 7; ++c) grid.push_back({10 + 36 * c, 10 + 36 * r, 90});
    Fixture f(grid, grid);
    const int n = f.correspond();
    const KvCorrespondenceArea& area = f.st.work->corr;
    ASSERT_EQ(n, kKvMaxMatches);
    EXPECT_EQ(area.list[n].active, kKvMatchEnd);
    int64_t recorded = 0, voted = 0;
    for (int k = 0; k < n; ++k) {
        const PairEx& q = f.st.otherPairs[area.list[k].otherOffset / 16];
        if (q.d2 >= 1225) recorded += area.list[k].weight1 + area.list[k].weight2 - 14;
    }
    for (int r = 0; r < 256; ++r) voted += area.hist[r];
    EXPECT_GT(voted, recorded);
}

// Hand-made lists: one other pair (dx, dy) of two minutiae, reference records
// with the same angles and the given squared lengths.
struct HandLists {
    MatchingEx st;
    MinutiaEx other[2] = {};
    PairEx refs[8];
    PairEx others[2];
    KvCorrespondenceArea area;
    HandLists(int dx, int dy, uint8_t dirI, uint8_t dirJ, const std::vector<int>& refD2,
              int refShiftI = 0) {
        std::memset(&st, 0, sizeof st);
        other[0].x = 50;
        other[0].y = 50;
        other[0].direction = dirI;
        other[1].x = 50 + dx;
        other[1].y = 50 + dy;
        other[1].direction = dirJ;
        uint32_t key;
        EXPECT_EQ(kvRemove2(&key, other, 2, kKvOtherCut), 1);
        kvGCC_2(others, &key, 0, 1);
        // The reference pairs are the other pair itself (as a reference record),
        // with the first relative angle moved by refShiftI and the given lengths.
        for (std::size_t k = 0; k < refD2.size(); ++k) {
            kvGCC_4(&refs[k], &key, 1);
            refs[k + 1].d2 = kKvEndMark;
            kvAlloc3(&refs[k], other);
            if (refs[k].d2 > 4095) kvG_11(&refs[k], 0xFFFFFFFFu, other);
            refs[k].angles = (refs[k].angles & ~0xFFu) | uint8_t(refs[k].angles + refShiftI);
            refs[k].d2 = refD2[k];
        }
        refs[refD2.size()].d2 = kKvEndMark;
        st.refPairs = refs;
        st.otherPairs = others;
        st.refCut = kKvRefCut;
    }
    int run() { return kvRemo6_New(&st, 1, other, &area, 1); }
};

TEST(KvCorrespondences, RelativeAngleWindow) {
    struct Case {
        int shift;   // reference first angle minus the other's
        int weight;  // 0: no correspondence
    };
    const Case cases[] = {{0, 20}, {12, 8}, {-12, 8}, {13, 0}, {-13, 0}, {5, 15}};
    for (const Case& c : cases) {
        HandLists h(0, 50, 128, 128, {2500}, c.shift);
        const int n = h.run();
        ASSERT_EQ(n, c.weight ? 1 : 0) << c.shift;
        if (n) {
            EXPECT_EQ(h.area.list[0].weight1, c.weight) << c.shift;
            EXPECT_EQ(h.area.list[0].weight2, 20);
            // A pair of length 50 votes w1 + w2 - 14 at rotation 0.
            EXPECT_EQ(h.area.hist[0], c.weight + 20 - 14);
        }
    }
}

TEST(KvCorrespondences, LengthWindowAndShortPairsDoNotVote) {
    // Other pair of squared length 100 (length 10): window 100 - 75 .. 100 + 163.
    HandLists h(6, 8, 100, 20, {24, 25, 100, 263, 264});
    const int n = h.run();
    ASSERT_EQ(n, 3);
    EXPECT_EQ(h.area.list[0].refOffset, 16);
    EXPECT_EQ(h.area.list[1].refOffset, 32);
    EXPECT_EQ(h.area.list[2].refOffset, 48);
    for (int r = 0; r < 256; ++r) ASSERT_EQ(h.area.hist[r], 0) << r;
    EXPECT_EQ(h.st.consumed1, 1);
}

TEST(KvCorrespondences, ReversedMatchSwapsTheOtherEnds) {
    // The other pair's minutiae carry each other's relative angles: it matches
    // the reference pair taken from its other end.
    HandLists h(0, 50, 128, 128, {2500});
    h.run();  // completes the other record's angle word
    // Reference angles: the other's second and first, each already + 12.
    const uint32_t ow = h.others[0].angles;
    const uint8_t a = uint8_t(ow), b = uint8_t(ow >> 16);
    h.refs[0].angles = b | 0x0F00u | (uint32_t(a) << 16) | 0x0F000000u;
    h.refs[0].direction = static_cast<uint8_t>(h.others[0].direction + 128 + 3);
    const int n = h.run();
    ASSERT_EQ(n, 1);
    const PairMatchEx& m = h.area.list[0];
    EXPECT_EQ(m.otherI, 1);
    EXPECT_EQ(m.otherJ, 0);
    EXPECT_EQ(m.otherDir, uint8_t(h.others[0].direction + 128));
    EXPECT_EQ(h.area.hist[3], 26);
}

TEST(KvCandidates, RotatedSetGivesItsRotationFirst) {
    const std::vector<IdMinutia> a = testkit::idcard_random_minutiae(35, 81);
    const int rotations[] = {0, 3, -7, 12, 25, -25, 120, 128};
    for (int r : rotations) {
        Fixture f(a, testkit::idcard_transform(a, r, 0, 0));
        f.correspond();
        const std::vector<int> c = f.candidates();
        ASSERT_FALSE(c.empty()) << r;
        // The other set turned by r is brought back by -r.
        const int want = (-r) & 255;
        EXPECT_LE(std::abs(static_cast<int8_t>(static_cast<uint8_t>(c[0] - want))), 1)
            << "rotation " << r << " first candidate " << c[0];
        EXPECT_LE(c.size(), 8u);
    }
}

// Rotation histogram shaped so that the windowed sums are spikes of the given
// heights at the given rotations: W[c] = v needs H[c + 5] = v, H[c + 6] = -v.
struct Spikes {
    MatchingEx st;
    KvCorrespondenceArea area;
    explicit Spikes(std::initializer_list<std::pair<int, int>> spikes) {
        std::memset(&st, 0, sizeof st);
        kvDefaultHMEx(&st);
        std::memset(area.hist, 0, sizeof area.hist);
        for (auto [rot, v] : spikes) {
            area.hist[(rot + 5) & 255] += v;
            area.hist[(rot + 6) & 255] -= v;
        }
    }
    std::vector<int> run() {
        int32_t rot[kKvMaxCandidates + 1];
        const int n = kvG_12ExNew(&area, rot, &st);
        EXPECT_EQ(rot[n], -1);
        return std::vector<int>(rot, rot + n);
    }
};

TEST(KvCandidates, PeaksAndMidpoints) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> spikes;
        std::vector<int> want;
    };
    const Case cases[] = {
        {"single peak", {{20, 1000}}, {20}},
        {"10 apart, second half as high: midpoint", {{20, 1000}, {30, 500}}, {20, 30, 25}},
        {"10 apart, second too low", {{20, 1000}, {30, 499}}, {20, 30}},
        {"5 apart: no midpoint", {{20, 1000}, {25, 500}}, {20, 25}},
        {"6 apart: midpoint", {{20, 1000}, {14, 500}}, {20, 14, 17}},
        {"a neighbour above half the peak pulls the centroid", {{20, 1000}, {25, 600}}, {21}},
        {"15 apart: no midpoint", {{20, 1000}, {5, 600}}, {20, 5}},
        {"third peak 12 apart, second 10 apart", {{10, 1000}, {0, 900}, {22, 800}}, {10, 0, 22, 16, 5}},
        {"third peak 8 apart: no midpoint", {{10, 1000}, {130, 800}, {18, 500}}, {10, 130, 18}},
        {"below the stop level", {{20, 1000}, {100, 900}, {0, 120}}, {20}},
        {"implausible peak below 2100 yields", {{64, 2000}, {10, 500}}, {10}},
        {"implausible peak above 2100 stays", {{64, 2200}, {10, 500}}, {64, 10}},
        {"a very high peak ends the search", {{20, 6401}, {40, 6000}}, {20}},
        {"across zero", {{250, 1000}, {4, 600}}, {250, 4, 255}},
        {"weak histogram: none", {{20, 15}}, {}},
        {"weak but above 15", {{20, 16}}, {20}},
    };
    for (const Case& c : cases) {
        Spikes s({});
        for (auto [rot, v] : c.spikes) {
            s.area.hist[(rot + 5) & 255] += v;
            s.area.hist[(rot + 6) & 255] -= v;
        }
        EXPECT_EQ(s.run(), c.want) << c.name;
    }
}

}  // namespace
