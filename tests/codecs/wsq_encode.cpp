// The WSQ encoder through its C entry point: a test vector with the
// reference encoder's published results, the stream's framing and comment,
// the in-place size limit, argument checks, and round trips over the bit
// rates the compression services use.  Calls from several threads are in
// wsq_concurrency.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "wsq_testing.h"
#include "wsqcodec.h"

namespace {

using wsqtest::Bytes;
using wsqtest::decode;
using wsqtest::encode;

// A test vector built from integers only: 388 x 374, a banded pattern with
// 4-bit noise from a linear congruential generator.
Bytes test_vector() {
    Bytes img(388 * 374);
    uint32_t s = 12345;
    for (int y = 0; y < 374; ++y)
        for (int x = 0; x < 388; ++x) {
            s = 1103515245u * s + 12345u;
            const int noise = (s >> 16) & 15;
            const int t = (x + 2 * y + (x * x + y * y) / 128) % 24;
            img[y * 388 + x] = static_cast<uint8_t>(50 + 13 * std::abs(t - 12) + noise);
        }
    return img;
}

// The (exponent, value) pair at an offset.
std::pair<int, int> pair_at(const Bytes& s, size_t at) { return {s[at], (s[at + 1] << 8) | s[at + 2]}; }

TEST(WsqEncode, TestVectorMatchesReferenceEncoder) {
    const Bytes img = test_vector();
    uint64_t sum = 0;
    for (uint8_t p : img) sum += p;
    ASSERT_EQ(sum, 19660619u);  // the vector is built as published
    ASSERT_EQ(std::vector<int>(img.begin(), img.begin() + 8), (std::vector<int>{218, 197, 185, 177, 169, 154, 141, 125}));

    const Bytes s = encode(img, 388, 374, 0.75f);
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.size(), 8157u);
    const auto segs = wsqtest::segments(s);
    std::vector<size_t> at;
    for (const auto& g : segs) at.push_back(g.at);
    EXPECT_EQ(at, (std::vector<size_t>{2, 126, 186, 577, 596, 659, 956, 1080, 4288, 8155}));

    const auto* sof = wsqtest::find_segment(segs, 0xA2);
    ASSERT_TRUE(sof);
    EXPECT_EQ(pair_at(s, sof->payload + 6), std::make_pair(2, 13549));  // M
    EXPECT_EQ(pair_at(s, sof->payload + 9), std::make_pair(4, 6681));   // R

