// Integer trigonometry: the tables against their defining rule, the stated
// corner cases, and sweeps that check the folding and search logic against
// floating-point references.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "fpalgo_engine.h"
#include "match/trig_id.h"

namespace {

// The references are computed in long double so that products such as 128·tan 45° land close
// enough to an integer for exactFloor to recognise them.
const long double kPi = 3.141592653589793238462643383279502884L;

long double rad(int d) { return kPi * d / 180.0L; }

// floor() that treats values within rounding noise of an integer as exact, so
// that tan 45, sin 30 and sin 90 are not pulled down by one.
long long exactFloor(long double v) {
    // Snaps to the nearest integer only within 1e-9. For example, 128·tan 45° may come out as
    // 127.99999999999 and still gives 128, while 128·tan 1° ≈ 2.234 floors to 2, the value the
    // telling list expects.
    const long double r = std::round(v);
    if (std::fabs(v - r) < 1e-9L) return static_cast<long long>(r);
    return static_cast<long long>(std::floor(v));
}

TEST(TrigTables, IntegerTablesFollowTheirRule) {
    for (int d = 0; d <= 89; ++d)
        EXPECT_EQ(TanTabInt128_ID[d], exactFloor(128.0L * std::tan(rad(d)))) << "tan " << d;
    // The floor rule has no value at 90 degrees, so that entry is checked against its fixed value
    // instead.
    EXPECT_EQ(TanTabInt128_ID[90], 9999);
    for (int d = 0; d <= 90; ++d) {
        EXPECT_EQ(SinTabInt1024_ID[d], exactFloor(1024.0L * std::sin(rad(d)))) << "sin " << d;
        EXPECT_EQ(SinTabInt100_ID[d], exactFloor(100.0L * std::sin(rad(d)))) << "sin " << d;
    }
    // The exact entries a naive floating-point floor gets wrong.
    EXPECT_EQ(TanTabInt128_ID[45], 128);
    EXPECT_EQ(SinTabInt1024_ID[30], 512);
    EXPECT_EQ(SinTabInt100_ID[30], 50);
    EXPECT_EQ(SinTabInt1024_ID[90], 1024);
    EXPECT_EQ(SinTabInt100_ID[90], 100);
    // Entries near 90 grow fast. For example, 128·tan 88° ≈ 3665.4 gives 3665 and 128·tan 89° ≈
    // 7333.1 gives 7333, the bounds the arctangent bands below rely on.
    const int telling[][2] = {{1, 2}, {4, 8}, {5, 11}, {44, 123}, {46, 132}, {87, 2442}, {88, 3665}, {89, 7333}};
    for (const auto& t : telling) EXPECT_EQ(TanTabInt128_ID[t[0]], t[1]) << t[0];
}

TEST(TrigTables, FloatTablesHoldSixDecimals) {
    // The tolerance widens with the angle because tan steepens; at 88 it is 6e-7 + 8.8e-6. Entry
    // 89 is compared as an exact float instead.
    for (int d = 0; d <= 88; ++d)
        EXPECT_NEAR(TanTab_ID[d], static_cast<double>(std::tan(rad(d))), 6e-7 + 1e-7 * d) << d;
    EXPECT_FLOAT_EQ(TanTab_ID[89], 57.289917f);
    for (int d = 0; d <= 90; ++d)
        EXPECT_NEAR(SinTab_ID[d], static_cast<double>(std::sin(rad(d))), 6e-7) << d;
}

TEST(TrigAtan, StatedCases) {
    const struct { int y, x, angle; } cases[] = {
        {0, 0, 0}, {5, 0, 90}, {-5, 0, -90}, {1, 1, 45}, {-1, 1, -45}, {2, 128, 0},
        {3666, 128, 89}, {7334, 128, 90}, {-7334, 128, -90}, {1, -1, -45}, {-1, -1, 45},
        {1, 1000, 0},  // ratio truncates to 0
    };
    // When x is 0 the sign of y picks ±90, and (0,0) gives 0. A negative x flips the sign, so the
    // result stays within -90..90 like the arctangent of y/x.
    for (const auto& c : cases) EXPECT_EQ(ATanInt_ID(c.y, c.x), c.angle) << c.y << "/" << c.x;
}

TEST(TrigAtan, NearestTableIndexForEveryRatio) {
    // For ratios 1..3665 the result is the nearest table index (ties to the
    // smaller angle), except that ratio 2 gives 0; 3666..7333 give 89, larger 90.
    for (int r = 1; r <= 9000; ++r) {
        // The expected value is found by a linear search from index 0. The strict less-than keeps
        // the smaller angle on ties: for ratio 3, entries 2 (at 1°) and 4 (at 2°) are both one
        // away, so 1 is expected.
        int expected;
        if (r > 7333) {
            expected = 90;
        } else if (r > 3665) {
            expected = 89;
        } else if (r == 2) {
            expected = 0;
        } else {
            expected = 0;
            for (int d = 1; d <= 89; ++d)
                if (std::abs(TanTabInt128_ID[d] - r) < std::abs(TanTabInt128_ID[expected] - r)) expected = d;
        }
        // ASSERT stops the sweep at the first mismatch, instead of reporting thousands of
        // failures.
        ASSERT_EQ(ATanInt_ID(r, 128), expected) << "ratio " << r;
        ASSERT_EQ(ATanInt_ID(-r, 128), -expected) << "ratio " << -r;
    }
}

TEST(TrigAtan, ExtremeArgumentsDoNotOverflow) {
    const int big = std::numeric_limits<int>::max();
    const int small = std::numeric_limits<int>::min();
    EXPECT_EQ(ATanInt_ID(big, 1), 90);
    EXPECT_EQ(ATanInt_ID(small, 1), -90);
    // Negating INT_MIN is not representable, so this pair checks that the sign handling still
    // yields 90.
    EXPECT_EQ(ATanInt_ID(small, -1), 90);
    EXPECT_EQ(ATanInt_ID(big, big), 45);
}

TEST(TrigVectorAngle, StatedCases) {
    // Angles run counter-clockwise from +x in 0..360, and a point equal to its origin gives 90. A
    // tiny negative angle, as in the 200,-1 step, is expected as 360 rather than 0.
    const struct { int16_t x1, y1, x2, y2, angle; } cases[] = {
        {10, 10, 10, 10, 90}, {10, 10, 10, 5, 270}, {10, 10, 5, 10, 180}, {10, 10, 210, 9, 360},
        {0, 0, 10, 10, 45}, {0, 0, -10, 10, 135}, {0, 0, -10, -10, 225}, {0, 0, 10, -10, 315},
        {0, 0, 10, 0, 0}, {0, 0, -10, 0, 180}, {0, 0, 0, 10, 90},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CalcIntAngle_ID(c.x1, c.y1, c.x2, c.y2), c.angle)
            << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
}

TEST(TrigVectorAngle, WithinTwoDegreesOfTheTrueDirection) {
    for (int dy = -60; dy <= 60; dy += 3) {
        for (int dx = -60; dx <= 60; dx += 3) {
            if (dx == 0) continue;
            double truth = std::atan2(dy, dx) * 180.0 / 3.14159265358979;
            if (truth < 0) truth += 360.0;
            const int got = CalcIntAngle_ID(0, 0, static_cast<int16_t>(dx), static_cast<int16_t>(dy));
            double diff = std::fabs(got - truth);
            // The error is taken the short way round the circle. For example, 359 against a truth
            // of 1 counts as 2.
            if (diff > 180) diff = 360 - diff;
            // The integer ratio and the nearest-entry search lose up to ~1.5 degrees
            // on these short vectors.
            EXPECT_LE(diff, 2.0) << dx << "," << dy << " gave " << got;
        }
    }
}

TEST(TrigSqrt, StatedCasesAndBounds) {
    const struct { int32_t v; int16_t root; } cases[] = {
        {0, 0}, {-4, 0}, {std::numeric_limits<int32_t>::min(), 0}, {1, 1}, {3, 1}, {4, 2},
        {(1 << 28) - 1, 16383}, {1 << 28, 16384}, {(1 << 30) - 1, 32767},
        {1 << 30, 32767}, {std::numeric_limits<int32_t>::max(), 32767},
    };
    for (const auto& c : cases) EXPECT_EQ(SqrtLong_ID(c.v), c.root) << c.v;
}

TEST(TrigSqrt, ExactFloorBelowTwoToThirty) {
    for (int32_t v = 1; v < (1 << 18); ++v) ASSERT_EQ(SqrtLong_ID(v), static_cast<int16_t>(std::sqrt(double(v)))) << v;
    // Around every perfect square up to 32767^2 the floor must switch exactly.
    for (int32_t k = 512; k <= 32767; ++k) {
        const int32_t sq = k * k;
        ASSERT_EQ(SqrtLong_ID(sq - 1), k - 1) << sq - 1;
        ASSERT_EQ(SqrtLong_ID(sq), k) << sq;
        if (k < 32767) {
            ASSERT_EQ(SqrtLong_ID(sq + 2 * k), k) << sq + 2 * k;
        }
    }
}

TEST(TrigSine, StatedCases) {
    EXPECT_EQ(SinInt1024(30), 512);
    // 1024·sin 1° ≈ 17.87, so -1 degree gives -17: the magnitude is floored and then the sign
    // applied. 32767 mod 360 is 7.
    EXPECT_EQ(SinInt1024(-1), -17);
    EXPECT_EQ(SinInt1024(390), SinInt1024(30));
    EXPECT_EQ(SinInt1024(32767), SinInt1024(7));
    EXPECT_EQ(CosInt1024(0), 1024);
    EXPECT_EQ(CosInt1024(90), 0);
    EXPECT_EQ(CosInt1024(180), -1024);
    EXPECT_EQ(SinInt100_ID(270), -100);
    EXPECT_FLOAT_EQ(SinInt_ID(210), -0.5f);
    EXPECT_FLOAT_EQ(CosInt_ID(60), 0.5f);
}

TEST(TrigSine, EveryAngleFoldsOntoTheQuarterTable) {
    // sign(sin a) * floor(scale * |sin a|) for every 16-bit angle, and the
    // cosine as the sine of the complement, with no wrap at the extremes.
    for (int a = -32768; a <= 32767; ++a) {
        const int16_t angle = static_cast<int16_t>(a);
        // This folds negative angles into 0..359; for example, -1 becomes 359. The cosine
        // reference is the sine of 90 - e folded the same way.
        const int e = ((a % 360) + 360) % 360;
        const long double s = std::sin(rad(e));
        const long double c = std::sin(rad(((90 - e) % 360 + 360) % 360));
        // Floors the magnitude and restores the sign, matching the truncation toward zero shown by
        // SinInt1024(-1) = -17.
        const auto scaled = [](long double v, int scale) {
            const long long m = exactFloor(std::fabs(v) * scale);
            return static_cast<int>(v < 0 ? -m : m);
        };
        ASSERT_EQ(SinInt1024(angle), scaled(s, 1024)) << a;
        ASSERT_EQ(CosInt1024(angle), scaled(c, 1024)) << a;
        ASSERT_EQ(SinInt100_ID(angle), scaled(s, 100)) << a;
        ASSERT_EQ(CosInt100_ID(angle), scaled(c, 100)) << a;
        ASSERT_NEAR(SinInt_ID(angle), static_cast<double>(s), 1e-6) << a;
        ASSERT_NEAR(CosInt_ID(angle), static_cast<double>(c), 1e-6) << a;
    }
}

TEST(TrigTangent, StatedCases) {
    const struct { int16_t angle; float tan; } cases[] = {
        {90, 100.0f}, {270, -100.0f}, {45, 1.0f}, {-45, -1.0f}, {800, 0.0f}, {-400, 0.0f},
        {0, 0.0f}, {135, -1.0f}, {225, 1.0f}, {315, -1.0f}, {405, 1.0f}, {360, 0.0f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(TanInt_ID(c.angle), c.tan) << c.angle;
}

TEST(TrigSmallHelpers, MeanDirectionAndAbsoluteValues) {
    const struct { int16_t a, b, mean; } cases[] = {
        {350, 10, 0}, {10, 30, 20}, {200, 340, 270}, {0, 180, 90}, {359, 0, 359}, {10, 350, 0}, {90, 300, 15},
    };
    for (const auto& c : cases) EXPECT_EQ(CalcMeanDir_ID(c.a, c.b), c.mean) << c.a << "," << c.b;
    EXPECT_EQ(myabs_i_ID(-5), 5);
    EXPECT_EQ(myabs_i_ID(7), 7);
    // The expected value shows that -32768 has no positive counterpart in 16 bits, so it comes
    // back unchanged.
    EXPECT_EQ(myabs_i_ID(-32768), -32768);
    EXPECT_FLOAT_EQ(myfabs_f_ID(-2.5f), 2.5f);
}

TEST(TrigExp, SeriesMatchesAndAlwaysEnds) {
    for (double x : {0.0, 1.0, -1.0, 0.5, 5.0, -7.25, 20.0, 100.0, -100.0, 700.0})
        EXPECT_NEAR(myexp_ID(x) / std::exp(x), 1.0, 1e-9) << x;
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(myexp_ID(inf), inf);
    EXPECT_EQ(myexp_ID(-inf), 0.0);
    EXPECT_EQ(myexp_ID(1e308), inf);
    EXPECT_EQ(myexp_ID(-1e308), 0.0);
    // 710 lies beyond the largest finite double's exponent, so the series must end at infinity.
    // NaN is expected to pass through.
    EXPECT_EQ(myexp_ID(710.0), inf);
    EXPECT_TRUE(std::isnan(myexp_ID(std::nan(""))));
}

TEST(TrigMemory, CopiesFillsAndOverlap) {
    char buf[16];
    std::memcpy(buf, "abcdefghijklmno", 16);
    // Copying 8 bytes two places forward over their own source must give "ab" followed by the
    // original "abcdefgh", which requires copying from the back end first.
    memcpybackI2I_ID(buf + 2, buf, 8);  // overlapping move
    EXPECT_EQ(std::string(buf, 12), "ababcdefghkl");
    char dst[4] = {'x', 'x', 'x', 'x'};
    memcpyI2O_ID(dst, "pq", 2);
    memcpyO2I_ID(dst + 2, "r", -3);  // a negative length copies nothing
    EXPECT_EQ(std::string(dst, 4), "pqxx");
    // Only the low byte 0x41 of the value is written, hence 'A'.
    memsetO_ID(dst, 0x141, 3);  // low byte of the value
    EXPECT_EQ(std::string(dst, 4), "AAAx");
    memsetI_ID(dst, 0, -1);
    EXPECT_EQ(dst[0], 'A');
}

}  // namespace
