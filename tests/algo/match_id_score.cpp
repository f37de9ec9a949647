// Detailed ID match: alignment, pair weights, the score word and Match_ID.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fpalgo_engine.h"
#include "testkit_t04.h"

namespace {

using testkit::T04Spec;

TzdStruct_ID record(int width = 200, int height = 250) {
    TzdStruct_ID t;
    std::memset(&t, 0, sizeof t);
    t.capacity = 38;
    t.width = static_cast<int16_t>(width);
    t.height = static_cast<int16_t>(height);
    return t;
}

void add(TzdStruct_ID& t, int x, int y, int angle) {
    t.minutiae[t.count++] = TzdRecord_ID{static_cast<int16_t>(angle), static_cast<int16_t>(x),
                                         static_cast<int16_t>(y), 1, 0, 0};
}

int match(std::vector<uint8_t>& a, std::vector<uint8_t>& b, std::vector<uint8_t>& scratch) {
    BufferRef ra{a.data(), 1024}, rb{b.data(), 1024}, rs{scratch.data(), 102400};
    return Match_ID(&ra, &rb, &rs);
}

TEST(IdScore, PairWeightsAndScoreWord) {
    // One base pair with 20 edges over an overlap of 1: the score equals the
    // pair's weight (S / 20 with S = weight * 20).
    struct Case {
        int dx, dtheta;
        int score;
    } cases[] = {
        {4, 2, 54},   // 88 - 7*4 - 3*2
        {3, 7, 88},   // full weight
        {6, 12, 10},  // the last accepted pair
        {7, 0, 0},    // too far
        {0, 13, 0},   // turned too much
    };
    for (const Case& c : cases) {
        TzdStruct_ID a = record(), b = record();
        add(a, 50, 50, 100);
        add(b, 50 + c.dx, 50, 100 + c.dtheta);
        uint8_t yIndex[1000];
        BuildYIndexTab_ID(yIndex, a.height + 1, a.minutiae, a.count);
        a.yIndex = yIndex;
        TgPairList pairs{};
        pairs.count = 1;
        pairs.pairs[0] = TgPair{0, 0, 20, 0, 0, 0};
        const int word = CalcTgScore_ID(&a, &b, &pairs, nullptr, 1);
        EXPECT_EQ(word & 0xFF, c.score) << c.dx << "," << c.dtheta;
        EXPECT_EQ(word >> 8, c.score ? 1 : 0);
    }
}

TEST(IdScore, NeighbourWeightsStopAfterTwentyOne) {
    TzdStruct_ID a = record(), b = record();
    for (int i = 0; i < 25; ++i) {
        add(a, 10 + 7 * (i % 5) * 3, 20 + 30 * (i / 5), 10 * i);
        add(b, 10 + 7 * (i % 5) * 3, 20 + 30 * (i / 5), 10 * i);
    }
    add(a, 190, 240, 0);
    uint8_t yIndex[1000];
    BuildYIndexTab_ID(yIndex, a.height + 1, a.minutiae, a.count);
    a.yIndex = yIndex;
    TgPairList pairs{};
    pairs.count = 1;
    pairs.pairs[0] = TgPair{25, 0, 3, 0, 0, 0};  // does not match: far apart
    const int word = CalcTgScore_ID(&a, &b, &pairs, nullptr, 25);
    EXPECT_EQ(word >> 8, 21);
    EXPECT_EQ(CalcTgScore_ID(&a, &b, &pairs, nullptr, 0), 0);
    // 16-bit sums: a huge weight sum over a small overlap saturates at 100.
    pairs.count = 25;
    for (int i = 0; i < 25; ++i) pairs.pairs[i] = TgPair{static_cast<uint8_t>(i), static_cast<uint8_t>(i), 37, 0, 0, 0};
    EXPECT_EQ(CalcTgScore_ID(&a, &b, &pairs, nullptr, 1) & 0xFF, 100);
}

TEST(IdScore, MovedMinutiaOnTheRightEdgeIsOutside) {
    TzdStruct_ID b = record(40, 40), moved = record();
    add(b, 10, 10, 0);
    add(b, 39, 20, 0);
    add(b, 40, 20, 0);  // X = width
    std::vector<uint8_t> grid(10 * 10, 1);
    TgTransform tr{};
    tr.bPivot = tr.aPivot = 0;
    tr.grid = grid.data();
    tr.gridW = tr.gridH = 10;
    EXPECT_EQ(RotateAndTranslate_ID(&b, &moved, &tr), 2);
    EXPECT_EQ(moved.minutiae[2].x, 40);
    // The pivot lands on the other template's pivot, turned by the rotation.
    tr.dx = 5;
    tr.dy = -3;
    tr.rotation = 90;
    RotateAndTranslate_ID(&b, &moved, &tr);
    EXPECT_EQ(moved.minutiae[0].x, 15);
    EXPECT_EQ(moved.minutiae[0].y, 7);
    EXPECT_EQ(moved.minutiae[1].x, 5);  // offset (29, 10) from the pivot turned to (-10, 29)
    EXPECT_EQ(moved.minutiae[1].y, 36);
    EXPECT_EQ(moved.minutiae[1].angle, 90);
    // The reverse direction only counts, against bit 2.
    tr.direction = 1;
    EXPECT_EQ(RotateAndTranslate_ID(&b, nullptr, &tr), 0);
}

TEST(IdMatch, IdenticalRotatedAndForeign) {
    std::vector<uint8_t> scratch(102400, 0);
    T04Spec spec;
    spec.minutiae = testkit::t04_random_minutiae(30, 7);
    std::vector<uint8_t> a = testkit::t04_template(spec), b = a;
    EXPECT_EQ(match(a, b, scratch), 100);
    // Turned 30 degrees about the centre and shifted: still well above 50.
    T04Spec turned = spec;
    turned.minutiae = testkit::t04_transform(spec.minutiae, 30, 100, 125, 6, -4, 200, 250);
    ASSERT_GE(turned.minutiae.size(), 22u);
    std::vector<uint8_t> c = testkit::t04_template(turned);
    EXPECT_GE(match(a, c, scratch), 50);
    // A different finger scores low.
    T04Spec other = spec;
    other.minutiae = testkit::t04_random_minutiae(30, 99);
    std::vector<uint8_t> d = testkit::t04_template(other);
    EXPECT_LT(match(a, d, scratch), 20);
}

TEST(IdMatch, RefusalsAndNulls) {
    std::vector<uint8_t> scratch(102400, 0);
    T04Spec spec;
    spec.minutiae = testkit::t04_random_minutiae(20, 8);
    std::vector<uint8_t> a = testkit::t04_template(spec), bad = a;
    bad[3] ^= 0x40;
    EXPECT_EQ(match(a, bad, scratch), 0);
    EXPECT_EQ(match(bad, a, scratch), 0);
    BufferRef ra{a.data(), 1024}, rs{scratch.data(), 102400};
    EXPECT_EQ(Match_ID(&ra, nullptr, &rs), -1);
    EXPECT_EQ(Match_ID(&ra, &ra, nullptr), -1);
    T04Spec one;
    one.minutiae = {spec.minutiae[0]};
    std::vector<uint8_t> single = testkit::t04_template(one);
    EXPECT_EQ(match(single, a, scratch), 0);
    EXPECT_EQ(match(single, single, scratch), 0);
}

TEST(IdMatch, PreloadedProbeModeKeepsThePreload) {
    std::vector<uint8_t> scratch(102400, 0);
    T04Spec spec;
    spec.minutiae = testkit::t04_random_minutiae(25, 12);
    std::vector<uint8_t> a = testkit::t04_template(spec);
    ASSERT_EQ(KVLoadFeature_ID(a.data(), scratch.data()), 1);
    const std::vector<uint8_t> before = scratch;
    BufferRef rb{a.data(), 1024}, rs{scratch.data(), 102400};
    EXPECT_EQ(Match_ID(nullptr, &rb, &rs), 100);
    EXPECT_EQ(before, scratch);
}

}  // namespace