    const auto* dqt = wsqtest::find_segment(segs, 0xA5);
    ASSERT_TRUE(dqt);
    auto Q = [&](int k) { return pair_at(s, dqt->payload + 3 + 6 * k); };
    auto Z = [&](int k) { return pair_at(s, dqt->payload + 6 + 6 * k); };
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(Q(k), std::make_pair(2, 14839)) << k;
        EXPECT_EQ(Z(k), std::make_pair(2, 17806)) << k;
    }
    EXPECT_EQ(Q(4), std::make_pair(2, 22836));
    EXPECT_EQ(Z(4), std::make_pair(2, 27403));
    EXPECT_EQ(Q(19), std::make_pair(2, 22391));
    EXPECT_EQ(Q(51), std::make_pair(2, 14924));
    EXPECT_EQ(Q(52), std::make_pair(2, 14460));
    EXPECT_EQ(Q(59), std::make_pair(2, 21102));
    EXPECT_EQ(Z(59), std::make_pair(2, 25323));
    for (int k = 60; k < 64; ++k) EXPECT_EQ(Q(k), std::make_pair(0, 0));

    const auto* dht0 = wsqtest::find_segment(segs, 0xA6, 0);
    const auto* dht1 = wsqtest::find_segment(segs, 0xA6, 1);
    ASSERT_TRUE(dht0 && dht1);
    EXPECT_EQ(Bytes(s.begin() + dht0->payload + 1, s.begin() + dht0->payload + 17),
              (Bytes{0, 2, 0, 1, 6, 6, 14, 10, 3, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Bytes(s.begin() + dht1->payload + 1, s.begin() + dht1->payload + 17),
              (Bytes{0, 2, 3, 0, 1, 1, 3, 2, 9, 15, 15, 15, 22, 15, 0, 0}));

    // The fixed transform table of the standard filters.
    const Bytes dtt = {0xFF, 0xA4, 0x00, 0x3A, 0x09, 0x07, 0x00, 0x09, 0x32, 0xD3, 0x25, 0xCD, 0x00, 0x0A, 0xE0,
                       0xF3, 0x19, 0x9A, 0x01, 0x0A, 0x41, 0xEF, 0xF1, 0x9A, 0x01, 0x0B, 0x8E, 0x27, 0x64, 0xCD,
                       0x00, 0x0B, 0xE1, 0x79, 0xA3, 0x33, 0x00, 0x09, 0x2E, 0xFF, 0x56, 0x00, 0x01, 0x0A, 0xF9,
                       0x33, 0xD3, 0x33, 0x01, 0x0B, 0xF2, 0x87, 0x21, 0x9A, 0x00, 0x0A, 0x26, 0x77, 0xDA, 0x33};
    EXPECT_EQ(Bytes(s.begin() + 126, s.begin() + 186), dtt);

    // Decoded, the stream gives nearly the pixel sum the reference decoder
    // gives for the reference stream (19660427): at most one grey level
    // on a few pixels apart.
    Bytes pixels;
    ASSERT_TRUE(decode(s, 388, 374, &pixels));
    uint64_t dsum = 0;
    for (uint8_t p : pixels) dsum += p;
    EXPECT_NEAR(static_cast<double>(dsum), 19660427.0, 50.0);
    EXPECT_EQ(std::vector<int>(pixels.begin(), pixels.begin() + 8), (std::vector<int>{210, 202, 186, 167, 149, 134, 120, 107}));

    // At 2.25 bits per pixel.
    const Bytes s2 = encode(img, 388, 374, 2.25f);
    EXPECT_EQ(s2.size(), 29941u);
    const auto segs2 = wsqtest::segments(s2);
    const auto* dqt2 = wsqtest::find_segment(segs2, 0xA5);
    ASSERT_TRUE(dqt2);
    EXPECT_EQ(pair_at(s2, dqt2->payload + 3), std::make_pair(3, 26164));
    EXPECT_EQ(pair_at(s2, dqt2->payload + 3 + 6 * 4), std::make_pair(3, 40265));
    EXPECT_EQ(pair_at(s2, dqt2->payload + 3 + 6 * 51), std::make_pair(3, 26314));
    EXPECT_EQ(pair_at(s2, dqt2->payload + 3 + 6 * 59), std::make_pair(3, 37208));
    ASSERT_TRUE(decode(s2, 388, 374, &pixels));
    dsum = 0;
    for (uint8_t p : pixels) dsum += p;
    EXPECT_NEAR(static_cast<double>(dsum), 19662636.0, 50.0);
}

TEST(WsqEncode, FramingAndComment) {
    const Bytes img = wsqtest::ridge_print(300, 260);
    struct Case {
        int ppi;
        float rate;
        const char* rate_text;
    } cases[] = {{500, 0.75f, "0.750000"}, {1000, 2.25f, "2.250000"}, {-1, 6.6f, "6.600000"}, {197, 0.65f, "0.650000"}};
    for (const auto& c : cases) {
        const Bytes s = encode(img, 300, 260, c.rate, c.ppi);
        ASSERT_GE(s.size(), 4u);
        EXPECT_EQ(s[0], 0xFF);
        EXPECT_EQ(s[1], 0xA0);
        EXPECT_EQ(s[s.size() - 2], 0xFF);
        EXPECT_EQ(s[s.size() - 1], 0xA1);
        // The comment right after SOI states the image and the rate.
        const auto segs = wsqtest::segments(s);
        ASSERT_FALSE(segs.empty());
        ASSERT_EQ(segs[0].code, 0xA8);
        const std::string com(s.begin() + segs[0].payload, s.begin() + segs[0].payload + segs[0].length);
        EXPECT_EQ(com, "NIST_COM 9\nPIX_WIDTH 300\nPIX_HEIGHT 260\nPIX_DEPTH 8\nPPI " + std::to_string(c.ppi) +
                           "\nLOSSY 1\nCOLORSPACE GRAY\nCOMPRESSION WSQ\nWSQ_BITRATE " + c.rate_text);
        Bytes pixels;
        int ppi = 0;
        ASSERT_TRUE(decode(s, 300, 260, &pixels, &ppi));
        EXPECT_EQ(ppi, c.ppi);
    }
}

TEST(WsqEncode, StreamLongerThanTheImageFails) {
    // Noise at a very high rate needs more bytes than the pixels take.
    const Bytes noise = testkit::random_bytes(64 * 64, 99);
    Bytes buf = noise;
    int len = 12345;
    EXPECT_NE(wsq_encode_new(buf.data(), 64, 64, &len, 500, 40.0f), 0);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(buf, noise);  // a failed encoding leaves the pixels alone
}

TEST(WsqEncode, RefusesBadArguments) {
    Bytes img = wsqtest::ridge_print(64, 64);
    struct Case {
        const char* what;
        unsigned char* buf;
        int w, h;
        float rate;
    } cases[] = {
        {"null buffer", nullptr, 64, 64, 0.75f},
        {"width below 32", img.data(), 31, 64, 0.75f},
        {"height below 32", img.data(), 64, 20, 0.75f},
        {"negative width", img.data(), -64, 64, 0.75f},
        {"zero rate", img.data(), 64, 64, 0.0f},
        {"negative rate", img.data(), 64, 64, -1.0f},
        {"rate not a number", img.data(), 64, 64, std::numeric_limits<float>::quiet_NaN()},
        {"infinite rate", img.data(), 64, 64, std::numeric_limits<float>::infinity()},
    };
    for (const auto& c : cases) {
        int len = 777;
        EXPECT_NE(wsq_encode_new(c.buf, c.w, c.h, &len, 500, c.rate), 0) << c.what;
        EXPECT_EQ(len, 0) << c.what;
    }
    EXPECT_NE(wsq_encode_new(img.data(), 64, 64, nullptr, 500, 0.75f), 0);
}

TEST(WsqEncode, FlatAndExtremeImages) {
    struct Case {
        const char* what;
        Bytes img;
        bool exact;  // a flat image has nothing to lose
    } cases[] = {
        {"all black", Bytes(96 * 80, 0), true},
        {"all white", Bytes(96 * 80, 255), true},
        {"flat grey", Bytes(96 * 80, 131), true},
        {"black and white halves", [] {
             Bytes b(96 * 80, 0);
             std::fill(b.begin() + b.size() / 2, b.end(), 255);
             return b;
         }(), false},
    };
    for (const auto& c : cases) {
        const Bytes s = encode(c.img, 96, 80, 0.75f);
        ASSERT_FALSE(s.empty()) << c.what;
        Bytes pixels;
        ASSERT_TRUE(decode(s, 96, 80, &pixels)) << c.what;
        double err = 0;
        for (size_t i = 0; i < pixels.size(); ++i) err += std::abs(pixels[i] - c.img[i]);
        EXPECT_LT(err / pixels.size(), 6.0) << c.what;
        if (c.exact) {
            EXPECT_EQ(pixels, c.img) << c.what;
        }
    }
}

// The 15 rates of the compression services' table, longest stream first.
const float kServiceRates[15] = {6.6f, 5.06f, 3.45f, 2.68f, 2.16f, 1.8f, 1.53f, 1.34f,
                                 1.19f, 1.06f, 0.95f, 0.86f, 0.77f, 0.70f, 0.65f};

TEST(WsqEncode, RealPrintOverTheServiceRates) {
    TESTKIT_REQUIRE_DATASET("fvc2002_db1_b");
    const auto print = testkit::load_print("fvc2002_db1_b", "101_1.tif");
    ASSERT_FALSE(print.empty());
    const int w = print.width, h = print.height;
    size_t previous = std::numeric_limits<size_t>::max();
    double previous_err = 0;
    for (float rate : kServiceRates) {
        const Bytes s = encode(print.pixels, w, h, rate);
        ASSERT_FALSE(s.empty()) << rate;
        // A lower rate gives a shorter stream (the rate model spends fewer
        // bits than asked on a print with much empty background).
        EXPECT_LT(s.size(), previous) << rate;
        EXPECT_LT(8.0 * s.size(), 1.1 * rate * w * h) << rate;
        previous = s.size();
        Bytes pixels;
        ASSERT_TRUE(decode(s, w, h, &pixels)) << rate;
        double err = 0;
        for (size_t i = 0; i < pixels.size(); ++i) err += std::abs(pixels[i] - print.pixels[i]);
        err /= pixels.size();
        EXPECT_GE(err + 0.05, previous_err) << rate;  // fewer bits, no better image
        EXPECT_LT(err, 12.0) << rate;
        previous_err = err;
    }
}

}  // namespace
