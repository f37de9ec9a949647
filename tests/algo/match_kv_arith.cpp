// kv matcher arithmetic and tables: known answers and the rules the tables
// follow, regenerated here in floating point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "match/kv_types.h"
#include "testkit.h"

namespace {

// The direction of (dx, dy) in 1/256 turn, from atan2.
int reference_direction(int dx, int dy) {
    // atan2 in radians times 128 / π gives the angle in 1/256 turn, rounded to the nearest unit,
    // in the range -128..128.
    const long a = std::lround(std::atan2(static_cast<double>(dy), static_cast<double>(dx)) * 128 / M_PI);
    // Subtracting from 128 makes (1, 0) give 128, (0, 1) give 64 and (-1, 0) give 0, as in the
    // known answers below; the double modulo brings negative values into 0..255, e.g. (0, -1): a =
    // -64, so 192.
    return static_cast<int>(((128 - a) % 256 + 256) % 256);
}

TEST(KvTables, GeneratedTablesFollowTheirRules) {
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // The origin is set to 64 explicitly because atan2(0, 0) is 0; every other entry is a
            // first-quadrant angle between 0 and 64.
            const int want = (x == 0 && y == 0) ? 64 : static_cast<int>(std::lround(std::atan2(y, x) * 128 / M_PI));
            // The table is laid out row by row, index y * 64 + x.
            ASSERT_EQ(atans_map[y * 64 + x], want) << x << "," << y;
        }
    for (int k = 0; k < 256; ++k) {
        const double th = 2 * M_PI * k / 256;
        // Sine scaled by 16384 (2^14) and rounded.
        ASSERT_EQ(sin_x16384[k], std::lround(16384 * std::sin(th))) << k;
        // Dividing by the larger of |sin| and |cos| puts the vector on a square of half side 50
        // instead of a circle; e.g. k = 32 (45°) gives m = √2 / 2, so dirYX is 50 and byte_161 is
        // -50.
        const double m = std::max(std::fabs(std::sin(th)), std::fabs(std::cos(th)));
        ASSERT_EQ(dirYX[2 * k], std::lround(50 * std::sin(th) / m)) << k;
        ASSERT_EQ(byte_161[2 * k], std::lround(-50 * std::cos(th) / m)) << k;
        // Plausible rotations lie within 30 units of 0 (0..30 and 226..255) or within 12 units of
        // a half turn (116..140).
        const bool plausible = k <= 30 || (k >= 116 && k <= 140) || k >= 226;
        ASSERT_EQ(rotation_range[k], plausible ? 255 : 0) << k;
    }
    // Ceiling square root up to 1225 = 35²; the entries 1226..1231 must stay zero.
    for (int i = 0; i <= 1225; ++i) ASSERT_EQ(sqrt35Smap[i], std::ceil(std::sqrt(i))) << i;
    for (int i = 1226; i < 1232; ++i) EXPECT_EQ(sqrt35Smap[i], 0);
    // Degrees to 1/256 turn plus a half turn, e.g. 90° gives 64 + 128 = 192; entries 360..511 are
    // zero.
    for (int d = 0; d < 360; ++d) ASSERT_EQ(dir360to256[d], (128 + std::lround(d * 256.0 / 360)) % 256) << d;
    for (int d = 360; d < 512; ++d) ASSERT_EQ(dir360to256[d], 0);
    EXPECT_EQ(dir360to256[0], 128);
    EXPECT_EQ(dir360to256[180], 0);
    // A triangle of weights: 20 at k = 19, falling by one per step to 1 at k = 0 and k = 38.
    for (int k = 0; k < 39; ++k) ASSERT_EQ(cAnglePoints1[k], 20 - std::abs(k - 19));
}

