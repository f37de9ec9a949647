// Security levels and score reshaping.
#include <gtest/gtest.h>

#include "api/verify_score.h"

// Raw scores up to 0.0809 report at most 40 percent. 0.081 jumps to 81, and from 0.0995 upward the
// report is capped at 100.
TEST(VerifyScore, ReshapedRawScores) {
    struct Case {
        float raw;
        int percent;
    } cases[] = {{0.0f, 0},   {0.001f, 1},  {0.05f, 25},  {0.08f, 40},   {0.0809f, 40},
                 {0.081f, 81}, {0.09f, 90}, {0.0995f, 100}, {0.1f, 100}, {0.5f, 100}};
    for (const Case& c : cases)
        EXPECT_EQ(verify::score_percent(verify::reshape_score(c.raw)), c.percent) << c.raw;
}

// Scans raw scores from 0 to 0.2 in steps of 0.0001: none of them reshapes into 41..80.
TEST(VerifyScore, NoReportedScoreBetween41And80) {
    for (int i = 0; i <= 2000; ++i) {
        const int p = verify::score_percent(verify::reshape_score(i / 10000.0f));
        EXPECT_TRUE(p <= 40 || p >= 81) << i;
    }
}

// Levels 1 to 5 raise the threshold from 14 to 61. Level 0, level 6 and -1 all use level 3's 34.
TEST(VerifyScore, LevelThresholds) {
    const int expected[] = {34, 14, 23, 34, 48, 61, 34};
    for (int level = 0; level <= 6; ++level) EXPECT_EQ(verify::level_threshold(level), expected[level]);
    EXPECT_EQ(verify::level_threshold(-1), 34);
}

// Acceptance needs a percent strictly above the level's threshold. 34 fails at levels 0, 3 and 6
// (threshold 34) but passes at 1 and 2. 15 passes only at level 1 (threshold 14).
TEST(VerifyScore, DecisionsAtEachLevel) {
    struct Case {
        int percent;
        bool at[7];  // levels 0..6
    } cases[] = {
        {34, {false, true, true, false, false, false, false}},
        {35, {true, true, true, true, false, false, true}},
        {40, {true, true, true, true, false, false, true}},  // raw 0.08
        {81, {true, true, true, true, true, true, true}},    // raw 0.081
        {14, {false, false, false, false, false, false, false}},
        {15, {false, true, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        for (int level = 0; level <= 6; ++level)
            EXPECT_EQ(verify::accepted(c.percent, level), c.at[level]) << c.percent << " at " << level;
        EXPECT_EQ(verify::accepted(c.percent, -1), c.at[3]) << c.percent;
    }
    EXPECT_EQ(verify::score_percent(verify::reshape_score(0.08f)), 40);
    EXPECT_EQ(verify::score_percent(verify::reshape_score(0.081f)), 81);
}
