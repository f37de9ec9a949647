// Directional filter bank: tap weights and geometry seen through the output
// of known images, period classes, orientation bins and the image border.
#include <gtest/gtest.h>

#include <vector>

#include "fpalgo_engine.h"
#include "testkit.h"

namespace {

constexpr int kW = 60, kH = 60;
constexpr int kBW = kW / 3 - 1, kBH = kH / 3 - 1;

struct Maps {
    std::vector<uint8_t> dir = std::vector<uint8_t>(kBW * kBH, 0);
    std::vector<uint8_t> gnd = std::vector<uint8_t>(kBW * kBH, 16);
};

// White field crossed by a horizontal black line one pixel high at row 30.
std::vector<uint8_t> line_image() {
    std::vector<uint8_t> img(kW * kH, 255);
    for (int x = 0; x < kW; ++x) img[30 * kW + x] = 0;
    return img;
}

std::vector<uint8_t> filtered(std::vector<uint8_t> img, const Maps& m) {
    sub_100058D0_Minex(img.data(), kW, kH, m.dir.data(), m.gnd.data(), nullptr);
    return img;
}

TEST(FilterBank, OnePixelLineThroughHorizontalClassZeroFilter) {
    Maps m;
    const auto out = filtered(line_image(), m);
    // Rows 0..6 away from the line, on both sides.
    const int expect[] = {0, 127, 255, 255, 146, 127, 127};
    for (int d = 0; d <= 6; ++d) {
        EXPECT_EQ(out[(30 + d) * kW + 30], expect[d]) << "row +" << d;
        EXPECT_EQ(out[(30 - d) * kW + 30], expect[d]) << "row -" << d;
    }
}

TEST(FilterBank, BlocksWithoutPeriodKeepTheirPixels) {
    Maps m;
    m.gnd[9 * kBW + 9] = 0;           // foreground block without a period
    m.gnd[10 * kBW + 9] = 0;
    m.dir[10 * kBW + 9] = 0x80 | 5;   // background block
    const auto in = testkit::random_bytes(kW * kH, 7);
    const auto out = filtered(in, m);
    for (int by : {9, 10})
        for (int y = 3 * by + 1; y <= 3 * by + 3; ++y)
            for (int x = 28; x <= 30; ++x) EXPECT_EQ(out[y * kW + x], in[y * kW + x]);
    // Pixel row 0 and column 0 belong to no block.
    for (int i = 0; i < kW; ++i) EXPECT_EQ(out[i], in[i]);
    for (int y = 0; y < kH; ++y) EXPECT_EQ(out[y * kW], in[y * kW]);
}

TEST(FilterBank, PeriodClassBoundaries) {
    // Values of one class give the same output, neighbouring classes differ
    // (the taps across the ridge move outwards with the class).
    struct Case {
        uint8_t a, b;
        bool same;
    } cases[] = {{16, 48, true},  {48, 49, false}, {49, 80, true},   {80, 81, false},
                 {81, 112, true}, {112, 113, false}, {113, 144, true}, {144, 255, true}};
    for (const auto& c : cases) {
        Maps ma, mb;
        std::fill(ma.gnd.begin(), ma.gnd.end(), c.a);
        std::fill(mb.gnd.begin(), mb.gnd.end(), c.b);
        EXPECT_EQ(filtered(line_image(), ma) == filtered(line_image(), mb), c.same)
            << int(c.a) << " vs " << int(c.b);
    }
}

TEST(FilterBank, OrientationBinsAndBackgroundBitMasked) {
    const auto in = testkit::random_bytes(kW * kH, 11);
    auto with_dir = [&](uint8_t d) {
        Maps m;
        std::fill(m.dir.begin(), m.dir.end(), d);
        return filtered(in, m);
    };
    const auto bin0 = with_dir(0);
    EXPECT_EQ(with_dir(1), bin0);
    EXPECT_EQ(with_dir(119), bin0);
    EXPECT_EQ(with_dir(0x80), bin0);  // bit 7 does not select another filter
    EXPECT_NE(with_dir(2), bin0);     // 2..4 are bin 1
    EXPECT_EQ(with_dir(0x80 | 61), with_dir(61));
}

TEST(FilterBank, FlatGreyGivesMidGreyUpToTheBorder) {
    for (uint8_t d : {0, 17, 45, 60, 100}) {
        Maps m;
        std::fill(m.dir.begin(), m.dir.end(), d);
        std::fill(m.gnd.begin(), m.gnd.end(), 140);
        const auto out = filtered(std::vector<uint8_t>(kW * kH, 90), m);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const bool inBlocks = x >= 1 && y >= 1 && x <= 3 * kBW && y <= 3 * kBH;
                ASSERT_EQ(out[y * kW + x], inBlocks ? 127 : 90) << x << "," << y << " d " << int(d);
            }
    }
}

}  // namespace