TEST(KvTables, ReciprocalTable) {
    EXPECT_EQ(dwMulMap24[0], 0u);
    // 1048576 is 2^20, so entry 1 is 2^24 + 16.
    EXPECT_EQ(dwMulMap24[1], ((1048576u / 1) + 1) * 16);
    // Below 256 the entries fit ((2^20 / k) + 1) * 16, e.g. 255 gives (4112 + 1) * 16 = 65808.
    EXPECT_EQ(dwMulMap24[255], 65808u);
    // At 256 and 2048 the value is 2^24 / k + 1: 65536 + 1 and 8192 + 1.
    EXPECT_EQ(dwMulMap24[256], 65537u);
    EXPECT_EQ(dwMulMap24[2048], 8193u);
    // Multiply-and-shift divides by k for the small numerators the matcher uses.
    for (uint32_t k = 1; k <= 2048; ++k)
        for (uint32_t x : {0u, 1u, k - 1, k, 3 * k + 1, 255u})
            ASSERT_EQ((x * dwMulMap24[k]) >> 24, x / k) << x << "/" << k;
}

TEST(KvTables, SquareDeltaRows) {
    struct Row {
        int length, lower, upper;
    };
    const Row rows[] = {{0, 2, 4},       {1, 2, 4},       {2, 2, 4},         {3, 5, 9},
                        {6, 26, 36},     {7, 36, 123},    {12, 108, 190},    {13, 122, 204},
                        {50, 669, 796},  {100, 1652, 1855}, {270, 7101, 7689}, {379, 12308, 13244},
                        {380, 0, 0},     {511, 0, 0}};
    // Lengths 0..2 share one row, and lengths from 380 on have both bounds zero.
    for (const Row& r : rows) {
        EXPECT_EQ(wSquareDeltaMap[r.length].lower, r.lower) << r.length;
        EXPECT_EQ(wSquareDeltaMap[r.length].upper, r.upper) << r.length;
    }
}

TEST(KvArith, DirectionKnownAnswers) {
    struct Case {
        int dx, dy, want;
    };
    // (0, 0) gives 64, the same as the origin entry of atans_map.
    const Case cases[] = {{1, 0, 128}, {-1, 0, 0}, {0, 1, 64}, {0, -1, 192}, {0, 0, 64},
                          {5, 5, 96},  {-5, 5, 32}, {-5, -5, 224}, {5, -5, 160}};
    for (const Case& c : cases) {
        EXPECT_EQ(kvGetPixelDirection(c.dx, c.dy), c.want) << c.dx << "," << c.dy;
        // Masked to a byte because the short forms can return a signed value, as with -128 below.
        EXPECT_EQ(kvGetPixelDirectionShort(c.dx, c.dy) & 255, c.want) << c.dx << "," << c.dy;
    }
    // Long vectors are halved (toward zero) until both parts fit the table.
    EXPECT_EQ(kvGetPixelDirection(200, 100), kvGetPixelDirectionShort(50, 25));
    // (-21, 64) halves to (-10, 32): the halving truncates toward zero, so (-11, 32), which
    // flooring would give, must differ.
    EXPECT_EQ(kvGetPixelDirectionDown(-21, 64), kvGetPixelDirectionDownShort(-10, 32));
    EXPECT_NE(kvGetPixelDirectionDown(-21, 64), kvGetPixelDirectionDownShort(-11, 32));
    // The downward forms return a signed byte.
    EXPECT_EQ(kvGetPixelDirectionDownShort(1, 0), -128);
    // (0, 30) already fits the table, so no halving takes place.
    EXPECT_EQ(kvGetPixelDirectionDown(0, 30), 64);
}

TEST(KvArith, DirectionAgreesWithAtan2) {
    int worst = 0;
    for (int dy = -63; dy <= 63; ++dy)
        for (int dx = -63; dx <= 63; ++dx) {
            if (dx == 0 && dy == 0) continue;
            const int got = kvGetPixelDirectionShort(dx, dy) & 255;
            // The difference is taken modulo 256 as a signed byte, so 255 against 0 counts as 1
            // and not 255.
            const int diff = std::abs(static_cast<int8_t>(static_cast<uint8_t>(got - reference_direction(dx, dy))));
            worst = std::max(worst, diff);
            // In the upper half plane (dy >= 0) the downward form must equal the plain one.
            if (dy >= 0) {
                ASSERT_EQ(kvGetPixelDirectionDownShort(dx, dy) & 255, got);
            }
        }
    // The quadrant rules reproduce atan2 exactly.
    EXPECT_EQ(worst, 0);
    // The square direction vectors of every direction point back to it.
    for (int k = 0; k < 256; ++k) ASSERT_EQ(kvGetPixelDirection(byte_161[2 * k], dirYX[2 * k]), k) << k;
}

