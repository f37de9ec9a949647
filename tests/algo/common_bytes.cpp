/*
 * Checks the kit byte helpers: big-endian 16- and 32-bit stores and little-endian 32-bit stores
 * lay out bytes in order and read back unchanged, and ByteView::has accepts only ranges ending
 * inside the view, even when offset plus length would wrap.
 */
#include <gtest/gtest.h>

#include "kit/bytes.h"

TEST(CommonBytes, BigAndLittleEndianRoundTrip) {
    uint8_t buf[4] = {};
    kit::put_be16(buf, 0xA1B2);
    EXPECT_EQ(buf[0], 0xA1);
    EXPECT_EQ(buf[1], 0xB2);
    EXPECT_EQ(kit::get_be16(buf), 0xA1B2);
    kit::put_be32(buf, 0x6432A0B4u);
    EXPECT_EQ(buf[0], 0x64);
    EXPECT_EQ(buf[3], 0xB4);
    EXPECT_EQ(kit::get_be32(buf), 0x6432A0B4u);
    kit::put_le32(buf, 0x8040212Cu);
    EXPECT_EQ(buf[0], 0x2C);
    EXPECT_EQ(buf[3], 0x80);
    EXPECT_EQ(kit::get_le32(buf), 0x8040212Cu);
}

TEST(CommonBytes, ViewBoundsNeverWrap) {
    uint8_t data[8] = {};
    kit::ByteView v{data, sizeof data};
    EXPECT_TRUE(v.has(0, 8));
    EXPECT_TRUE(v.has(8, 0));
    EXPECT_FALSE(v.has(7, 2));
    EXPECT_FALSE(v.has(9, 0));
    EXPECT_FALSE(v.has(1, SIZE_MAX));
}
