// The GImg container (layout, round trip, damaged containers) and the census
// of an ID card against a native template.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "fpalgo.h"
#include "fpalgo_engine.h"
#include "testkit.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kBlock = 20480;

TEST(GImg, LayoutAndRoundTrip) {
    const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    Bytes block(kBlock, 0);
    ASSERT_EQ(Img2GImg(18, 99, data.data(), 10, block.data(), 1), 1);
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 6), (Bytes{0x59, 0x01, 18, 0x0E, 1, 99}));
    EXPECT_EQ(Bytes(block.begin() + 6, block.begin() + 20), Bytes(14, 0xFF));
    EXPECT_EQ(block[20], 10);
    EXPECT_EQ(block[21], 0);
    EXPECT_EQ(Bytes(block.begin() + 22, block.begin() + 32), data);
    EXPECT_EQ(block[32], CRC8_BlockChecksum(block.data(), 32));
    EXPECT_EQ(Bytes(block.begin() + 33, block.end()), Bytes(kBlock - 33, 0xFF));

    Bytes back(10, 0);
    int length = -1;
    ASSERT_EQ(GImg2Img(block.data(), back.data(), &length), 1);
    EXPECT_EQ(length, 10);
    EXPECT_EQ(back, data);

    // The empty and the fullest container.
    for (int n : {0, 20457}) {
        const Bytes big = testkit::random_bytes(static_cast<std::size_t>(n), 3);
        ASSERT_EQ(Img2GImg(1, 2, big.data(), n, block.data(), 1), 1) << n;
        Bytes out(20457, 0);
        ASSERT_EQ(GImg2Img(block.data(), out.data(), &length), 1) << n;
        EXPECT_EQ(length, n);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + n), big);
    }
}

TEST(GImg, DamagedContainersCopyNothing) {
    const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    Bytes block(kBlock, 0);
    ASSERT_EQ(Img2GImg(18, 99, data.data(), 10, block.data(), 1), 1);
    // Any flipped byte of the header, the data or the CRC is found.
    for (int at = 0; at <= 32; ++at) {
        Bytes damaged = block;
        damaged[at] ^= 0xFF;
        Bytes out(20457, 0xEE);
        int length = -7;
        const int want = at == 0 ? -1 : at == 4 ? -2 : -9;
        EXPECT_EQ(GImg2Img(damaged.data(), out.data(), &length), want) << "byte " << at;
        EXPECT_EQ(length, -7) << "byte " << at;
        EXPECT_EQ(out, Bytes(20457, 0xEE)) << "byte " << at;
    }
    // A length field past the block is refused before anything is read
    // there, even with the header intact.
    for (int n : {20458, 0xFFFF}) {
        Bytes hostile = block;
        hostile[20] = static_cast<uint8_t>(n);
        hostile[21] = static_cast<uint8_t>(n >> 8);
        Bytes out(20457, 0xEE);
        int length = -7;
        EXPECT_EQ(GImg2Img(hostile.data(), out.data(), &length), -9) << n;
        EXPECT_EQ(out, Bytes(20457, 0xEE));
    }
    // A flag other than 1 is written as asked, and refused by the reader.
    Bytes flagged(kBlock, 0);
    ASSERT_EQ(Img2GImg(18, 99, data.data(), 10, flagged.data(), 0), 1);
    int length = 0;
    Bytes out(20457);
    EXPECT_EQ(GImg2Img(flagged.data(), out.data(), &length), -2);
}

TEST(GImg, WriterRefusesWhatTheBlockCannotHold) {
    const Bytes big(20458, 5);
    Bytes block(kBlock, 0x11);
    EXPECT_EQ(Img2GImg(1, 2, big.data(), 20458, block.data(), 1), -1);
    EXPECT_EQ(Img2GImg(1, 2, big.data(), -1, block.data(), 1), -1);
    EXPECT_EQ(Img2GImg(1, 2, nullptr, 10, block.data(), 1), -1);
    EXPECT_EQ(block, Bytes(kBlock, 0x11));
    EXPECT_EQ(Img2GImg(1, 2, big.data(), 10, nullptr, 1), -1);
    int length = 0;
    EXPECT_EQ(GImg2Img(nullptr, block.data(), &length), -1);
}

// Plain-packed native template: {x, y, angle} in half pixels and degrees.
Bytes native_template(const std::vector<std::array<int, 3>>& mins) {
    Bytes t(1024, 0);
    t[0] = 4;
    t[1] = static_cast<uint8_t>(mins.size());
    t[2] = 60;
    for (std::size_t i = 0; i < mins.size(); ++i) {
        const uint32_t w = static_cast<uint32_t>(mins[i][0]) << 24 | static_cast<uint32_t>(mins[i][1]) << 16 |
                           static_cast<uint32_t>(mins[i][2]);
        for (int b = 0; b < 4; ++b) t[56 + 4 * i + b] = static_cast<uint8_t>(w >> (24 - 8 * b));
    }
    unsigned sum = 0;
    for (uint8_t v : t) sum += v;
    t[3] = static_cast<uint8_t>(sum);
    return t;
}

TEST(Census, CountsCardMinutiaeNearTheScaledNativeOnes) {
    // The card holds the half-pixel minutiae of `source` at full pixels (x 2h).
    const std::vector<std::array<int, 3>> source = {
        {20, 30, 10}, {60, 90, 200}, {100, 40, 2}, {40, 150, 300}};
    Bytes card(512, 0);
    ASSERT_EQ(TransTemplet04TStandard(native_template(source).data(), card.data(), 18, 99), 0);

    // A native template whose coordinates, scaled by 1.28, land on the card.
    auto scaled = [](int full) { return (full * 25 + 31) / 32; };
    std::vector<std::array<int, 3>> same;
    for (const auto& m : source) same.push_back({scaled(2 * m[0]), scaled(2 * m[1]), m[2]});
    EXPECT_EQ(CensusData(card.data(), native_template(same).data()), 100);

    // Angles: 5 degrees off still counts, 6 does not; 358 against 2 counts.
    auto turned = same;
    turned[0][2] = 15;   // 10 -> 15: 5 off
    turned[1][2] = 206;  // 200 -> 206: 6 off
    turned[2][2] = 358;  // 2 -> 358: 356 apart, round the circle
    EXPECT_EQ(CensusData(card.data(), native_template(turned).data()), 75);

    // Positions 4 pixels off miss.
    auto moved = same;
    moved[3][0] += 4;  // 3 half pixels ... scaled: at least 4 pixels
    EXPECT_EQ(CensusData(card.data(), native_template(moved).data()), 75);

    // The template the card was written from has another scale: 1.28 h
    // against 2 h, so almost nothing lines up.
    EXPECT_LE(CensusData(card.data(), native_template(source).data()), 25);

    Bytes broken = card;
    broken[511] ^= 1;
    EXPECT_EQ(CensusData(broken.data(), native_template(same).data()), -1);
    Bytes bad_native = native_template(same);
    bad_native[3] ^= 1;
    EXPECT_EQ(CensusData(card.data(), bad_native.data()), -1);
    EXPECT_EQ(CensusData(nullptr, bad_native.data()), -1);
}

}  // namespace
