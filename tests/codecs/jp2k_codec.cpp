// jp2kcodec: round trips of real prints checked against an independent
// decoder (opj_decompress), the ratio as the length control, JP2 files as
// well as raw codestreams, and damaged or oversized streams, which must fail
// without writing past the caller's buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "jp2kcodec.h"
#include "kit/bytes.h"
#include "testkit.h"
#include "testkit_codec.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Sizes the output at one byte per pixel, so a stream that would need more room than the raw image
// makes the call fail. Any nonzero return becomes an empty vector, which each caller rejects with
// ASSERT_FALSE(empty) before use. On success, len holds the stream length and the buffer is cut to
// it; a 388x374 print gets 145112 bytes of room.
Bytes encode(const uint8_t* px, int w, int h, int rate) {
    Bytes out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    int len = -1;
    if (kvRawCompressJp2k(px, w, h, 1, rate, out.data(), &len) != 0) return {};
    out.resize(static_cast<std::size_t>(len));
    return out;
}
// Passes a loaded print's pixels and dimensions through unchanged.
Bytes encode(const imageio::GrayImage& img, int rate) {
    return encode(img.pixels.data(), img.width, img.height, rate);
}

// rc is the decoder's return code. width and height start as the room offered and then hold
// whatever the decoder left there. px is the output buffer.
struct Decoded {
    int rc, width, height;
    Bytes px;
};
// Decodes into a heap buffer of exactly room_w x room_h bytes.
Decoded decode(const Bytes& s, int room_w, int room_h) {
    // A zero or negative size still gets a one-byte buffer, so data() is a real pointer and the
    // decoder must refuse on the stated size alone. Otherwise room is the product; 90x70 gives
    // 6300 bytes.
    const std::size_t room = room_w > 0 && room_h > 0 ? static_cast<std::size_t>(room_w) * room_h : 1;
    // The 0xA5 fill lets a refused decode be checked byte by byte for untouched output. The room
    // also goes in as the in/out width and height the decoder compares against.
    Decoded d{0, room_w, room_h, Bytes(room, 0xA5)};
    int aux = -1;
    d.rc = kvRawDecompressJp2k(s.data(), static_cast<int>(s.size()), d.px.data(), &d.width, &d.height, &aux);
    return d;
}

// Wraps a raw codestream into a minimal JP2 file: signature, file type,
// header (image header, colour: greyscale), codestream box.
Bytes jp2_file(const Bytes& cs, int w, int h) {
    Bytes f;
    // Appends a 32-bit value big-endian, the byte order of JP2 box lengths and fields.
    auto u32 = [&](uint32_t v) {
        uint8_t b[4];
        kit::put_be32(b, v);
        f.insert(f.end(), b, b + 4);
    };
    auto text = [&](const char* t) { f.insert(f.end(), t, t + 4); };
    // Signature box: 12 bytes, type "jP  ", then its fixed four-byte payload.
    u32(12), text("jP  "), u32(0x0D0A870A);
    // File-type box of 20 bytes: brand, minor version 0, and one compatible brand.
    u32(20), text("ftyp"), text("jp2 "), u32(0), text("jp2 ");
    // Header superbox length is 45, that is 8 for its own header, 22 for ihdr and 15 for colr.
    u32(8 + 22 + 15), text("jp2h");
    // The image header stores height before width.
    u32(22), text("ihdr"), u32(static_cast<uint32_t>(h)), u32(static_cast<uint32_t>(w));
    // One component (16-bit count), bits-per-component byte 7 (8-bit unsigned), compression type
    // 7, then two zero flag bytes.
    f.push_back(0), f.push_back(1), f.push_back(7), f.push_back(7), f.push_back(0), f.push_back(0);
    // Colour box of 15 bytes: method 1 (enumerated), two zero bytes, and enumerated colourspace
    // 17.
    u32(15), text("colr"), f.push_back(1), f.push_back(0), f.push_back(0), u32(17);
    // Codestream box: its length counts its own 8-byte header plus the whole codestream.
    u32(static_cast<uint32_t>(8 + cs.size())), text("jp2c");
    f.insert(f.end(), cs.begin(), cs.end());
    return f;
}

