// kv matcher entry and unpacking of ID-card templates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "match/kv_types.h"
#include "testkit_idcard.h"

namespace {

using testkit::IdCardSpec;
using testkit::IdMinutia;

// Holds a matcher state that is zeroed and then given defaults by kvDefaultHMEx, so any field the
// defaults leave alone reads as zero; set() exposes the first set, the only one the helpers below
// fill.
struct Unpacked {
    MatchingEx state;
    Unpacked() {
        std::memset(&state, 0, sizeof state);
        kvDefaultHMEx(&state);
    }
    const MinutiaSetEx& set() const { return state.first; }
};

// Builds the ID-card template for spec and unpacks it into the first set; a nonzero return from
// unpacking is recorded as a non-fatal failure and the test goes on to check the result.
Unpacked unpack(const IdCardSpec& spec) {
    Unpacked u;
    const std::vector<uint8_t> t = testkit::idcard_template(spec);
    EXPECT_EQ(kvUnpackMinutiaesEx_U(&u.state.first, t.data()), 0);
    return u;
}

TEST(KvUnpack, MinutiaeAreSortedByRowColumnDirection) {
    IdCardSpec spec;
    // Specs are written as (x, y, degrees); the expected order below ascends by y, then x, so the
    // minutia at y 5 comes first and the two at y 20 are ordered by x.
    spec.minutiae = {{40, 300, 10}, {30, 20, 0}, {50, 20, 180}, {30, 20 + 256, 300}, {200, 5, 359}};
    const Unpacked u = unpack(spec);
    ASSERT_EQ(u.set().count, 5);
    struct Want {
        int y, x, dir;
    };
    const Want want[] = {{5, 200, dir360to256[359]},
                         {20, 30, 128},  // degree 0 is 128
                         {20, 50, 0},    // degree 180 is 0
                         {276, 30, dir360to256[300]},  // y bit 8 and degree bit 8
                         {300, 40, dir360to256[10]}};
    for (int i = 0; i < 5; ++i) {
        const MinutiaEx& m = u.set().minutiae[i];
        EXPECT_EQ(m.y, want[i].y) << i;
        EXPECT_EQ(m.x, want[i].x) << i;
        EXPECT_EQ(m.direction, want[i].dir) << i;
        // Every unpacked minutia is expected to carry class 63, with its flags and spare bytes all
        // zero.
        EXPECT_EQ(m.cls, 63);
        EXPECT_EQ(m.flags[0] | m.flags[1] | m.flags[2] | m.spare[0] | m.spare[1], 0);
    }
}

TEST(KvUnpack, EdgeTable) {
    struct Case {
        const char* name;
        std::vector<IdMinutia> minutiae;
        int countByte;
        int wantCount;
    };
    // 120 random minutiae, more than the 112 that unpacking keeps.
    const std::vector<IdMinutia> many = testkit::idcard_random_minutiae(120, 7, 14);
    ASSERT_EQ(many.size(), 120u);
    // With countByte -1 the expected counts follow the listed minutiae alone. A minutia within
    // squared distance 2 of the word before it is dropped, one at squared distance 4 is kept; in
    // the chain the third point is 4 from the first but 1 from the second, so comparing with the
    // previous word drops both and leaves 1. A count byte of 120 yields 112.
    const Case cases[] = {
        {"empty", {}, 0, 0},
        {"count below the listed minutiae", {{10, 10, 0}, {50, 50, 0}, {90, 90, 0}}, 2, 2},
        {"squared distance 2 dropped", {{10, 10, 0}, {11, 11, 90}, {60, 60, 0}}, -1, 2},
        {"squared distance 1 dropped", {{10, 10, 0}, {10, 11, 90}, {60, 60, 0}}, -1, 2},
        {"same place dropped", {{10, 10, 0}, {10, 10, 90}, {60, 60, 0}}, -1, 2},
        {"squared distance 4 kept", {{10, 10, 0}, {10, 12, 90}, {60, 60, 0}}, -1, 3},
        {"a chain compares with the previous word", {{10, 10, 0}, {10, 11, 0}, {10, 12, 0}}, -1, 1},
        {"120 read as 112", many, 120, 112},
    };
    for (const Case& c : cases) {
        IdCardSpec spec;
        spec.minutiae = c.minutiae;
        spec.countByte = c.countByte;
        EXPECT_EQ(unpack(spec).set().count, c.wantCount) << c.name;
    }
    // The 112 kept are the first 112 listed.
    IdCardSpec spec;
    // Unpacking sorts by row and column, so the first 112 listed positions are sorted the same way
    // before the two lists are compared.
    spec.minutiae = many;
    const Unpacked u = unpack(spec);
    std::vector<std::pair<int, int>> want, got;
    for (int i = 0; i < 112; ++i) want.push_back({many[i].y, many[i].x});
    std::sort(want.begin(), want.end());
    for (int i = 0; i < u.set().count; ++i) got.push_back({u.set().minutiae[i].y, u.set().minutiae[i].x});
    EXPECT_EQ(got, want);
}

TEST(KvUnpack, QualityMapping) {
    // Pairs of (template quality, unpacked quality): 0 becomes 32 and 20 becomes 40, while 19, 60
    // and 255 are kept as they are.
    const int cases[][2] = {{0, 32}, {20, 40}, {19, 19}, {60, 60}, {255, 255}};
    for (const auto& c : cases) {
        IdCardSpec spec;
        spec.quality = c[0];
        spec.minutiae = {{10, 10, 0}};
        EXPECT_EQ(unpack(spec).set().quality, c[1]) << c[0];
    }
}

// Each singular slot is 3 bytes: x, the low 8 bits of y, and a byte whose bit 0 is y bit 8.
// Reading stops at the first slot that is all zero or all 0xFF, so slots after it are never
// counted; 0xFF 0xFF 0x00 and 0 1 0 are still points.
TEST(KvUnpack, SingularSlotsEndAtZeroOrEmptyMark) {
    struct Case {
        std::vector<uint8_t> slots;  // 9 bytes from byte 22
        int want;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {{0xFF, 0xFF, 0xFF, 10, 20, 0, 30, 40, 0}, 0},
        {{10, 20, 0, 0xFF, 0xFF, 0xFF, 30, 40, 0}, 1},
        {{10, 20, 0, 30, 40, 1, 0, 0, 0}, 2},
        {{10, 20, 0, 30, 40, 1, 50, 60, 0}, 3},
        {{0xFF, 0xFF, 0x00, 1, 1, 0, 0, 0, 0}, 2},  // x 255, y 255 is a point
        {{0, 1, 0, 0, 0, 0, 0, 0, 0}, 1},           // x 0, y 1 is a point
    };
    for (const Case& c : cases) {
        IdCardSpec spec;
        spec.minutiae = {{10, 10, 0}};
        std::vector<uint8_t> t = testkit::idcard_template(spec);
        // The slots are patched into an already built template, so the state is prepared by hand
        // here rather than through unpack().
        std::copy(c.slots.begin(), c.slots.end(), t.begin() + 22);
        MatchingEx st;
        std::memset(&st, 0, sizeof st);
        kvDefaultHMEx(&st);
        kvUnpackMinutiaesEx_U(&st.first, t.data());
        ASSERT_EQ(st.first.singularCount, c.want);
        for (int k = 0; k < c.want; ++k) {
            const SingularEx& s = st.first.singulars[k];
            EXPECT_EQ(s.x, c.slots[3 * k]);
            EXPECT_EQ(s.y, c.slots[3 * k + 1] | ((c.slots[3 * k + 2] & 1) << 8));
            EXPECT_EQ(s.type, 0);
            EXPECT_EQ(s.dir[0] | s.dir[1] | s.dir[2], 0);
        }
    }
}

// Expected weights work out as (32 * 58255 * 16) >> 17 = 227 for the 32-unit difference and (16 *
// 65537 * 16) >> 17 = 128 in the nearest case, where the +y neighbour is skipped and the one 8
// along +x beats the one 20 along +x. A lone minutia, a neighbour only across the flow or one 65
// pixels away leave the default 16; equal directions give 0.
TEST(KvUnpack, CurvatureWeightFromNearestNeighbourAlongTheFlow) {
    struct Case {
        const char* name;
        std::vector<IdMinutia> minutiae;
        int want0;  // weight of the first (y-sorted) minutia
    };
    // Degree 0 is direction 128, pointing along +x, so a neighbour at +x lies
    // along the flow; degree 45 differs by 32 units.
    const Case cases[] = {
        {"alone", {{100, 100, 0}}, 16},
        {"along the flow", {{100, 100, 0}, {110, 100, 45}}, (32 * ((1048576 / 18 + 1) * 16)) >> 17},
        {"same direction", {{100, 100, 0}, {110, 100, 0}}, 0},
        {"across the flow is skipped", {{100, 100, 0}, {100, 110, 45}}, 16},
        {"too far", {{100, 100, 0}, {100, 165, 45}}, 16},
        {"nearest along the flow wins", {{100, 100, 0}, {100, 104, 90}, {120, 100, 45}, {108, 100, 22}},
         (16 * ((1048576 / 16 + 1) * 16)) >> 17},
        {"weight capped at 255", {{100, 100, 0}, {102, 100, 90}}, 255},
    };
    for (const Case& c : cases) {
        IdCardSpec spec;
        spec.minutiae = c.minutiae;
        const Unpacked u = unpack(spec);
        ASSERT_GE(u.set().count, 1) << c.name;
        // Find the minutia at (100, 100).
        int got = -1;
        // Sorting may move the minutia, so it is found by position; got stays -1 if unpacking
        // dropped it.
        for (int i = 0; i < u.set().count; ++i)
            if (u.set().minutiae[i].x == 100 && u.set().minutiae[i].y == 100) got = u.set().minutiae[i].curvature;
        EXPECT_EQ(got, c.want0) << c.name;
    }
}

TEST(KvEntry, EmptyTemplateScoresZero) {
    IdCardSpec full;
    full.minutiae = testkit::idcard_random_minutiae(30, 3);
    IdCardSpec empty;
    const std::vector<uint8_t> a = testkit::idcard_template(full), e = testkit::idcard_template(empty);
    // The score starts at -1 so that reading 0 shows the call wrote it.
    float score = -1;
    EXPECT_EQ(kvP_FeatureMatch(a.data(), e.data(), &score), 1);
    EXPECT_EQ(score, 0.0f);
    score = -1;
    EXPECT_EQ(kvP_FeatureMatch(e.data(), a.data(), &score), 1);
    EXPECT_EQ(score, 0.0f);
    // A null first template gives the same result: return 1 and score 0.
    EXPECT_EQ(kvP_FeatureMatch(nullptr, a.data(), &score), 1);
    EXPECT_EQ(score, 0.0f);
}

TEST(KvEntry, SecondSetWithTwoKeptMinutiaeScoresZero) {
    IdCardSpec a;
    a.minutiae = testkit::idcard_random_minutiae(30, 5);
    IdCardSpec b;
    // The first two points are at squared distance 2, so unpacking keeps 2 of the 3.
    b.minutiae = {{50, 50, 10}, {51, 51, 20}, {120, 200, 30}};
    const std::vector<uint8_t> ta = testkit::idcard_template(a), tb = testkit::idcard_template(b);
    MatchingEx st;
    std::memset(&st, 0, sizeof st);
    kvDefaultHMEx(&st);
    kvUnpackMinutiaesEx_U(&st.first, ta.data());
    // A stale raw score is planted to show that the early exit clears it.
    st.rawScore = 12345;
    EXPECT_EQ(kvMatchPackedEx(&st, tb.data()), 0);
    EXPECT_EQ(st.second.count, 2);
    EXPECT_EQ(st.rawScore, 0);
    EXPECT_EQ(st.work, nullptr);  // the passes never ran
}

// kvExchangeMData_New swaps the two descriptors whole, pointers included: afterwards the first set
// points at store2 and the second at singular1, buffers the other set held before.
TEST(KvEntry, ExchangeSwapsDescriptorsWhole) {
    MatchingEx st;
    std::memset(&st, 0, sizeof st);
    kvDefaultHMEx(&st);
    st.first.count = 7;
    st.first.quality = 40;
    st.second.count = 9;
    st.second.singularCount = 2;
    EXPECT_EQ(kvExchangeMData_New(&st.first, &st.second), 1);
    EXPECT_EQ(st.first.count, 9);
    EXPECT_EQ(st.first.singularCount, 2);
    EXPECT_EQ(st.first.minutiae, st.store2);
    EXPECT_EQ(st.second.count, 7);
    EXPECT_EQ(st.second.quality, 40);
    EXPECT_EQ(st.second.singulars, st.singular1);
}

}  // namespace

