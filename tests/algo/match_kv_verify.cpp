// The verification of one aligned candidate.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "match/kv_types.h"
#include "testkit_idcard.h"

namespace {

// A work area of the test's own for the stage under test.
KvWorkArea* test_work_area() {
    // Built on the heap on the first call and returned again on every later call, so all
    // verifications in this file share one area.
    static const std::unique_ptr<KvWorkArea> area = std::make_unique<KvWorkArea>();
    return area.get();
}

struct Sets {
    std::vector<MinutiaEx> ref, other;
};

// Class 63 and curvature 16 are the same for every point made here; the neighbour-penalty and
// compact-list tests overwrite the curvature afterwards.
MinutiaEx minutia(int x, int y, int dir) {
    MinutiaEx m{};
    m.x = x;
    m.y = y;
    m.direction = static_cast<uint8_t>(dir);
    m.cls = 63;
    m.curvature = 16;
    return m;
}

// Sorting by y alone keeps points with equal y in their insertion order; verify() reads the box's
// first and last y from the two ends of the sorted reference list.
std::vector<MinutiaEx> y_sorted(std::vector<MinutiaEx> v) {
    std::stable_sort(v.begin(), v.end(), [](const MinutiaEx& a, const MinutiaEx& b) { return a.y < b.y; });
    return v;
}

// A reference set and the same set as the other side, plus `unpaired`
// points of the other side placed between them.
Sets aligned_sets(int unpaired, int move_x = 0) {
    Sets s;
    // Degrees are mapped to the 256-step byte scale, so 90 degrees gives 64 and 359 gives 255.
    for (const auto& m : testkit::idcard_random_minutiae(25, 31, 14))
        s.ref.push_back(minutia(m.x, m.y, m.degrees * 256 / 360));
    s.ref = y_sorted(s.ref);
    s.other = s.ref;
    for (auto& m : s.other) m.x += move_x;
    // Each unpaired point lies at the midpoint of reference points 2i and 2i+1, so this needs at
    // least 2 * unpaired reference points; its direction is 100 steps off, with the byte cast
    // wrapping past 255.
    for (int i = 0; i < unpaired; ++i) {
        const MinutiaEx& a = s.ref[2 * i];
        const MinutiaEx& b = s.ref[2 * i + 1];
        s.other.push_back(minutia((a.x + b.x) / 2 + move_x, (a.y + b.y) / 2, a.direction + 100));
    }
    s.other = y_sorted(s.other);
    return s;
}

// u is the search score handed on, and rotation and correction go straight to kvFindNext4Ex_New;
// no singular points are passed, and the reference box is the y range and x extent of the
// reference set.
int verify(Sets s, int quality1, int quality2, int u, int rotation, int correction) {
    auto st = std::make_unique<MatchingEx>();
    st->first.quality = static_cast<uint8_t>(quality1);
    st->second.quality = static_cast<uint8_t>(quality2);
    st->distWeights = cOffset2DPoints12;
    st->distWeightsLength = 128;
    st->pairWindow = 12;
    KvBox& b = st->box1;
    b.firstY = s.ref.front().y;
    b.lastY = s.ref.back().y;
    b.minX = 10000;
    b.maxX = 0;
    for (const auto& m : s.ref) b.minX = std::min(b.minX, m.x), b.maxX = std::max(b.maxX, m.x);
    return kvFindNext4Ex_New(s.other.data(), static_cast<int>(s.other.size()), s.ref.data(),
                             static_cast<int>(s.ref.size()), nullptr, 0, st.get(), nullptr, test_work_area(), u,
                             rotation, correction, 0, 1);
}

}  // namespace

TEST(KvVerify, DisjointSetsKeepOnlyTheSearchScore) {
    const Sets far = aligned_sets(0, 400);  // the other set lies beyond the reference box
    // With no other point inside the box only the search score remains, as kvGT gives it; rotation
    // 4 with correction 6 gives the same as rotation 10, and rotation 200 gives 0.
    EXPECT_EQ(verify(far, 60, 60, 3000, 10, 0), kvGT(3000, 10));
    EXPECT_EQ(verify(far, 60, 60, 3000, 4, 6), kvGT(3000, 10));
    EXPECT_EQ(verify(far, 60, 60, 3000, 200, 0), 0);
}

TEST(KvVerify, AgreementRaisesTheSearchScore) {
    const int paired = verify(aligned_sets(0), 60, 60, 1000, 0, 0);
    // (3 * 64 * 1000) >> 8 = 750, so the paired result must exceed three quarters of u.
    EXPECT_GT(paired, (3 * 64 * 1000) >> 8);
    // Results above 5760 keep their value at any rotation.
    ASSERT_GT(paired, 5760);
    EXPECT_EQ(verify(aligned_sets(0), 60, 60, 1000, 60, 0), paired);
}