TEST(KvArith, IntegerSquareRoot) {
    EXPECT_EQ(kvlsqrt(0), 0u);
    EXPECT_EQ(kvlsqrt(1), 1u);
    // 147456 is 384², so one less must floor to 383.
    EXPECT_EQ(kvlsqrt(147456), 384u);
    EXPECT_EQ(kvlsqrt(147455), 383u);
    // The largest 32-bit input gives 65535, since 65536² no longer fits in 32 bits.
    EXPECT_EQ(kvlsqrt(0xFFFFFFFFu), 65535u);
    for (uint32_t n = 0; n < 200000; n += 7) ASSERT_EQ(kvlsqrt(n), static_cast<uint32_t>(std::sqrt(n))) << n;
}

TEST(KvArith, SortMatchesStdSort) {
    // Each side of the insertion (64), radix (8192) and quicksort boundaries.
    const unsigned sizes[] = {0, 1, 2, 3, 7, 8, 9, 38, 64, 65, 1000, 6216, 8192, 8193, 20000};
    for (unsigned n : sizes) {
        for (int shape = 0; shape < 4; ++shape) {
            // The seed depends on n and the shape, so each case draws different bytes; four bytes
            // per value plus four spare.
            std::vector<uint8_t> bytes = testkit::random_bytes(4 * n + 4, n * 4 + shape + 1);
            std::vector<uint32_t> v(n);
            for (unsigned i = 0; i < n; ++i) {
                // Four bytes are joined big-endian into one 32-bit value.
                const uint32_t r = (uint32_t(bytes[4 * i]) << 24) | (bytes[4 * i + 1] << 16) |
                                   (bytes[4 * i + 2] << 8) | bytes[4 * i + 3];
                // Shapes: fully random, many duplicates (0..4), ascending, and descending from n +
                // 2^31 so every value has its top bit set.
                v[i] = shape == 0 ? r : shape == 1 ? r % 5 : shape == 2 ? i : n - i + 0x80000000u;
            }
            std::vector<uint32_t> want = v;
            std::sort(want.begin(), want.end());
            kvqsort_int(v.data(), n);
            ASSERT_EQ(v, want) << "n=" << n << " shape=" << shape;
        }
    }
}

TEST(KvArith, SplitPutsValuesAtOrBelowThePivotFirst) {
    struct Case {
        std::vector<uint32_t> values;
        uint32_t pivot;
        int want;
    };
    // The comparisons are unsigned, so in the fourth case only 0 lies at or below 0x7FFFFFFF; an
    // empty input returns 0.
    const Case cases[] = {
        {{5, 6, 7}, 4, 0},
        {{5, 6, 7}, 7, 3},
        {{9, 1, 8, 2, 7, 3}, 5, 3},
        {{0xFFFFFFFFu, 0, 0x80000000u}, 0x7FFFFFFFu, 1},
        {{}, 10, 0},
        {{3, 3, 3, 4}, 3, 3},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> v = c.values;
        const int n = kvsplit_int(v.data(), static_cast<int>(v.size()), c.pivot);
        ASSERT_EQ(n, c.want);
        // Every value at or below the pivot comes before index n, and every value above it comes
        // at or after n.
        for (int i = 0; i < static_cast<int>(v.size()); ++i) EXPECT_EQ(v[i] <= c.pivot, i < n);
        // Sorting both copies checks that the split only reorders values, losing or duplicating
        // none.
        std::vector<uint32_t> a = v, b = c.values;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b);
    }
}

TEST(KvArith, FillInt32) {
    int32_t v[5] = {1, 2, 3, 4, 5};
    memset_int32(v, -7, 3);
    // Counts of zero and below write nothing, leaving 4 and 5 untouched.
    memset_int32(v + 3, 9, 0);
    memset_int32(v + 3, 9, -2);
    EXPECT_EQ(std::vector<int32_t>(v, v + 5), (std::vector<int32_t>{-7, -7, -7, 4, 5}));
}

}  // namespace