namespace {

// A listed out of y order scores as the same set listed in ascending y: the
// neighbour search of the score walks A through a y-sorted copy.
TEST(IdScore, MinutiaOrderOfTheFirstTemplateDoesNotMatter) {
    const auto ms = testkit::t04_random_minutiae(20, 17, 200, 250, 12);
    TzdStruct_ID sortedA = record(), shuffled = record(), b = record();
    for (const auto& m : ms) {
        add(sortedA, m.x, m.y, m.angle);
        add(b, m.x, m.y, m.angle);
    }
    // Reverse order: descending y.
    for (int i = static_cast<int>(ms.size()) - 1; i >= 0; --i) add(shuffled, ms[i].x, ms[i].y, ms[i].angle);
    std::vector<uint8_t> grid(50 * 62, 3);
    TgPairList inOrder{}, reversed{};
    inOrder.count = reversed.count = 2;
    const int last = static_cast<int>(ms.size()) - 1;
    inOrder.pairs[0] = TgPair{0, 0, 2, 0, 0, 0};
    inOrder.pairs[1] = TgPair{5, 5, 2, 0, 0, 0};
    reversed.pairs[0] = TgPair{static_cast<uint8_t>(last), 0, 2, 0, 0, 0};
    reversed.pairs[1] = TgPair{static_cast<uint8_t>(last - 5), 5, 2, 0, 0, 0};
    const int expected = FeatureMatch_ID(&sortedA, &b, &inOrder, grid.data());
    EXPECT_GE(expected >> 8, 18);  // the neighbours were found
    EXPECT_EQ(FeatureMatch_ID(&shuffled, &b, &reversed, grid.data()), expected);
    EXPECT_EQ(reversed.pairs[0].bestScore, inOrder.pairs[0].bestScore);
    EXPECT_EQ(reversed.pairs[1].bestCount, inOrder.pairs[1].bestCount);
}

}  // namespace
