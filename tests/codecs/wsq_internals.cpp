// Pieces of the WSQ codec that the reference streams do not reach: the
// 16-bit limit on Huffman code lengths, the decimal pairs of the tables,
// and the filter bank's reconstruction on small and odd-sized images.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "testkit.h"
#include "wsq_internal.h"

namespace {

TEST(WsqHuffman, LengthsAreLimitedTo16Bits) {
    // Counts growing like the Fibonacci numbers give a code tree 30 deep.
    std::array<uint32_t, 256> counts{};
    uint32_t a = 1, b = 1;
    for (int s = 1; s <= 30; ++s) {
        counts[s] = a;
        const uint32_t c = a + b;
        a = b;
        b = c;
    }
    const wsq::HuffSpec spec = wsq::build_huffman(counts);
    int n = 0;
    double kraft = 0;
    for (int l = 1; l <= 16; ++l) {
        n += spec.bits[l];
        kraft += spec.bits[l] / std::pow(2.0, l);
    }
    EXPECT_EQ(n, 30);
    EXPECT_EQ(spec.vals.size(), 30u);
    EXPECT_LT(kraft, 1.0);  // room is left: no code is all ones
    wsq::HuffEncoder enc;
    ASSERT_TRUE(wsq::make_encoder(spec, &enc));
    for (int s = 1; s <= 30; ++s) {
        ASSERT_GE(enc.len[s], 1) << s;
        EXPECT_NE(enc.code[s], (1u << enc.len[s]) - 1) << s;
    }
    // The most frequent symbols keep the shortest codes.
    EXPECT_LE(enc.len[30], enc.len[1]);
    wsq::HuffDecoder dec;
    EXPECT_TRUE(wsq::make_decoder(spec, &dec));
}

TEST(WsqScaled, DecimalPairs) {
    struct Case {
        float value;
        int e, v;
    } cases[] = {{123.587f, 2, 12359}, {0.934273f, 4, 9343}, {72.73f, 2, 7273}, {0.44f, 5, 44000},
                 {6553.4f, 1, 65534}, {6553.5f, 0, 6554}, {1.0f, 4, 10000}, {0.0f, 0, 0}};
    for (const auto& c : cases) {
        wsq::Scaled16 s;
        ASSERT_TRUE(wsq::to_scaled16(c.value, &s)) << c.value;
        EXPECT_EQ(s.e, c.e) << c.value;
        EXPECT_EQ(s.v, c.v) << c.value;
        EXPECT_NEAR(wsq::from_scaled(s.v, s.e), c.value, 1e-4 * c.value + 1e-6) << c.value;
    }
    wsq::Scaled16 s;
    EXPECT_FALSE(wsq::to_scaled16(65535.0f, &s));
    EXPECT_FALSE(wsq::to_scaled16(-1.0f, &s));
    EXPECT_FALSE(wsq::to_scaled16(std::nanf(""), &s));
}

TEST(WsqTransform, AnalysisThenSynthesisReconstructs) {
    const wsq::FilterPair f = wsq::standard_filters();
    struct Size {
        int w, h;
    } sizes[] = {{32, 32}, {33, 47}, {63, 34}, {97, 101}, {388, 374}};
    for (const auto& sz : sizes) {
        const auto noise = testkit::random_bytes(static_cast<size_t>(sz.w) * sz.h, sz.w * 1000 + sz.h);
        std::vector<float> img(noise.size());
        for (size_t i = 0; i < img.size(); ++i) img[i] = (noise[i] - 128.0f) / 1.0f;
        const std::vector<float> original = img;
        const wsq::Geometry g = wsq::make_geometry(sz.w, sz.h);
        wsq::forward_transform(img.data(), sz.w, g, f);
        wsq::inverse_transform(img.data(), sz.w, g, f);
        float worst = 0;
        for (size_t i = 0; i < img.size(); ++i) worst = std::max(worst, std::abs(img[i] - original[i]));
        EXPECT_LT(worst, 0.01f) << sz.w << "x" << sz.h;
    }
}

}  // namespace