namespace {

// What one comparison leaves in its state and in the work area.
struct Digest {
    // Flattened values of one comparison; equality compares them element by element.
    std::vector<int64_t> values;
    bool operator==(const Digest& o) const { return values == o.values; }
};

// Runs one full comparison on a fresh state and collects its return value, 16 state fields, every
// reference pair including the end record at refPairCount, the other pairs and 256 histogram
// entries, then frees the work area. It reads st.work after the match, so both templates need
// enough minutiae for the passes to run.
Digest compare_and_digest(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    MatchingEx st;
    std::memset(&st, 0, sizeof st);
    kvDefaultHMEx(&st);
    kvUnpackMinutiaesEx_U(&st.first, a.data());
    Digest d;
    d.values.push_back(kvMatchPackedEx(&st, b.data()));
    const int64_t fields[] = {st.rawScore,     st.bestRotation,   st.stashedCount,  st.refPairCount,
                              st.refCut,       st.otherKeyCount,  st.otherPairCount, st.pairLimit,
                              st.consumed1,    st.p2RefCount,     st.p2OtherCount,  st.p2Cut,
                              st.p2Limit,      st.box1.minX,      st.box1.lastY,    st.box2.maxX};
    d.values.insert(d.values.end(), std::begin(fields), std::end(fields));
    for (int k = 0; k <= st.refPairCount; ++k) {
        const PairEx& p = st.work->refPairs[k];
        d.values.insert(d.values.end(), {p.d2, p.length, p.angles, p.i, p.j, p.direction});
    }
    for (int k = 0; k < st.otherPairCount; ++k) {
        const PairEx& p = st.work->otherPairs[k];
        d.values.insert(d.values.end(), {p.d2, p.length, p.i, p.j});
    }
    for (int r = 0; r < 256; ++r) d.values.push_back(st.work->corr.hist[r]);
    kvDeleteMatchingEx(&st);
    return d;
}

// Comparing a with b, then c with d, then a with b again must give the same digest twice, while
// the unrelated pair must differ, showing the digest reflects the comparison; the same is then
// checked through kvP_FeatureMatch scores.
TEST(KvEntry, NoStateCarriesFromOneComparisonToTheNext) {
    const std::vector<IdMinutia> base = testkit::idcard_random_minutiae(30, 101);
    IdCardSpec a, b, c, d;
    a.minutiae = base;
    // b is a turned by 6 units and moved by (4, -3).
    b.minutiae = testkit::idcard_transform(base, 6, 4, -3);
    c.minutiae = testkit::idcard_random_minutiae(60, 102, 8);
    d.minutiae = testkit::idcard_random_minutiae(45, 103, 8);
    const auto ta = testkit::idcard_template(a), tb = testkit::idcard_template(b);
    const auto tc = testkit::idcard_template(c), td = testkit::idcard_template(d);
    const Digest first = compare_and_digest(ta, tb);
    const Digest other = compare_and_digest(tc, td);
    const Digest again = compare_and_digest(ta, tb);
    EXPECT_FALSE(first == other);
    EXPECT_TRUE(first == again);

    float s1 = -1, s2 = -1;
    kvP_FeatureMatch(ta.data(), tb.data(), &s1);
    kvP_FeatureMatch(tc.data(), td.data(), &s2);
    kvP_FeatureMatch(ta.data(), tb.data(), &s2);
    EXPECT_EQ(s1, s2);
    EXPECT_GE(s1, 0.0f);
    EXPECT_LE(s1, 1.0f);
}

}  // namespace