TEST(KvVerify, UnpairedMinutiaeCostOnlyAboveCombinedQuality80) {
    const Sets s = aligned_sets(8);
    const int low = verify(s, 40, 40, 1000, 0, 0);
    // Q is the sum of both qualities: at 64 and at 80 the eight unpaired points cost the same,
    // nothing more than without quality.
    EXPECT_EQ(verify(s, 32, 32, 1000, 0, 0), low);   // Q = 64
    EXPECT_GT(low, verify(s, 60, 60, 1000, 0, 0));   // Q = 120
    EXPECT_GT(verify(s, 60, 60, 1000, 0, 0), verify(s, 100, 100, 1000, 0, 0));
    // The unpaired points lower the result at high quality.
    EXPECT_GT(verify(aligned_sets(0), 100, 100, 1000, 0, 0), verify(s, 100, 100, 1000, 0, 0));
}

#include "match/kv_verify.h"

TEST(KvVerify, NeighbourPenaltyGrowsWithDisagreementAndShrinksWithCurvature) {
    // The list ends at the entry whose first field is kKvNearEnd; direction 64 is a quarter turn
    // from the probe points' direction 0.
    const KvNear list[] = {{100, 110, 64, 63}, {kKvNearEnd, 0, 0, 0}};  // (y, x): 10 pixels right
    struct Case {
        int direction, curvature, mark, penalty;
    } cases[] = {
        {0, 16, 0, 2432},  // a quarter turn off a near neighbour, tight tolerance
        {0, 255, 0, 484},  // strong curvature widens the tolerance
        {62, 16, 0, 0},    // agrees with the neighbour
        {0, 16, 1, 0},     // paired (or outside): not looked at
    };
    for (const Case& c : cases) {
        MinutiaEx q = minutia(100, 100, c.direction);
        q.curvature = static_cast<uint8_t>(c.curvature);
        q.flags[kKvFlagWeight] = static_cast<uint8_t>(c.mark);
        // The range [q, q + 1) holds this one minutia only.
        EXPECT_EQ(kvSearchNearsEx(&q, &q + 1, list), c.penalty) << c.direction << " " << c.curvature;
    }
}

TEST(KvVerify, CompactListsCarryTheCurvatureAndTheBoxes) {
    Sets s = aligned_sets(0);
    for (size_t i = 0; i < s.other.size(); ++i) s.other[i].curvature = static_cast<uint8_t>(20 + i);
    s.other.push_back(minutia(250, 500, 0));  // far below the reference box
    auto st = std::make_unique<MatchingEx>();
    // The initialiser fills minX with 10000 and maxX with 0, so the loop below can narrow them to
    // the reference extent.
    st->box1 = {10000, 0, s.ref.front().y, s.ref.back().y};
    for (const auto& m : s.ref) st->box1.minX = std::min(st->box1.minX, m.x), st->box1.maxX = std::max(st->box1.maxX, m.x);
    MinutiaEx oc[kKvMaxMinutiae], rc[kKvMaxMinutiae];
    int m = 0;
    KvRegion overlap;
    const int n = kvRM_New(oc, &m, rc, s.other.data(), static_cast<int>(s.other.size()), s.ref.data(),
                           static_cast<int>(s.ref.size()), st.get(), &overlap, 12, 1);
    EXPECT_EQ(n, static_cast<int>(s.ref.size()));
    ASSERT_EQ(m, static_cast<int>(s.other.size()));
    // k + 1 < m leaves out the far point, which was pushed last and so stays last in the compact
    // list.
    for (int k = 0; k + 1 < m; ++k) {
        EXPECT_EQ(oc[k].curvature, s.other[k].curvature);
        EXPECT_EQ(oc[k].flags[kKvFlagLink], 1);  // inside the widened reference box
    }
    EXPECT_EQ(oc[m - 1].flags[kKvFlagLink], 0);
    // The overlap region takes its lower y and left x from the reference box.
    EXPECT_EQ(overlap.y1, s.ref.back().y);
    EXPECT_EQ(overlap.x0, st->box1.minX);
}

TEST(KvVerify, MatchedSingularPointsAddEvidence) {
    const Sets s = aligned_sets(0);
    auto run = [&](bool with) {
        auto st = std::make_unique<MatchingEx>();
        SingularEx ref_core{}, other_core{};
        ref_core.x = other_core.x = 120;
        ref_core.y = other_core.y = 170;
        ref_core.type = other_core.type = 1;
        // MatchingEx only points at ref_core, which lives until the lambda returns, after the
        // call.
        st->first.singulars = &ref_core;
        st->first.singularCount = with ? 1 : 0;
        st->distWeights = cOffset2DPoints12;
        st->distWeightsLength = 128;
        st->pairWindow = 12;
        st->box1 = {10000, 0, s.ref.front().y, s.ref.back().y};
        for (const auto& m : s.ref) st->box1.minX = std::min(st->box1.minX, m.x), st->box1.maxX = std::max(st->box1.maxX, m.x);
        // Each run gets its own copy of the lists, so anything the call writes into them cannot
        // carry into the other run.
        Sets c = s;
        return kvFindNext4Ex_New(c.other.data(), static_cast<int>(c.other.size()), c.ref.data(),
                                 static_cast<int>(c.ref.size()), &other_core, with ? 1 : 0, st.get(), nullptr,
                                 test_work_area(), 500, 0, 0, 0, 1);
    };
    // Both cores share position (120, 170) and type 1, so with them passed they form one matched
    // pair.
    EXPECT_GT(run(true), run(false));
}
