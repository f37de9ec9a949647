// The whole kv matcher on synthetic templates: a set against itself, against
// turned, moved, jittered and thinned copies of itself, and against unrelated
// sets.
#include <gtest/gtest.h>

#include <vector>

#include "api/verify_score.h"
#include "fpalgo_engine.h"
#include "testkit.h"
#include "testkit_idcard.h"

namespace {

using testkit::IdMinutia;

// Scores a against b through the public entry, expecting it to return 1; -1 comes back if the
// score was never written.
float raw_score(const std::vector<IdMinutia>& a, const std::vector<IdMinutia>& b) {
    testkit::IdCardSpec sa, sb;
    sa.minutiae = a;
    sb.minutiae = b;
    const auto ta = testkit::idcard_template(sa), tb = testkit::idcard_template(sb);
    float s = -1.0f;
    EXPECT_EQ(kvP_FeatureMatch(ta.data(), tb.data(), &s), 1);
    return s;
}

// Converts a raw score to the reported percentage, the scale the level thresholds use.
int reported(float raw) { return verify::score_percent(verify::reshape_score(raw)); }

// A distorted impression: turned by `units` about (180, 180), moved, every
// position jittered by -1..1, a fifth of the minutiae dropped and a tenth
// added at random places.
std::vector<IdMinutia> impression(const std::vector<IdMinutia>& base, int units, int dx, int dy,
                                  uint32_t seed) {
    // A dropped minutia uses 1 random byte and a kept one uses 3, so 4 per base minutia plus 64
    // spare never runs out.
    const std::vector<uint8_t> rnd = testkit::random_bytes(4 * base.size() + 64, seed);
    size_t at = 0;
    std::vector<IdMinutia> out;
    for (const IdMinutia& m : testkit::idcard_transform(base, units, dx, dy)) {
        const uint8_t r = rnd[at++];
        if (r % 5 == 0) continue;  // dropped
        IdMinutia j = m;
        // The jitter r % 3 - 1 is -1, 0 or 1, then clamped to x 0..255 and y 0..359.
        j.x = std::min(255, std::max(0, j.x + static_cast<int>(rnd[at++] % 3) - 1));
        j.y = std::min(359, std::max(0, j.y + static_cast<int>(rnd[at++] % 3) - 1));
        out.push_back(j);
    }
    // For 35 base minutiae, 3 spurious ones are added, drawn with their own seed.
    const size_t spurious = base.size() / 10;
    const auto extra = testkit::idcard_random_minutiae(static_cast<int>(spurious), seed + 7777, 12);
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

}  // namespace

TEST(KvGeometry, SelfMatchScoresAtTheTop) {
    // Every random set must score at least 0.0995 raw against itself and report 100.
    for (uint32_t seed : {1u, 2u, 3u}) {
        const auto a = testkit::idcard_random_minutiae(35, seed);
        const float s = raw_score(a, a);
        EXPECT_GE(s, 0.0995f) << seed;
        EXPECT_EQ(reported(s), 100) << seed;
    }
}

TEST(KvGeometry, DistortedImpressionsPassLevelThree) {
    // Degrees of turn as 1/256-turn units: 5 -> 4, 10 -> 7, 15 -> 11, 20 -> 14.
    struct Case {
        int units, dx, dy;
    } cases[] = {{4, 9, -6}, {-4, -12, 8}, {7, 15, 10}, {-7, -6, -14}, {11, 5, 12}, {-11, 10, -8}, {14, -9, 6}, {-14, 4, 4}};
    // Each case gets its own base set from odd seeds 11, 13, ... and an impression seed one
    // higher.
    int seed = 11;
    for (const Case& c : cases) {
        const auto a = testkit::idcard_random_minutiae(35, static_cast<uint32_t>(seed));
        const auto b = impression(a, c.units, c.dx, c.dy, static_cast<uint32_t>(seed + 1));
        const int p = reported(raw_score(a, b));
        EXPECT_GT(p, verify::level_threshold(3)) << "turn " << c.units << " move " << c.dx << "," << c.dy;
        seed += 2;
    }
}

TEST(KvGeometry, UnrelatedSetsFailLevelThree) {
    int passed = 0, worst = 0;
    // 30 impostor pairs, seeds 100..129 against 1100..1129; none may pass level 3, and the worst
    // percentage is printed on failure.
    for (uint32_t seed = 100; seed < 130; ++seed) {
        const auto a = testkit::idcard_random_minutiae(35, seed);
        const auto b = testkit::idcard_random_minutiae(35, seed + 1000);
        const int p = reported(raw_score(a, b));
        passed += p > verify::level_threshold(3);
        worst = std::max(worst, p);
    }
    EXPECT_EQ(passed, 0) << "highest impostor score " << worst;
}

TEST(KvGeometry, TooFewMinutiaeScoreZero) {
    const auto a = testkit::idcard_random_minutiae(30, 5);
    EXPECT_EQ(raw_score(a, {}), 0.0f);
    EXPECT_EQ(raw_score({}, a), 0.0f);
    // Two minutiae are too few to match, just like an empty set on either side.
    const std::vector<IdMinutia> two(a.begin(), a.begin() + 2);
    EXPECT_EQ(raw_score(a, two), 0.0f);
}
