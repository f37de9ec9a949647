// Alignment search stages: rotation, correspondence activity, shift peaks,
// translation score and the one-to-one pairing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "match/kv_types.h"

namespace {

MinutiaEx point(int y, int x, int dir = 0) {
    MinutiaEx m{};
    m.y = y;
    m.x = x;
    m.direction = static_cast<uint8_t>(dir);
    return m;
}

PairMatchEx correspondence(int oi, int oj, int ri, int rj, int refDir, int otherDir) {
    PairMatchEx c{};
    c.otherI = static_cast<uint8_t>(oi);
    c.otherJ = static_cast<uint8_t>(oj);
    c.refI = static_cast<uint8_t>(ri);
    c.refJ = static_cast<uint8_t>(rj);
    c.refDir = static_cast<uint8_t>(refDir);
    c.otherDir = static_cast<uint8_t>(otherDir);
    c.weight1 = c.weight2 = 20;
    return c;
}

}  // namespace

TEST(KvAlign, RotationAboutTheOriginAndItsCentreOffset) {
    const MinutiaEx in[2] = {point(0, 10, 5), point(100, 40, 250)};
    MinutiaEx out[2];
    int32_t centre[2] = {180, 180};
    kvComp0(out, in, 2, centre, 0);
    EXPECT_EQ(out[0].y, 0);
    EXPECT_EQ(out[0].x, 10);
    EXPECT_EQ(out[1].direction, 250);
    EXPECT_EQ(centre[0], 0);
    EXPECT_EQ(centre[1], 0);

    int32_t quarter[2] = {180, 180};
    kvComp0(out, in, 2, quarter, 64);
    EXPECT_EQ(out[0].y, -10);
    EXPECT_EQ(out[0].x, 0);
    EXPECT_EQ(out[1].direction, static_cast<uint8_t>(250 + 64));
    // Rotating about (180, 180) = rotating about the origin, then the offset.
    const MinutiaEx c[1] = {point(180, 180)};
    MinutiaEx rc[1];
    int32_t unused[2] = {180, 180};
    kvComp0(rc, c, 1, unused, 64);
    EXPECT_EQ(rc[0].y + quarter[0], 180);
    EXPECT_EQ(rc[0].x + quarter[1], 180);
}

TEST(KvAlign, CorrespondencesWithinNineUnitsOfTheRotationAreActive) {
    auto work = std::make_unique<KvWorkArea>();
    const MinutiaEx ref[2] = {point(50, 50), point(50, 120)};
    const MinutiaEx other[2] = {point(40, 45), point(40, 115)};  // moved by (10, 5)
    std::vector<PairMatchEx> list;
    for (int d : {9, -9, 10, -10, 0}) list.push_back(correspondence(0, 1, 0, 1, 100 + d, 100));
    list.push_back(PairMatchEx{});
    int32_t cand[8] = {0, 0};
    // Five correspondences of weight 64 + 64 voting for (10, 5): more than 128 each axis.
    const int n = kvFindShiftsEx(other, 2, ref, 2, nullptr, list.data(), 5, cand, 0, 13, work.get());
    EXPECT_EQ(list[0].active, 1);
    EXPECT_EQ(list[1].active, 1);
    EXPECT_EQ(list[2].active, 0);
    EXPECT_EQ(list[3].active, 0);
    EXPECT_EQ(list[4].active, 1);
    EXPECT_EQ(list[5].active, kKvMatchEnd);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(cand[0], 10);
    EXPECT_EQ(cand[1], 5);
}

TEST(KvAlign, ShiftPeakNeedsMoreThan128) {
    for (int mass : {128, 129}) {
        int32_t h[1024] = {0};
        h[500] = mass;
        int32_t peaks[4];
        EXPECT_EQ(kvComp2(h, peaks), mass > 128 ? 1 : 0) << mass;
        if (mass > 128) {
            EXPECT_EQ(peaks[0], 500);
        }
    }
    int32_t empty[1024] = {0};
    int32_t peaks[4];
    EXPECT_EQ(kvComp2(empty, peaks), 0);
    // A second peak counts only while the first holds less than half the votes.
    int32_t two[1024] = {0};
    two[400] = 1000;
    two[460] = 900;
    EXPECT_EQ(kvComp2(two, peaks), 1);
    two[520] = 800;
    ASSERT_EQ(kvComp2(two, peaks), 2);
    // Sums start at the first occupied bin, so the first centroid leans right.
    EXPECT_EQ(peaks[0], 403);
    EXPECT_EQ(peaks[1], 1000);
    EXPECT_EQ(peaks[2], 460);
    EXPECT_EQ(peaks[3], 900);
}

TEST(KvAlign, CentroidOfAnEmptyWindowIsNoShift) {
    int32_t s[41] = {0};
    EXPECT_EQ(kvWeightHistogram(s + 20, s, s + 40, 0), 0);
    s[21] = 30;  // mass one bin to the right
    EXPECT_EQ(kvWeightHistogram(s + 20, s, s + 40, 0), 1);
}

TEST(KvAlign, TranslationScoreNeedsBothEndsInPlace) {
    // Reference pair of length 70 and the same pair in the other set.
    const MinutiaEx ref[2] = {point(50, 50, 10), point(50, 120, 90)};
    MinutiaEx other[2] = {point(50, 50, 10), point(50, 120, 90)};
    PairEx rp[2] = {}, op[2] = {};
    rp[0].d2 = op[0].d2 = 4900;
    rp[0].length = op[0].length = 70;
    rp[0].angles = op[0].angles = 0x0F140F14u;
    PairMatchEx list[2] = {correspondence(0, 1, 0, 1, 128, 128), PairMatchEx{}};
    list[0].active = 1;
    list[1].active = kKvMatchEnd;
    const int aligned = kvTestMEx(ref, other, rp, op, list, 7);
    EXPECT_GT(aligned, 7 + 100);
    EXPECT_EQ(aligned, 7 + list[0].verified);
    other[1].x += 16;  // one end 16 pixels away
    EXPECT_EQ(kvTestMEx(ref, other, rp, op, list, 7), 7);
    EXPECT_EQ(list[0].verified, 0);
}

TEST(KvAlign, PairingKeepsOnlyCorrespondencesThatAgreeWithIt) {
    auto work = std::make_unique<KvWorkArea>();
    // Other minutia 1 is claimed by reference 1 (weight 90) and reference 2 (weight 40).
    PairMatchEx list[3] = {correspondence(0, 1, 0, 1, 0, 0), correspondence(0, 1, 0, 2, 0, 0), PairMatchEx{}};
    list[0].verified = 90;
    list[1].verified = 40;
    list[0].otherOffset = 0;
    list[1].otherOffset = 16;
    int32_t partial = -1, pairs = -1;
    const int total = kvNewPoints(&partial, &pairs, work.get(), 3, 2, 1, list, 2);
    EXPECT_EQ(total, 90);
    EXPECT_EQ(partial, 90);  // the second correspondence lies beyond the pair limit 1
    ASSERT_EQ(pairs, 2);
    EXPECT_EQ(work->loop.paired[0].other, 0);
    EXPECT_EQ(work->loop.paired[0].ref, 0);
    EXPECT_EQ(work->loop.paired[1].other, 1);
    EXPECT_EQ(work->loop.paired[1].ref, 1);
    EXPECT_EQ(work->loop.paired[1].weight, 90);
}