TEST(Jp2kCodec, RealPrintsRoundTripAndMatchAnIndependentDecoder) {
    TESTKIT_REQUIRE_DATASET("fvc2002_db1_b");
    TESTKIT_REQUIRE_TOOL("opj_decompress");
    struct Case {
        const char* file;
        int rate;
        double min_psnr;
    };
    // Rate 1 is the lossless setting, hence the 99 dB floor. Higher rates shorten the stream, so
    // their floors drop.
    const Case cases[] = {{"101_1.tif", 1, 99.0}, {"104_2.tif", 5, 34.0}, {"108_6.tif", 15, 27.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " rate " + std::to_string(c.rate));
        const auto img = testkit::load_print("fvc2002_db1_b", c.file);
        // Every case relies on the dataset's 388x374 size, checked here and again after decoding.
        ASSERT_EQ(img.width, 388);
        const Bytes s = encode(img, c.rate);
        ASSERT_FALSE(s.empty());
        // 0xFF 0x4F opens a raw codestream, so the encoder writes no JP2 wrapper around it.
        EXPECT_EQ(s[0], 0xFF);
        EXPECT_EQ(s[1], 0x4F);
        const Decoded d = decode(s, img.width, img.height);
        ASSERT_EQ(d.rc, 0);
        EXPECT_EQ(d.width, 388);
        EXPECT_EQ(d.height, 374);
        EXPECT_GE(testkit::psnr(img.pixels.data(), d.px.data(), img.pixels.size()), c.min_psnr);

        // The reference decoder only has to agree within one grey level, not bit for bit.
        const auto ref = testkit::opj_decode(s, ".j2k");
        ASSERT_EQ(ref.width, 388);
        ASSERT_EQ(ref.height, 374);
        EXPECT_LE(testkit::max_abs_diff(ref.pixels.data(), d.px.data(), ref.pixels.size()), 1);

        // The same codestream inside a JP2 file decodes alike, with both decoders.
        const Bytes f = jp2_file(s, img.width, img.height);
        const Decoded dj = decode(f, img.width, img.height);
        ASSERT_EQ(dj.rc, 0);
        // The wrapped file must give exactly the raw codestream's pixels from this decoder.
        EXPECT_EQ(dj.px, d.px);
        const auto refj = testkit::opj_decode(f, ".jp2");
        ASSERT_EQ(refj.pixels.size(), d.px.size());
        EXPECT_LE(testkit::max_abs_diff(refj.pixels.data(), d.px.data(), d.px.size()), 1);
    }
}

// The bound is raw size over rate plus 5% and 200 bytes. For a 388x374 print at rate 10 that is
// 145112/10*1.05+200 = 15436.76 bytes. Each length must also be below the one before, starting
// from the raw size.
TEST(Jp2kCodec, LargerRateGivesShorterStreamNearTheRatio) {
    TESTKIT_REQUIRE_DATASET("fvc2002_db1_b");
    const auto img = testkit::load_print("fvc2002_db1_b", "105_3.tif");
    const double raw = static_cast<double>(img.pixels.size());
    std::size_t last = img.pixels.size();
    for (int rate : {2, 5, 10, 20, 50, 100}) {
        const std::size_t n = encode(img, rate).size();
        EXPECT_LT(n, last) << "rate " << rate;
        EXPECT_LE(n, raw / rate * 1.05 + 200) << "rate " << rate;
        last = n;
    }
}

TEST(Jp2kCodec, SmallAndOddSizesRoundTrip) {
    for (auto [w, h] : {std::pair{1, 1}, {3, 200}, {17, 9}, {64, 64}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        Bytes px(static_cast<std::size_t>(w) * h);
        // i*29 wraps modulo 256, so neighbouring pixels differ.
        for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 29);
        // Lossless: a tiny image's stream may not fit below the pixel count.
        Bytes out(px.size());
        int len = -1;
        const int rc = kvRawCompressJp2k(px.data(), w, h, 1, 1, out.data(), &len);
        // A refused encode must still report length 0. That size is then skipped, not failed.
        if (rc != 0) {
            EXPECT_EQ(len, 0);
            continue;
        }
        out.resize(static_cast<std::size_t>(len));
        const Decoded d = decode(out, w, h);
        ASSERT_EQ(d.rc, 0);
        EXPECT_EQ(d.px, px);
    }
}

