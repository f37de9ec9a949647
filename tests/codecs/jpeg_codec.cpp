// jpegcodec: round trips of real prints checked against an independent
// decoder (djpeg), the grey 500-dpi JFIF header, output that does not fit,
// and damaged or oversized streams, which must fail without writing past the
// caller's buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "jpegcodec.h"
#include "kit/bytes.h"
#include "testkit.h"
#include "testkit_codec.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The output is pixel-sized, so a stream longer than the image fails and comes back empty.
Bytes encode(const imageio::GrayImage& img, int quality) {
    Bytes out(img.pixels.size());
    int len = -1;
    if (jpegCompress(img.pixels.data(), img.width, img.height, out.data(), quality, &len) != 0) return {};
    out.resize(static_cast<std::size_t>(len));
    return out;
}

// Decodes into a heap buffer of exactly max(len, w*h) bytes, as the record
// reader does, so that ASan sees any write past it.
struct Decoded {
    // resolution starts at -7 so a refused decode can be seen to leave it alone.
    int rc, width, height, resolution;
    Bytes buf;
};
Decoded decode(const Bytes& stream, int width, int height) {
    // Room is the stream length, raised to w*h only when both are positive. A stream for 100x80
    // gets 8000 bytes, while 0x0 or -5x2000 leave the room at the stream's own length.
    std::size_t room = stream.size();
    if (width > 0 && height > 0)
        room = std::max(room, static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    Decoded d{0, width, height, -7, Bytes(room, 0)};
    // The decoder works in place: it reads the stream from the buffer's start and writes the
    // pixels over it, so the stream is copied in first.
    std::copy(stream.begin(), stream.end(), d.buf.begin());
    int aux = -1;
    d.rc = jpegDecompress(d.buf.data(), static_cast<int>(stream.size()), &d.width, &d.height,
                          &d.resolution, &aux);
    return d;
}

imageio::GrayImage print(const char* file) { return testkit::load_print("fvc2002_db1_b", file); }

TEST(JpegCodec, RealPrintsRoundTripAndMatchAnIndependentDecoder) {
    TESTKIT_REQUIRE_DATASET("fvc2002_db1_b");
    TESTKIT_REQUIRE_TOOL("djpeg");
    struct Case {
        const char* file;
        int quality;
        double min_psnr;
    };
    // Lower quality trades fidelity for length, so each case's PSNR floor drops with it.
    const Case cases[] = {{"101_1.tif", 90, 36.0}, {"103_4.tif", 50, 30.0}, {"107_2.tif", 10, 22.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " q" + std::to_string(c.quality));
        const auto img = print(c.file);
        ASSERT_EQ(img.width, 388);
        const Bytes s = encode(img, c.quality);
        ASSERT_GT(s.size(), 100u);
        const Decoded d = decode(s, img.width, img.height);
        ASSERT_EQ(d.rc, 0);
        EXPECT_EQ(d.width, 388);
        EXPECT_EQ(d.height, 374);
        // The encoder stamps 500 dpi, and the decoder must report that value back.
        EXPECT_EQ(d.resolution, 500);
        EXPECT_GE(testkit::psnr(img.pixels.data(), d.buf.data(), img.pixels.size()), c.min_psnr);

        const auto ref = testkit::djpeg_decode(s);
        ASSERT_EQ(ref.width, 388);
        ASSERT_EQ(ref.height, 374);
        // The reference decoder must agree within one grey level.
        EXPECT_LE(testkit::max_abs_diff(ref.pixels.data(), d.buf.data(), ref.pixels.size()), 1);
    }
}

TEST(JpegCodec, WritesGreyJfifAt500DotsPerInch) {
    Bytes img(64 * 48);
    for (std::size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>(i * 7);
    Bytes out(img.size());
    int len = 0;
    ASSERT_EQ(jpegCompress(img.data(), 64, 48, out.data(), 75, &len), 0);
    ASSERT_GT(len, 20);
    // SOI, then APP0 "JFIF\0" version 1.x, units 1 (inch), 500 x 500.
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0xD8);
    EXPECT_EQ(out[2], 0xFF);
    EXPECT_EQ(out[3], 0xE0);
    // APP0's payload follows its two length bytes, putting the identifier at offset 6, the version
    // at 11 and 12, units at 13, and X and Y density at 14 and 16.
    EXPECT_EQ(std::memcmp(out.data() + 6, "JFIF\0", 5), 0);
    EXPECT_EQ(out[13], 1);
    EXPECT_EQ(kit::get_be16(out.data() + 14), 500);
    EXPECT_EQ(kit::get_be16(out.data() + 16), 500);
    // One component in the frame header.
    bool one_component = false;
    // Looks for a baseline frame marker. Its component count sits 9 bytes past the 0xFF (2 marker,
    // 2 length, 1 precision, 2 height, 2 width), and the last one found decides.
    for (int i = 2; i + 9 < len; ++i)
        if (out[i] == 0xFF && out[i + 1] == 0xC0) one_component = out[i + 9] == 1;
    EXPECT_TRUE(one_component);
    // The stream must end on the end-of-image marker.
    EXPECT_EQ(out[len - 2], 0xFF);
    EXPECT_EQ(out[len - 1], 0xD9);
}

TEST(JpegCodec, LengthGrowsWithQuality) {
    TESTKIT_REQUIRE_DATASET("fvc2002_db1_b");
    const auto img = print("102_3.tif");
    std::size_t last = 0;
    // Each quality must give a strictly longer stream than the one before, starting from 0.
    for (int q : {1, 10, 30, 50, 70, 90, 100}) {
        const std::size_t n = encode(img, q).size();
        EXPECT_GT(n, last) << "quality " << q;
        last = n;
    }
}

TEST(JpegCodec, CompressRefusesBadArgumentsAndStreamsThatDoNotFit) {
    Bytes img(32 * 32, 128), out(32 * 32);
    int len = 99;
    struct Case {
        const uint8_t* image;
        int w, h, quality;
        uint8_t* out;
    };
    // Cases: null image, null output, zero width, negative height, and qualities 0 and 101, just
    // outside 1 to 100.
    const Case cases[] = {{nullptr, 32, 32, 50, out.data()}, {img.data(), 32, 32, 50, nullptr},
                          {img.data(), 0, 32, 50, out.data()}, {img.data(), 32, -1, 50, out.data()},
                          {img.data(), 32, 32, 0, out.data()}, {img.data(), 32, 32, 101, out.data()}};
    for (const Case& c : cases) {
        len = 99;
        EXPECT_NE(jpegCompress(c.image, c.w, c.h, c.out, c.quality, &len), 0);
        EXPECT_EQ(len, 0);
    }
    // A null length pointer can only be checked for refusal.
    EXPECT_NE(jpegCompress(img.data(), 32, 32, out.data(), 50, nullptr), 0);

    // Noise at quality 100 codes to more bytes than the pixels: no room.
    const Bytes noise = testkit::random_bytes(64 * 64, 3);
    Bytes small(noise.size());
    len = 99;
    EXPECT_NE(jpegCompress(noise.data(), 64, 64, small.data(), 100, &len), 0);
    EXPECT_EQ(len, 0);
}

TEST(JpegCodec, DecodeRefusesAnImageLargerThanTheBuffer) {
    Bytes img(100 * 80);
    for (std::size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>(i % 251);
    Bytes s(img.size());
    int len = 0;
    ASSERT_EQ(jpegCompress(img.data(), 100, 80, s.data(), 60, &len), 0);
    s.resize(static_cast<std::size_t>(len));

    struct Case {
        int w, h;
        bool ok;
    };
    // 80x100 has the same 8000 bytes as 100x80. 100x79 is one row short. 10x10 and the
    // non-positive sizes leave only the stream's own length as room.
    const Case cases[] = {{100, 80, true}, {80, 100, true}, {100, 79, false}, {10, 10, false},
                          {0, 0, false},   {-5, 2000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const Decoded d = decode(s, c.w, c.h);
        EXPECT_EQ(d.rc == 0, c.ok);
        if (c.ok) {
            EXPECT_EQ(d.width, 100);
            EXPECT_EQ(d.height, 80);
        } else {
            // Refused before anything was written: the stream is still there.
            EXPECT_TRUE(std::equal(s.begin(), s.end(), d.buf.begin()));
            EXPECT_EQ(d.width, c.w);
            // resolution keeps its -7 start value.
            EXPECT_EQ(d.resolution, -7);
        }
    }
}

TEST(JpegCodec, DecodeRefusesEmptyTruncatedAndDamagedStreams) {
    Bytes img(120 * 90);
    for (std::size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>((i * 13) ^ (i >> 5));
    Bytes s(img.size());
    int len = 0;
    ASSERT_EQ(jpegCompress(img.data(), 120, 90, s.data(), 80, &len), 0);
    s.resize(static_cast<std::size_t>(len));

    int w = 120, h = 90, res = 0, aux = 0;
    Bytes buf(img.size());
    // buf is all zeros, and each call is refused for its argument alone.
    EXPECT_NE(jpegDecompress(buf.data(), 0, &w, &h, &res, &aux), 0);
    EXPECT_NE(jpegDecompress(nullptr, len, &w, &h, &res, &aux), 0);
    EXPECT_NE(jpegDecompress(buf.data(), len, &w, &h, &res, nullptr), 0);

    // Every shorter prefix is refused.
    for (std::size_t cut = 1; cut < s.size(); cut += (cut < 700 ? 1 : 37)) {
        // Prefixes are cut one byte at a time up to 700, then every 37th byte.
        const Decoded d = decode(Bytes(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(cut)), 120, 90);
        EXPECT_NE(d.rc, 0) << "prefix of " << cut << " bytes";
    }
    // Garbage and flipped bytes: refused or decoded, never past the buffer.
    EXPECT_NE(decode(testkit::random_bytes(2000, 11), 120, 90).rc, 0);
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        Bytes bad = s;
        const Bytes r = testkit::random_bytes(4, seed);
        // Flips at least one bit of one randomly chosen byte.
        bad[(r[0] | r[1] << 8) % bad.size()] ^= static_cast<uint8_t>(r[2] | 1);
        const Decoded d = decode(bad, 120, 90);
        // A stream that survives damage must not claim more pixels than the 120x90 room.
        if (d.rc == 0) {
            EXPECT_LE(d.width * d.height, 120 * 90);
        }
    }
}

}  // namespace
