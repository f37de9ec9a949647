// Angle conventions: each conversion against an exact-rational statement of
// its rule over its whole domain, plus the values the formats rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "formats/angles.h"

namespace {

// floor(p / q + 1/2) for p, q > 0, in exact integer arithmetic.
int round_ratio(int p, int q) { return (2 * p + q) / (2 * q); }

// Difference of two ISO angle bytes across the 0/256 seam.
int byte_distance(int a, int b) {
    // C++ % keeps the sign of a - b, so adding 256 and reducing again puts d in 0..255. For a = 1,
    // b = 255 the difference -254 stays -254 after %, then becomes 2.
    const int d = ((a - b) % 256 + 256) % 256;
    // The shorter way round the seam wins: a = 255, b = 1 gives d = 254, reported as 256 - 254 =
    // 2.
    return d > 128 ? 256 - d : d;
}

TEST(Angles, IsoByteToNativeDegrees) {
    for (int b = 0; b < 256; ++b) {
        const int deg = angles::native_from_iso_byte(b);
        // Integer division truncates, and the native scale runs backwards. b = 128 gives 45952 /
        // 255 = 180, then 359 - 180 = 179. b = 64 gives 90, then 269. Bytes 0 and 255 both give 0
        // after % 359.
        ASSERT_EQ(deg, (359 - (b * 359) / 255) % 359) << b;
        ASSERT_GE(deg, 0);
        ASSERT_LE(deg, 358);
        // The check starts at 2 because b = 1 gives 358, a jump up from 0 at b = 0. From there on
        // the degrees only fall.
        if (b >= 2) {
            ASSERT_LE(deg, angles::native_from_iso_byte(b - 1)) << b;  // turns the other way
        }
    }
    EXPECT_EQ(angles::native_from_iso_byte(0), 0);
    EXPECT_EQ(angles::native_from_iso_byte(255), 0);
    EXPECT_EQ(angles::native_from_iso_byte(128), 179);
    EXPECT_EQ(angles::native_from_iso_byte(64), 269);
}

TEST(Angles, NativeDegreesBackToTheIsoByte) {
    // The loop stops before 255, which lands on 0 degrees like byte 0 and so comes back as 0.
    for (int b = 0; b < 255; ++b) ASSERT_EQ(angles::iso_byte_from_native(angles::native_from_iso_byte(b)), b) << b;
    EXPECT_EQ(angles::iso_byte_from_native(angles::native_from_iso_byte(255)), 0);  // 255 and 0 read alike
    for (int deg = 0; deg < 360; ++deg) {
        const int b = angles::iso_byte_from_native(deg);
        ASSERT_GE(b, 0);
        ASSERT_LE(b, 255);
        // Native degrees run 0..358, so the gap is taken modulo 359 in both directions. With only
        // 256 bytes for 359 degrees, one degree of slack is allowed.
        const int d = std::abs(angles::native_from_iso_byte(b) - deg) % 359;
        ASSERT_LE(std::min(d, 359 - d), 1) << deg;
    }
    EXPECT_EQ(angles::iso_byte_from_native(0), 0);
    EXPECT_EQ(angles::iso_byte_from_native(359), 0);
    EXPECT_EQ(angles::iso_byte_from_native(179), 128);
}

TEST(Angles, IdCardFlipCoversNineBits) {
    for (int v = 0; v < 512; ++v) {
        const int f = angles::idcard_flip(v);
        ASSERT_GE(f, 0);
        ASSERT_LT(f, 360);
        // The sum rule makes f the negation modulo 360, so v = 400 gives f = 320. Flipping 320
        // back yields 40, not 400, which is why the inverse check stops at 359.
        ASSERT_EQ((f + v) % 360, 0) << v;
        if (v < 360) {
            ASSERT_EQ(angles::idcard_flip(f), v) << v;  // its own inverse on 0..359
        }
    }
    EXPECT_EQ(angles::idcard_flip(0), 0);
    EXPECT_EQ(angles::idcard_flip(90), 270);
}

TEST(Angles, IsoByteToIdCardAngleRoundsAndComesBack) {
    for (int b = 0; b < 256; ++b) {
        const int a = angles::idcard_a_from_iso_byte(b);
        // round_ratio rounds half up: b = 128 gives (91904 + 255) / 510 = 180, and b = 255 gives
        // 359.
        ASSERT_EQ(a, round_ratio(b * 359, 255)) << b;
        ASSERT_EQ(angles::iso_byte_from_idcard_a(a), b) << b;
    }
    for (int a = 0; a < 360; ++a) ASSERT_EQ(angles::iso_byte_from_idcard_a(a), round_ratio(a * 255, 359)) << a;
    // Out-of-range stored angles stay finite integers (callers keep 8 bits).
    EXPECT_EQ(angles::iso_byte_from_idcard_a(511), 363);
    EXPECT_EQ(angles::idcard_a_from_iso_byte(255), 359);
    EXPECT_EQ(angles::idcard_a_from_iso_byte(128), 180);
}

TEST(Angles, AnsiTwoDegreeUnits) {
    for (int b = 0; b < 256; ++b) {
        const int u = angles::ansi_from_iso_byte(b);
        ASSERT_EQ(u, round_ratio(b * 179, 255)) << b;
        ASSERT_LE(u, 179);
        // 256 bytes share 180 units, so the way back may miss by one byte; 255 goes to 179 and
        // comes back as 254.
        ASSERT_LE(byte_distance(angles::iso_byte_from_ansi(u), b), 1) << b;
    }
    for (int u = 0; u < 180; ++u) {
        ASSERT_EQ(angles::iso_byte_from_ansi(u), round_ratio(u * 510, 359)) << u;
        ASSERT_LE(std::abs(angles::ansi_from_iso_byte(angles::iso_byte_from_ansi(u)) - u), 1) << u;
    }
    EXPECT_EQ(angles::ansi_from_iso_byte(255), 179);
    EXPECT_EQ(angles::iso_byte_from_ansi(179), 254);
    EXPECT_EQ(angles::ansi_from_iso_byte(128), 90);
    EXPECT_EQ(angles::iso_byte_from_ansi(90), 128);
    EXPECT_EQ(angles::iso_byte_from_ansi(0), 0);
}

TEST(Angles, OnCardSixtyFourths) {
    for (int b = 0; b < 256; ++b) {
        const int c = angles::card_from_iso_byte(b);
        const int deg = b * 359 / 255;
        // The byte goes to truncated degrees first, then to sixty-fourths of a turn. % 64 folds
        // the top back to 0: b = 255 gives 359 degrees, and round_ratio(22976, 360) = 64, which
        // becomes 0.
        ASSERT_EQ(c, round_ratio(64 * deg, 360) % 64) << b;
        // Each sixty-fourth spans about four bytes, so the round trip may land up to 3 bytes away.
        ASSERT_LE(byte_distance(angles::iso_byte_from_card(c), b), 3) << b;
    }
    for (int c = 0; c < 64; ++c) {
        const int deg = round_ratio(c * 360, 64);
        // c = 32 gives 180 degrees and 45900 / 359 = 127. Reading 127 back gives 178 degrees, then
        // 23144 / 720 = 32.
        ASSERT_EQ(angles::iso_byte_from_card(c), deg * 255 / 359) << c;
        ASSERT_EQ(angles::card_from_iso_byte(angles::iso_byte_from_card(c)), c) << c;
    }
    EXPECT_EQ(angles::iso_byte_from_card(32), 127);
    EXPECT_EQ(angles::card_from_iso_byte(127), 32);
}

TEST(Angles, HalfTurnAndWrap) {
    for (int d = 0; d < 360; ++d) {
        const int h = angles::half_turn(d);
        // half_turn adds 180 modulo 360, so applying it twice returns the start.
        ASSERT_EQ((h - d + 360) % 360, 180) << d;
        ASSERT_EQ(angles::half_turn(h), d);
    }
    EXPECT_EQ(angles::wrap360(-1), 359);
    EXPECT_EQ(angles::wrap360(720), 0);
}

}  // namespace
