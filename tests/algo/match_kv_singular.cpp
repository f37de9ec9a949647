// kv matcher singular points: pairing, score, rotated copies and the rotation
// they propose for a weak histogram.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "match/kv_types.h"

namespace {

SingularEx point(int x, int y, int type = 0, int dir = 0) {
    SingularEx s{};
    s.x = x;
    s.y = y;
    s.type = static_cast<uint8_t>(type);
    s.dir[0] = static_cast<uint8_t>(dir);
    return s;
}

TEST(KvSingular, ScoreOfOnePair) {
    struct Case {
        const char* name;
        SingularEx ref, other;
        int start, want;
    };
    const Case cases[] = {
        {"same place", point(50, 50), point(50, 50), 0, 24 * 21},
        {"5 apart", point(50, 50), point(53, 54), 0, 357},  // L 5, L' 7: 17 * 21
        {"15 apart", point(50, 50), point(50, 65), 0, 42},  // L' 22: 2 * 21
        {"16 apart: base only", point(50, 50), point(50, 66), 0, 32},
        {"24 apart: beyond 530", point(50, 50), point(50, 74), 0, 32},
        {"type 1, same direction", point(50, 50, 1, 10), point(53, 54, 1, 10), 0, 19 * 21},
        {"type 1, 20 apart: 19 stays below the base", point(50, 50, 1, 10), point(53, 54, 1, 246), 0, 32},
        {"type 1, 10 apart", point(50, 50, 1, 10), point(53, 54, 1, 0), 0, 19 * 11},
        {"type 1, 21 apart in direction", point(50, 50, 1, 10), point(53, 54, 1, 245), 0, 32},
        {"start counts", point(50, 50), point(53, 54), 100, 457},
    };
    for (const Case& c : cases) {
        KvSingularSlots slots{};
        slots.slot[c.ref.type == 1 ? 0 : 1] = KvSingularPair{&c.ref, &c.other};
        EXPECT_EQ(kvSingualarsPoints(&slots, c.start), c.want) << c.name;
    }
    const KvSingularSlots empty{};
    EXPECT_EQ(kvSingualarsPoints(&empty, 0), 0);
    EXPECT_EQ(kvSingualarsPoints(&empty, 7), 7);
}

TEST(KvSingular, PairingFillsTheSlots) {
    const SingularEx ref[3] = {point(10, 10, 1, 0), point(20, 20, 0), point(30, 30, 0)};
    const SingularEx other[4] = {point(11, 11, 1, 14), point(12, 12, 1, 250), point(21, 21, 0),
                                 point(31, 31, 5)};
    KvSingularSlots s;
    EXPECT_EQ(kvCompareSingualarsEx(&s, other, 4, ref, 3), 0);
    // Slot 0: the type-1 pair with the smallest direction difference (6 < 14).
    EXPECT_EQ(s.slot[0].ref, &ref[0]);
    EXPECT_EQ(s.slot[0].other, &other[1]);
    // Slots 1 and 2: pairs of equal other type in scan order; type 5 pairs with nothing.
    EXPECT_EQ(s.slot[1].ref, &ref[1]);
    EXPECT_EQ(s.slot[1].other, &other[2]);
    EXPECT_EQ(s.slot[2].ref, &ref[2]);
    EXPECT_EQ(s.slot[2].other, &other[2]);

    // A type-1 difference of 15 or more is no pair; no reference point: nothing.
    const SingularEx far[1] = {point(11, 11, 1, 15)};
    kvCompareSingualarsEx(&s, far, 1, ref, 3);
    EXPECT_EQ(s.slot[0].ref, nullptr);
    kvCompareSingualarsEx(&s, other, 4, ref, 0);
    EXPECT_EQ(s.slot[1].ref, nullptr);
}

TEST(KvSingular, RotatedCopies) {
    struct Case {
        int rotation;
        int y, x;
        int wantY, wantX;
    };
    const Case cases[] = {
        {0, 3, 7, 3, 7},
        {64, 0, 10, -9, 0},   // floor(-10) + 1 for a negative row
        {64, 10, 0, 0, 10},
        {32, 0, 10, -7, 7},   // -7.07 -> -7 ; 7.07 -> 7
        {128, 5, 9, -4, -9},  // floor(-5) + 1 ; -9 truncated
    };
    for (const Case& c : cases) {
        SingularEx in = point(c.x, c.y, 0xFF, 200);
        in.dir[1] = 10;
        in.dir[2] = 100;
        SingularEx out;
        kvComp1Ex(&out, &in, 1, c.rotation);
        EXPECT_EQ(out.y, c.wantY) << c.rotation << " " << c.y << "," << c.x;
        EXPECT_EQ(out.x, c.wantX) << c.rotation << " " << c.y << "," << c.x;
        EXPECT_EQ(out.dir[0], uint8_t(200 + c.rotation));
        EXPECT_EQ(out.dir[1], uint8_t(10 + c.rotation));
        EXPECT_EQ(out.dir[2], uint8_t(100 + c.rotation));
        EXPECT_EQ(out.type, 0xFF);
    }
}

struct TwoSets {
    MatchingEx st;
    TwoSets(std::vector<SingularEx> ref, std::vector<SingularEx> other) {
        std::memset(&st, 0, sizeof st);
        kvDefaultHMEx(&st);
        for (std::size_t k = 0; k < ref.size(); ++k) st.first.singulars[k] = ref[k];
        for (std::size_t k = 0; k < other.size(); ++k) st.second.singulars[k] = other[k];
        st.first.singularCount = static_cast<int>(ref.size());
        st.second.singularCount = static_cast<int>(other.size());
    }
};

TEST(KvSingular, ProposedRotation) {
    int32_t w[256];
    int32_t value = -1;
    // No singular point on one side: rotation 0, value untouched at 0.
    {
        TwoSets t({point(10, 10, 1, 0)}, {});
        std::memset(w, 0, sizeof w);
        value = 0;
        EXPECT_EQ(kvAlloc2New(w, &t.st, &value), 0);
        EXPECT_EQ(value, 0);
    }
    // Type-1 points 20 apart in direction: the band 20 +- 16 is raised by 22
    // and the largest bin is returned.
    {
        TwoSets t({point(10, 10, 1, 30)}, {point(12, 12, 1, 10)});
        std::memset(w, 0, sizeof w);
        w[25] = 5;
        w[100] = 20;
        EXPECT_EQ(kvAlloc2New(w, &t.st, &value), 25);
        EXPECT_EQ(value, 27);
        for (int k = 4; k <= 36; ++k) EXPECT_EQ(w[k], k == 25 ? 27 : 22) << k;
        EXPECT_EQ(w[3], 0);
        EXPECT_EQ(w[37], 0);
    }
    // Directions 32 apart or only position-only points: no rotation.
    for (auto sets : {std::make_pair(point(10, 10, 1, 42), point(12, 12, 1, 10)),
                      std::make_pair(point(10, 10, 0, 0), point(12, 12, 0, 0))}) {
        TwoSets t({sets.first}, {sets.second});
        std::memset(w, 0, sizeof w);
        EXPECT_EQ(kvAlloc2New(w, &t.st, &value), -1);
        for (int k = 0; k < 256; ++k) ASSERT_EQ(w[k], 0);
    }
    // Lines of two points per set are compared but never accepted.
    {
        TwoSets t({point(10, 10, 1, 0), point(60, 10, 1, 0)}, {point(12, 12, 1, 250), point(62, 12, 1, 250)});
        std::memset(w, 0, sizeof w);
        const int r = kvAlloc2New(w, &t.st, &value);
        EXPECT_EQ(w[r], value);
        EXPECT_EQ(w[6], 22);  // the band around 6 from the single-point rule
        EXPECT_EQ(w[22], 22);
        EXPECT_EQ(w[23], 0);
    }
}

TEST(KvSingular, LineComparisonLeavesTheBestAlone) {
    const SingularEx a1 = point(0, 0), a2 = point(30, 40), b1 = point(5, 5), b2 = point(5, 47);
    int best = 32, rotation = 99;
    EXPECT_EQ(kvSingualarLine(&a1, &a2, &b1, &b2, &best, &rotation), 8);  // 50 vs 42
    EXPECT_EQ(best, 32);
    EXPECT_EQ(rotation, 99);
}

TEST(KvSingular, WeakHistogramUsesTheSingularPoints) {
    TwoSets t({point(10, 10, 1, 30)}, {point(12, 12, 1, 10)});
    KvCorrespondenceArea area;
    std::memset(area.hist, 0, sizeof area.hist);
    area.hist[100] = 10;  // weak and implausible
    int32_t rot[kKvMaxCandidates + 1];
    const int n = kvG_12ExNew(&area, rot, &t.st);
    ASSERT_GE(n, 1);
    EXPECT_LE(std::abs(static_cast<int8_t>(static_cast<uint8_t>(rot[0] - 20))), 16) << rot[0];

    // Without singular points the same histogram gives no candidate.
    TwoSets none({}, {});
    std::memset(area.hist, 0, sizeof area.hist);
    area.hist[100] = 10;
    EXPECT_EQ(kvG_12ExNew(&area, rot, &none.st), 0);
    EXPECT_EQ(rot[0], -1);
}

}  // namespace