TEST(Jp2kCodec, CompressRefusesBadArgumentsAndSetsTheLengthToZero) {
    Bytes img(32 * 32, 100), out(32 * 32);
    struct Case {
        const uint8_t* image;
        int w, h, comps, rate;
        uint8_t* out;
    };
    // Cases: null image, null output, zero width, three components, zero rate, negative rate, and
    // a 65536x65536 image whose 2^32 pixels exceed an int byte count.
    const Case cases[] = {{nullptr, 32, 32, 1, 10, out.data()}, {img.data(), 32, 32, 1, 10, nullptr},
                          {img.data(), 0, 32, 1, 10, out.data()}, {img.data(), 32, 32, 3, 10, out.data()},
                          {img.data(), 32, 32, 1, 0, out.data()}, {img.data(), 32, 32, 1, -4, out.data()},
                          {img.data(), 1 << 16, 1 << 16, 1, 10, out.data()}};
    for (const Case& c : cases) {
        // len starts at 99, so a refusal that leaves it unset fails the check.
        int len = 99;
        EXPECT_NE(kvRawCompressJp2k(c.image, c.w, c.h, c.comps, c.rate, c.out, &len), 0);
        EXPECT_EQ(len, 0);
    }
    EXPECT_NE(kvRawCompressJp2k(img.data(), 32, 32, 1, 10, out.data(), nullptr), 0);
    // Lossless noise does not fit in the pixel count.
    const Bytes noise = testkit::random_bytes(64 * 64, 5);
    Bytes small(noise.size());
    int len = 99;
    // Random bytes don't shrink losslessly below 4096 bytes, so they overflow the pixel-sized
    // output and the call must fail with len 0.
    EXPECT_NE(kvRawCompressJp2k(noise.data(), 64, 64, 1, 1, small.data(), &len), 0);
    EXPECT_EQ(len, 0);
}

TEST(Jp2kCodec, DecodeRefusesAnImageLargerThanTheBuffer) {
    Bytes px(90 * 70);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i % 241);
    const Bytes s = encode(px.data(), 90, 70, 4);
    ASSERT_FALSE(s.empty());
    struct Case {
        int w, h;
        bool ok;
    };
    // 70x90 offers the same 6300 bytes as 90x70 and is accepted. 90x69 is 6210 bytes, one row
    // short, and is refused along with the smaller rooms.
    const Case cases[] = {{90, 70, true}, {70, 90, true}, {90, 69, false}, {1, 1, false}, {0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const Decoded d = decode(s, c.w, c.h);
        EXPECT_EQ(d.rc == 0, c.ok);
        if (c.ok) {
            EXPECT_EQ(d.width, 90);
            EXPECT_EQ(d.height, 70);
        } else {
            // On refusal the width keeps the room given, and every byte keeps its 0xA5 fill,
            // proving nothing was written.
            EXPECT_EQ(d.width, c.w);
            for (uint8_t b : d.px) ASSERT_EQ(b, 0xA5);
        }
    }
}

TEST(Jp2kCodec, DecodeRefusesEmptyTruncatedAndDamagedStreams) {
    Bytes px(96 * 80);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>((i * 13) ^ (i >> 4));
    const Bytes s = encode(px.data(), 96, 80, 3);
    ASSERT_FALSE(s.empty());
    Bytes out(px.size());
    int w = 96, h = 80, aux = 0;
    // Zero length, null data and null aux must each be refused.
    EXPECT_NE(kvRawDecompressJp2k(s.data(), 0, out.data(), &w, &h, &aux), 0);
    EXPECT_NE(kvRawDecompressJp2k(nullptr, 10, out.data(), &w, &h, &aux), 0);
    EXPECT_NE(kvRawDecompressJp2k(s.data(), static_cast<int>(s.size()), out.data(), &w, &h, nullptr), 0);

    // Cuts run one byte at a time up to 300, then every 29th byte, so long streams stay cheap.
    for (std::size_t cut = 1; cut < s.size(); cut += (cut < 300 ? 1 : 29)) {
        const Decoded d = decode(Bytes(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(cut)), 96, 80);
        EXPECT_NE(d.rc, 0) << "prefix of " << cut << " bytes";
    }
    EXPECT_NE(decode(testkit::random_bytes(3000, 9), 96, 80).rc, 0);
    for (uint32_t seed = 1; seed <= 150; ++seed) {
        Bytes bad = s;
        const Bytes r = testkit::random_bytes(4, seed);
        // Two random bytes pick the position modulo the length. r[2]|1 is never zero, so at least
        // one bit flips.
        bad[(r[0] | r[1] << 8) % bad.size()] ^= static_cast<uint8_t>(r[2] | 1);
        const Decoded d = decode(bad, 96, 80);
        // A damaged stream may still decode, but it must not claim an image larger than the 96x80
        // room.
        if (d.rc == 0) {
            EXPECT_LE(d.width * d.height, 96 * 80);
        }
    }
}

}  // namespace
