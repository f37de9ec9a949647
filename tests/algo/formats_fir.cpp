// Finger image records (ISO/IEC 19794-4, 2005 and 2011 editions): the
// header bytes as written, JPEG and JPEG 2000 records of real prints read
// back and checked against independent decoders, the JPEG and JPEG 2000
// size walks, hostile records, and the older raw-view and minutiae-record
// builders.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fpalgo.h"
#include "fpalgo_engine.h"
#include "kit/bytes.h"
#include "testkit.h"
#include "testkit_codec.h"
#include "testkit_iso.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Compression codes as they appear in a record's compression byte: offset 29 of a 2005 record, and
// the byte after the bit depth in a 2011 record.
constexpr int kJpeg = 3, kJ2k = 4;

// Every real-print test draws from the one dataset, so callers only name the file.
imageio::GrayImage print(const char* file) { return testkit::load_print("fvc2002_db1_b", file); }

// Builds a 2005 record for version 0 and a 2011 record for any other version through the
// size-window builders. It returns an empty vector on any result but FP_OK, and stores that result
// in rc when rc is given.
Bytes build(int version, int compression, const imageio::GrayImage& img, int minBytes, int maxBytes,
            int* rc = nullptr) {
    // Room for the header (57 bytes for 2011, 46 for 2005) plus one byte per raw pixel, so any
    // stream no larger than the raw image fits.
    Bytes out((version ? 57 : 46) + img.pixels.size(), 0);
    int len = -1;
    const int r = version ? pvGetFIR_Size_ISO_V2011(img.pixels.data(), img.width, img.height, minBytes,
                                                    maxBytes, compression, out.data(), &len)
                          : pvGetFIR_Size(img.pixels.data(), img.width, img.height, minBytes, maxBytes,
                                          compression, out.data(), &len);
    // rc is written before the early return, so callers see the failing code too.
    if (rc) *rc = r;
    if (r != FP_OK) return {};
    out.resize(static_cast<std::size_t>(len));
    return out;
}

// The outputs of the automatic reader: result, compression code, resolution, width, height and the
// decoded pixels.
struct Read {
    int rc;
    char code;
    int res, w, h;
    Bytes image;
};
// Reads into a buffer of exactly the larger of the stream and the header's
// pixels, the size the readers' callers promise.
Read read(const Bytes& rec, std::size_t room) {
    // Every field starts at zero, so a reader that fails before writing leaves zeros that a test
    // can compare.
    Read r{0, 0, 0, 0, 0, Bytes(room, 0)};
    r.rc = pvDecompressFromFIR_Auto(rec.data(), r.image.data(), &r.code, &r.res, &r.w, &r.h);
    return r;
}

Bytes stream_of(const Bytes& rec) {
    // Byte 5 is the middle digit of the version string ("010" or "020"), so '1' selects the
    // 46-byte 2005 header and anything else the 57-byte 2011 header.
    const std::size_t header = rec[5] == '1' ? 46 : 57;
    return Bytes(rec.begin() + static_cast<std::ptrdiff_t>(header), rec.end());
}

// Checks each fixed field of a 2005 record written at ratio 12 with JPEG 2000. The stream length n
// is not fixed, so only the fields derived from it are computed.
TEST(FirRecord, The2005HeaderAsWritten) {
    Bytes px(300 * 200);
    // A deterministic, non-flat pattern, so the encoder has real content to code.
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 31 >> 3);
    Bytes out(46 + px.size());
    int len = 0;
    ASSERT_EQ(pvGetFIR_Ratio(px.data(), 300, 200, 12, kJ2k, out.data(), &len), FP_OK);
    // n is the codestream length: the total length less the 32-byte general header and the 14-byte
    // view header.
    const uint32_t n = static_cast<uint32_t>(len - 46);
    const uint8_t* r = out.data();
    EXPECT_EQ(std::memcmp(r, "FIR\0" "010\0", 8), 0);
    EXPECT_EQ(kit::get_be16(r + 8), 0);
    // The record length at offset 10 is big-endian and counts the whole record. For example, a
    // 5000-byte stream gives 5046.
    EXPECT_EQ(kit::get_be32(r + 10), 46 + n);
    const std::vector<std::pair<int, int>> be16 = {{14, 0x0102}, {16, 31}, {20, 500}, {22, 500},
                                                   {24, 500},    {26, 500}, {30, 0}, {41, 300}, {43, 200}};
    for (auto [off, v] : be16) EXPECT_EQ(kit::get_be16(r + off), v) << "offset " << off;
    const std::vector<std::pair<int, int>> u8 = {{18, 1}, {19, 1}, {28, 8}, {29, 4}, {36, 0}, {37, 1},
                                                 {38, 1}, {39, 80}, {40, 0}, {45, 0}};
    for (auto [off, v] : u8) EXPECT_EQ(r[off], v) << "offset " << off;
    // The view length at offset 32 counts the 14-byte view header plus the stream.
    EXPECT_EQ(kit::get_be32(r + 32), 14 + n);
    // The stream begins right after the header with 0xFF 0x4F, the JPEG 2000 codestream start
    // marker.
    EXPECT_EQ(r[46], 0xFF);
    EXPECT_EQ(r[47], 0x4F);
}

// Same check for the 2011 edition, with a 250 x 330 image whose width and height differ, so
// swapped fields would show.
TEST(FirRecord, The2011HeaderAsWritten) {
    Bytes px(250 * 330);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 17 >> 2);
    Bytes out(57 + px.size());
    int len = 0;
    ASSERT_EQ(pvGetFIR_Ratio_ISO_V2011(px.data(), 250, 330, 12, kJ2k, out.data(), &len), FP_OK);
    const uint32_t n = static_cast<uint32_t>(len - 57);
    const uint8_t* r = out.data();
    EXPECT_EQ(std::memcmp(r, "FIR\0" "020\0", 8), 0);
    EXPECT_EQ(kit::get_be32(r + 8), 57 + n);
    // Offset 16 holds the record length less its first 16 bytes: 57 - 16 = 41, plus n.
    EXPECT_EQ(kit::get_be32(r + 16), 41 + n);
    // The data length just before the stream counts the stream alone.
    EXPECT_EQ(kit::get_be32(r + 53), n);
    for (int i = 20; i < 29; ++i) EXPECT_EQ(r[i], 0xFF) << "date byte " << i;
    const std::vector<std::pair<int, int>> be16 = {{12, 1},   {30, 0x0102}, {32, 0},   {38, 500},
                                                   {40, 500}, {42, 500},    {44, 500}, {49, 250}, {51, 330}};
    for (auto [off, v] : be16) EXPECT_EQ(kit::get_be16(r + off), v) << "offset " << off;
    const std::vector<std::pair<int, int>> u8 = {{14, 0}, {15, 1}, {29, 0}, {34, 0}, {35, 0},
                                                 {36, 0}, {37, 1}, {46, 8}, {47, 4}, {48, 0}};
    for (auto [off, v] : u8) EXPECT_EQ(r[off], v) << "offset " << off;
}

// Both editions carry the same JPEG stream. The reader must match djpeg within one grey level and
// keep at least 28 dB against the original print.
TEST(FirRecord, JpegRecordsOfRealPrintsReadBackLikeDjpeg) {
    TESTKIT_REQUIRE_DATASET("fvc2002_db1_b");
    TESTKIT_REQUIRE_TOOL("djpeg");
    const auto img = print("101_2.tif");
    for (int version : {0, 1}) {
        SCOPED_TRACE("version " + std::to_string(version));
        // A window from 0 to 200000 bytes leaves the builder free to choose its quality.
        const Bytes rec = build(version, kJpeg, img, 0, 200000);
        ASSERT_FALSE(rec.empty());
        const auto ref = testkit::djpeg_decode(stream_of(rec));
        ASSERT_EQ(ref.width, 388);
        ASSERT_EQ(ref.height, 374);
        // Room equals the print's pixel count, which is also the upper bound of the stream the
        // builder accepted.
        const Read r = read(rec, img.pixels.size());
        ASSERT_EQ(r.rc, FP_OK);
        EXPECT_EQ(r.code, kJpeg);
        EXPECT_EQ(r.res, 500);
        EXPECT_EQ(r.w, 388);
        EXPECT_EQ(r.h, 374);
        EXPECT_LE(testkit::max_abs_diff(ref.pixels.data(), r.image.data(), ref.pixels.size()), 1);
        EXPECT_GE(testkit::psnr(img.pixels.data(), r.image.data(), img.pixels.size()), 28.0);
    }
}

// JPEG 2000 counterpart of the JPEG test, with opj_decompress as the reference decoder.
TEST(FirRecord, Jpeg2000RecordsOfRealPrintsReadBackLikeOpjDecompress) {
    TESTKIT_REQUIRE_DATASET("fvc2002_db1_b");
    TESTKIT_REQUIRE_TOOL("opj_decompress");
    const auto img = print("106_5.tif");
    for (int version : {0, 1}) {
        SCOPED_TRACE("version " + std::to_string(version));
        // A window around a ratio of about 15.
        const int header = version ? 57 : 46;
        // For a 388 x 374 print, 145112 / 15 = 9674 bytes of stream, so the 2005 maximum is 46 +
        // 9674 = 9720.
        const int target = static_cast<int>(img.pixels.size() / 15);
        const Bytes rec = build(version, kJ2k, img, 0, header + target);
        ASSERT_FALSE(rec.empty());
        EXPECT_LE(rec.size(), static_cast<std::size_t>(header + target));
        const auto ref = testkit::opj_decode(stream_of(rec), ".j2k");
        ASSERT_EQ(ref.width, 388);
        const Read r = read(rec, img.pixels.size());
        ASSERT_EQ(r.rc, FP_OK);
        EXPECT_EQ(r.code, kJ2k);
        EXPECT_EQ(r.w, 388);
        EXPECT_EQ(r.h, 374);
        EXPECT_LE(testkit::max_abs_diff(ref.pixels.data(), r.image.data(), ref.pixels.size()), 1);
        EXPECT_GE(testkit::psnr(img.pixels.data(), r.image.data(), img.pixels.size()), 28.0);
    }
}

// The builder starts at quality 50 and moves in steps when the stream falls outside the window.
// The four windows below each force one path.
TEST(FirRecord, JpegWalkKeepsQuality50OrWalksDownThenUp) {
    TESTKIT_REQUIRE_DATASET("fvc2002_db1_b");
    const auto img = print("104_1.tif");
    // A maximum of 1 << 30 accepts any stream, so this is the starting quality's output.
    const Bytes q50 = build(0, kJpeg, img, 0, 1 << 30);
    ASSERT_FALSE(q50.empty());
    // Every later window is set relative to this length.
    const int l50 = static_cast<int>(q50.size());
    // A window far above the quality-50 stream: that stream, unchanged.
    EXPECT_EQ(build(0, kJpeg, img, 4 * l50, 8 * l50), q50);
    // A maximum below it: the walk goes down until the stream fits.
    const Bytes down = build(0, kJpeg, img, 0, l50 - 1);
    ASSERT_FALSE(down.empty());
    EXPECT_LE(down.size(), static_cast<std::size_t>(l50 - 1));
    // A window between two steps of ten: down past it, then up by one until
    // the stream is not shorter than the minimum.
    const Bytes up = build(0, kJpeg, img, static_cast<int>(down.size()) + 1, l50 - 1);
    ASSERT_FALSE(up.empty());
    EXPECT_GT(up.size(), down.size());
    // Out of reach below: the quality-1 stream is delivered, no error.
    int rc = -1;
    // A maximum of 60 bytes lies below anything the encoder can produce. The result is still
    // FP_OK, with a stream longer than 60 but shorter than the walked-down one.
    const Bytes tiny = build(1, kJpeg, img, 0, 60, &rc);
    EXPECT_EQ(rc, FP_OK);
    EXPECT_GT(tiny.size(), 60u);
    EXPECT_LT(tiny.size(), down.size());
}

// JPEG 2000 size walk on a synthetic 200 x 200 image, with no dataset needed.
TEST(FirRecord, Jpeg2000WalkRaisesTheRatioThenLowersIt) {
    Bytes px(200 * 200);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>((i * 7) ^ (i / 200 * 3));
    imageio::GrayImage img{200, 200, px};
    // An unbounded window yields the builder's starting-ratio stream, the reference for the halved
    // and doubled windows.
    const Bytes r10 = build(0, kJ2k, img, 0, 1 << 30);
    ASSERT_FALSE(r10.empty());
    // Halving the maximum forces higher ratios until the stream fits.
    const Bytes shorter = build(0, kJ2k, img, 0, static_cast<int>(r10.size()) / 2);
    ASSERT_FALSE(shorter.empty());
    EXPECT_LE(shorter.size(), r10.size() / 2);
    // Doubling the minimum forces lower ratios until the stream is long enough.
    const Bytes longer = build(0, kJ2k, img, static_cast<int>(r10.size()) * 2, 1 << 30);
    ASSERT_FALSE(longer.empty());
    EXPECT_GE(longer.size(), r10.size() * 2);
    // Unreachable windows are no error: ratio 100 and ratio 2 at the ends.
    int rc = -1;
    // The 2011 builder is used here, and neither end of the ratio range counts as failure.
    EXPECT_FALSE(build(1, kJ2k, img, 0, 80, &rc).empty());
    EXPECT_EQ(rc, FP_OK);
    EXPECT_FALSE(build(1, kJ2k, img, 1 << 29, 1 << 30, &rc).empty());
    EXPECT_EQ(rc, FP_OK);
}

// Shows which refusal wins when several apply: the version is checked first, then the compression
// code, then the pointers, and the image size is reached only by the encoder.
TEST(FirRecord, BuildersRefuseVersionCodeAndArgumentsInOrder) {
    Bytes px(64 * 64, 9), out(57 + px.size());
    int len = 5;
    // Version 2 is refused before anything else, and len keeps its 5.
    EXPECT_EQ(pvGetFIR_JPEG(px.data(), 64, 64, 0, 9999, kJpeg, 2, out.data(), &len), ALGO_ERR_IMAGE_FORMAT);
    EXPECT_EQ(len, 5);
    // Once the version passes, len is zeroed even though the wrong compression code is then
    // refused.
    EXPECT_EQ(pvGetFIR_JPEG(px.data(), 64, 64, 0, 9999, kJ2k, 0, out.data(), &len), ALGO_ERR_PARAM);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(pvGetFIR_JPEG2K(px.data(), 64, 64, 0, 9999, kJpeg, 1, out.data(), &len), ALGO_ERR_PARAM);
    EXPECT_EQ(pvGetFIR_JPEG2K(nullptr, 64, 64, 0, 9999, kJ2k, 1, out.data(), &len), ALGO_ERR_PARAM);
    // A zero width passes the argument checks and fails only in compression.
    EXPECT_EQ(pvGetFIR_JPEG(px.data(), 0, 64, 0, 9999, kJpeg, 0, out.data(), &len), ALGO_ERR_COMPRESS);
    EXPECT_EQ(pvGetFIR_Ratio(px.data(), 64, 64, 10, kJpeg, out.data(), &len), ALGO_ERR_PARAM);
    EXPECT_EQ(pvGetFIR_Size_ISO_V2005(px.data(), 64, 64, 0, 9999, 1, out.data(), &len), ALGO_ERR_PARAM);
    // JPEG 2000 is reached through pvCompress; JPEG only through records.
    char msg[256];
    // pvCompress refuses the JPEG code but encodes JPEG 2000. The J2K stream is then decoded back
    // through pvDecompress.
    EXPECT_EQ(pvCompress(64, 64, 500, px.data(), 10, kJpeg, out.data(), msg, &len), ALGO_ERR_PARAM);
    EXPECT_EQ(pvCompress(64, 64, 500, px.data(), 10, kJ2k, out.data(), msg, &len), FP_OK);
    EXPECT_GT(len, 0);
    Bytes back(px.size());
    int res = 0, w = 64, h = 64;
    EXPECT_EQ(pvDecompress(out.data(), len, back.data(), msg, &res, &w, &h, kJ2k), FP_OK);
    EXPECT_EQ(w, 64);
}

// pvCompressJ2k writes the stream before checking the ratio. A too-small result therefore still
// leaves len and the stream's first byte in place.
TEST(FirRecord, Jpeg2000RatioTestComesBeforeTheEncoderResult) {
    Bytes flat(1000 * 1000, 128), out(flat.size());
    char msg[256];
    int len = -1;
    // A flat image at ratio 100 codes to far less than 1/1000 of its pixels.
    EXPECT_EQ(pvCompressJ2k(1000, 1000, 500, flat.data(), 100, out.data(), msg, &len), ALGO_ERR_IMAGE_SIZE);
    EXPECT_GT(len, 0);
    EXPECT_EQ(out[0], 0xFF);
    // A refused ratio leaves no stream, which reads as a ratio too high.
    EXPECT_EQ(pvCompressJ2k(64, 64, 500, flat.data(), 0, out.data(), msg, &len), ALGO_ERR_IMAGE_SIZE);
    EXPECT_EQ(len, 0);
}

// A 2011 record written field by field: q quality blocks, and c
// certification blocks when cert is set, before the finger position.
Bytes record2011(int q, bool cert, int c, int width, int height, const Bytes& stream, int compression = kJ2k,
                 int resX = 500, int resY = 500) {
    // 35 bytes reach the quality-block count at offset 34. With no quality or certification
    // blocks, the 22-byte tail makes 57, the plain 2011 header.
    Bytes r(16 + 19);
    std::memcpy(r.data(), "FIR\0" "020\0", 8);
    kit::put_be16(r.data() + 12, 1);
    r[14] = cert ? 1 : 0;
    r[15] = 1;
    // Bytes 20 through 28 are all set to 0xFF, as the writer does.
    std::memset(r.data() + 20, 0xFF, 9);
    kit::put_be16(r.data() + 30, 0x0102);
    r[34] = static_cast<uint8_t>(q);
    // Each quality block is 5 bytes. The first byte varies per block, so blocks are not identical.
    for (int i = 0; i < q; ++i) r.insert(r.end(), {static_cast<uint8_t>(60 + i), 0, 1, 0, 0});
    if (cert) {
        // The certification count byte is written only when the flag is set, even for zero blocks,
        // so cert with c = 0 still adds one byte.
        r.push_back(static_cast<uint8_t>(c));
        for (int i = 0; i < c; ++i) r.insert(r.end(), {0, 1, 2});
    }
    // f is where the fixed tail starts. The 2011 header test reads the same fields at f = 35.
    const std::size_t f = r.size();
    r.resize(f + 22);
    r[f + 0] = 0, r[f + 1] = 0, r[f + 2] = 1;
    kit::put_be16(r.data() + f + 3, 500);
    kit::put_be16(r.data() + f + 5, 500);
    // resX and resY fill the third and fourth resolution fields, which the hostile-record test
    // makes unequal.
    kit::put_be16(r.data() + f + 7, static_cast<uint32_t>(resX));
    kit::put_be16(r.data() + f + 9, static_cast<uint32_t>(resY));
    r[f + 11] = 8;
    r[f + 12] = static_cast<uint8_t>(compression);
    r[f + 13] = 0;
    kit::put_be16(r.data() + f + 14, static_cast<uint32_t>(width));
    kit::put_be16(r.data() + f + 16, static_cast<uint32_t>(height));
    kit::put_be32(r.data() + f + 18, static_cast<uint32_t>(stream.size()));
    r.insert(r.end(), stream.begin(), stream.end());
    // Both lengths are filled last, once the stream is appended, so they match the final size.
    kit::put_be32(r.data() + 8, static_cast<uint32_t>(r.size()));
    kit::put_be32(r.data() + 16, static_cast<uint32_t>(r.size() - 16));
    return r;
}

// Makes a ratio-6 JPEG 2000 stream of a w x h pattern and optionally returns the source pixels. An
// encoder failure is reported but does not stop the caller.
Bytes j2k_stream(int w, int h, Bytes* pixels = nullptr) {
    Bytes px(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 5 + i / w);
    // The output buffer is as large as the image, which a ratio-6 stream fits.
    Bytes out(px.size());
    char msg[256];
    int len = 0;
    EXPECT_EQ(pvCompressJ2k(w, h, 500, px.data(), 6, out.data(), msg, &len), FP_OK);
    out.resize(static_cast<std::size_t>(len));
    if (pixels) *pixels = px;
    return out;
}

// Each record wraps the same stream after a different run of optional blocks. The reader must find
// the tail each time and decode the same pixels as a direct decode.
TEST(FirRecord, The2011ReaderSkipsQualityAndCertificationBlocks) {
    Bytes px;
    const Bytes s = j2k_stream(120, 90, &px);
    Bytes plain(120 * 90);
    {
        int w = 120, h = 90, res = 0;
        char msg[256];
        // The direct decode of the bare stream is the reference every record must match.
        ASSERT_EQ(pvDecompressJ2k(s.data(), static_cast<int>(s.size()), plain.data(), msg, &res, &w, &h), FP_OK);
    }
    struct Case {
        int q;
        bool cert;
        int c;
    };
    // The last case sets the certification flag with no blocks, which tests the lone count byte.
    for (const Case& c : {Case{0, false, 0}, Case{2, false, 0}, Case{1, true, 3}, Case{7, true, 0}}) {
        SCOPED_TRACE("quality blocks " + std::to_string(c.q) + " cert " + std::to_string(c.c));
        const Bytes rec = record2011(c.q, c.cert, c.c, 120, 90, s);
        const Read r = read(rec, px.size());
        ASSERT_EQ(r.rc, FP_OK);
        EXPECT_EQ(r.w, 120);
        EXPECT_EQ(r.h, 90);
        EXPECT_EQ(r.code, kJ2k);
        EXPECT_EQ(r.image, plain);
    }
}

// Each case applies one edit to a copy of a valid record and expects the automatic reader's exact
// result code.
TEST(FirRecord, ReadersRefuseHostileRecords) {
    const Bytes s = j2k_stream(60, 50);
    Bytes r2005(46 + s.size());
    // The 2005 record comes from the library's own wrapper around the same stream, so the first
    // case checks that this output reads back.
    ConvertImgToISOImg_T(s.data(), static_cast<int>(s.size()), kJ2k, 500, 60, 50, r2005.data());
    const Bytes r2011 = record2011(2, true, 1, 60, 50, s);
    const std::size_t room = 60 * 50;
    // The record is taken by value, so each edit works on its own copy and the originals stay
    // valid.
    auto with = [](Bytes r, auto edit) {
        edit(r);
        return r;
    };
    struct Case {
        const char* name;
        Bytes rec;
        int expected;
    };
    // Every 2011 field after the blocks sits s2011 bytes later than in a bare 57-byte header. For
    // example, the data length moves from 53 to 67.
    const std::size_t s2011 = 10 + 4;  // 2 quality blocks, count byte and 1 certification block
    const Case cases[] = {
        {"2005 as written", r2005, FP_OK},
        {"2011 as written", r2011, FP_OK},
        {"no FIR", with(r2005, [](Bytes& r) { r[0] = 'G'; }), ALGO_ERR_IMAGE_FORMAT},
        {"version 030", with(r2011, [](Bytes& r) { r[5] = '3'; }), ALGO_ERR_IMAGE_FORMAT},
        {"2005 unequal resolutions", with(r2005, [](Bytes& r) { kit::put_be16(r.data() + 26, 501); }),
         ALGO_ERR_IMAGE_FORMAT},
        {"2011 unequal rates", with(r2011, [&](Bytes& r) { kit::put_be16(r.data() + s2011 + 44, 250); }),
         ALGO_ERR_IMAGE_FORMAT},
        {"2005 no stream", with(Bytes(r2005.begin(), r2005.begin() + 46),
                                [](Bytes& r) { kit::put_be32(r.data() + 10, 46); }),
         ALGO_ERR_IMAGE_SIZE},
        {"2005 length shorter than the header",
         with(Bytes(r2005.begin(), r2005.begin() + 46), [](Bytes& r) { kit::put_be32(r.data() + 10, 20); }),
         ALGO_ERR_IMAGE_SIZE},
        {"2005 length no int holds", with(r2005, [](Bytes& r) { kit::put_be32(r.data() + 10, 0xFFFFFFF0u); }),
         ALGO_ERR_IMAGE_FORMAT},
        {"2005 block shorter than the stream",
         with(r2005, [&](Bytes& r) { kit::put_be32(r.data() + 32, static_cast<uint32_t>(14 + s.size() - 1)); }),
         ALGO_ERR_IMAGE_FORMAT},
        {"2011 data length past the record",
         with(r2011, [&](Bytes& r) { kit::put_be32(r.data() + s2011 + 53, static_cast<uint32_t>(s.size() + 1)); }),
         ALGO_ERR_IMAGE_FORMAT},
        {"2011 data length huge", with(r2011, [&](Bytes& r) { kit::put_be32(r.data() + s2011 + 53, 0xFFFFFFFFu); }),
         ALGO_ERR_IMAGE_FORMAT},
        {"2011 quality blocks past the record", with(r2011, [](Bytes& r) { r[34] = 255; }), ALGO_ERR_IMAGE_FORMAT},
        {"2011 certification blocks past the record", with(r2011, [](Bytes& r) { r[35 + 10] = 255; }),
         ALGO_ERR_IMAGE_FORMAT},
        {"2011 record length below its header",
         with(r2011, [](Bytes& r) { kit::put_be32(r.data() + 8, 40); }), ALGO_ERR_IMAGE_FORMAT},
        {"2011 empty stream", record2011(0, false, 0, 60, 50, Bytes{}), ALGO_ERR_IMAGE_SIZE},
        {"unknown compression", with(r2005, [](Bytes& r) { r[29] = 7; }), ALGO_ERR_PARAM},
        {"raw compression 0", with(r2005, [](Bytes& r) { r[29] = 0; }), ALGO_ERR_PARAM},
        {"header smaller than the image", with(r2005, [](Bytes& r) { kit::put_be16(r.data() + 43, 49); }),
         ALGO_ERR_DECOMPRESS},
        {"header with no pixels", with(r2005, [](Bytes& r) { kit::put_be16(r.data() + 41, 0); }),
         ALGO_ERR_IMAGE_SIZE},
        {"stream damaged", with(r2005, [](Bytes& r) { r.resize(r.size() - 30); kit::put_be32(r.data() + 10, static_cast<uint32_t>(r.size())); }),
         ALGO_ERR_DECOMPRESS},
    };
    // Results such as ALGO_ERR_DECOMPRESS for a height of 49 where the stream holds 50 show that
    // the header's size is compared with the decoded image, not only with the record's length.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record lives in a buffer of exactly its own bytes.
        const Read r = read(c.rec, std::max(room, c.rec.size()));
        EXPECT_EQ(r.rc, c.expected);
    }
    // The edition readers refuse the other edition's version.
    Bytes image(room + r2011.size());
    char code;
    int res, w, h;
    EXPECT_EQ(pvDecompressFromFIR_ISO_V2011(r2005.data(), image.data(), &code, &res, &w, &h),
              ALGO_ERR_IMAGE_FORMAT);
    // The 2005 reader checks no version, but a 2011 record's bytes 32..35 do
    // not cover the stream its bytes 10..13 would claim.
    EXPECT_EQ(pvDecompressFromFIR_ISO_V2005(r2011.data(), image.data(), &code, &res, &w, &h),
              ALGO_ERR_IMAGE_FORMAT);
    // A null record is refused as a parameter error, not a format error.
    EXPECT_EQ(pvDecompressFromFIR_Auto(nullptr, image.data(), &code, &res, &w, &h), ALGO_ERR_PARAM);
}

// The header's width and height are checked against what the JPEG stream actually decodes to.
TEST(FirRecord, JpegRecordWithAnImageWiderThanItsHeaderIsRefused) {
    Bytes px(80 * 40);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i);
    Bytes out(46 + px.size());
    int len = 0;
    ASSERT_EQ(pvGetFIR_JPEG(px.data(), 80, 40, 0, 1 << 20, kJpeg, 0, out.data(), &len), FP_OK);
    out.resize(static_cast<std::size_t>(len));
    // Header says 40 x 80: the same pixel count, but the decoded width is larger.
    kit::put_be16(out.data() + 41, 40);
    kit::put_be16(out.data() + 43, 80);
    const Read r = read(out, px.size());
    EXPECT_EQ(r.rc, ALGO_ERR_IMAGE_SIZE);
    // The decoded width is reported even though the record is refused.
    EXPECT_EQ(r.w, 80);
    // Header says 40 x 40: too little room, refused by the decoder before writing.
    kit::put_be16(out.data() + 43, 40);
    // Room is at least the stream's size, so the decoder itself finds the buffer too small.
    const Read small = read(out, std::max<std::size_t>(40 * 40, out.size() - 46));
    EXPECT_EQ(small.rc, ALGO_ERR_DECOMPRESS);
}

// ---- the older builders ------------------------------------------------------

TEST(FirViews, SameFingerAddsViewsOtherFingersAddFingers) {
    // Three constant images, each view being a 14-byte view header plus 600 pixels, so view is
    // 614.
    Bytes a(30 * 20, 1), b(30 * 20, 2), c(30 * 20, 3);
    const std::size_t view = 14 + a.size();
    Bytes rec(32 + 3 * view, 0);
    int len = 0;
    // The first call creates the record: a 32-byte general header and one view, with one finger
    // counted at byte 18.
    ASSERT_EQ(FP_ConverImgtoISOImg(a.data(), rec.data(), 30, 20, 0, 0, 5, &len), 1);
    EXPECT_EQ(len, static_cast<int>(32 + view));
    EXPECT_EQ(GetISOImgLength(rec.data()), len);
    EXPECT_EQ(rec[18], 1);
    EXPECT_EQ(rec[29], 0);
    // Same finger position 5: the view is appended, the finger count stays 1, and both views show
    // a view count of 2.
    ASSERT_EQ(FP_ConverImgtoISOImg(b.data(), rec.data(), 30, 20, 0, 1, 5, &len), 1);
    EXPECT_EQ(len, static_cast<int>(32 + 2 * view));
    EXPECT_EQ(rec[18], 1) << "one finger";
    const uint8_t* v1 = rec.data() + 32;
    const uint8_t* v2 = v1 + view;
    EXPECT_EQ(kit::get_be32(v1), view);
    EXPECT_EQ(v1[5], 2);  // count of views of the first view raised too
    EXPECT_EQ(v1[6], 1);
    EXPECT_EQ(v2[4], 5);
    EXPECT_EQ(v2[5], 2);
    EXPECT_EQ(v2[6], 2);
    // Offsets 7 and 8 of the view header hold 80 and 1, matching bytes 39 and 37 of the 2005
    // record header test.
    EXPECT_EQ(v2[8], 1);
    EXPECT_EQ(v2[7], 80);
    EXPECT_EQ(kit::get_be16(v2 + 9), 30);
    EXPECT_EQ(kit::get_be16(v2 + 11), 20);
    // Byte 14 of a view is its first pixel, and b's pixels are all 2.
    EXPECT_EQ(v2[14], 2);
    // Position 6 starts a second finger. Its view is numbered 1 of 1, and the total length at
    // offset 10 covers all three views.
    ASSERT_EQ(FP_ConverImgtoISOImg(c.data(), rec.data(), 30, 20, 0, 0, 6, &len), 1);
    EXPECT_EQ(rec[18], 2) << "a second finger";
    const uint8_t* v3 = v2 + view;
    EXPECT_EQ(v3[4], 6);
    EXPECT_EQ(v3[5], 1);
    EXPECT_EQ(v3[6], 1);
    EXPECT_EQ(kit::get_be32(rec.data() + 10), 32 + 3 * view);
    EXPECT_EQ(kit::get_be16(rec.data() + 8), 0);
}

// The first view's length is damaged to 0, to 13 (below the 14-byte view header) and to a huge
// value. Appending must still succeed without following that length.
TEST(FirViews, DamagedBlockLengthsEndTheWalk) {
    Bytes a(10 * 10, 1);
    for (uint32_t bad : {0u, 13u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(bad);
        Bytes rec(32 + 2 * (14 + a.size()), 0);
        int len = 0;
        ASSERT_EQ(FP_ConverImgtoISOImg(a.data(), rec.data(), 10, 10, 0, 0, 3, &len), 1);
        kit::put_be32(rec.data() + 32, bad);
        ASSERT_EQ(FP_ConverImgtoISOImg(a.data(), rec.data(), 10, 10, 0, 0, 3, &len), 1);
        // The length comes out as if the walk had stopped, not from the damaged field: 32 + 2 *
        // 114 = 260.
        EXPECT_EQ(len, static_cast<int>(32 + 2 * (14 + a.size())));
        EXPECT_EQ(rec[18], 2) << "the damaged view is not counted";
    }
}

// Appends ISO 19794-2 2005 minutiae records. Each one after the first adds its views without its
// 24-byte header, and byte 22 counts the views.
TEST(FirViews, AddRecordAppendsViewsAndNumbersThemPerFinger) {
    testkit::Iso2005Spec spec;
    spec.minutiae = testkit::synthetic_minutiae(12, 3);
    spec.fingerPosition = 2;
    const Bytes one = testkit::iso2005_record(spec);
    spec.minutiae = testkit::synthetic_minutiae(9, 4);
    const Bytes two = testkit::iso2005_record(spec);
    spec.fingerPosition = 7;
    const Bytes other = testkit::iso2005_record(spec);
    // Offset 8 holds each record's total length, which includes its 24-byte header.
    const uint32_t n1 = kit::get_be32(one.data() + 8), n2 = kit::get_be32(two.data() + 8);

    Bytes dst(4096, 0);
    int len = 0;
    ASSERT_EQ(FP_AddRecord_ISO(dst.data(), one.data(), &len), 1);
    EXPECT_EQ(len, static_cast<int>(n1));
    EXPECT_TRUE(std::equal(one.begin(), one.begin() + n1, dst.begin()));
    ASSERT_EQ(FP_AddRecord_ISO(dst.data(), two.data(), &len), 1);
    // For example, with n1 = 100 and n2 = 80 the result is 100 + 56 = 156, since the second header
    // is dropped.
    EXPECT_EQ(len, static_cast<int>(n1 + n2 - 24));
    EXPECT_EQ(kit::get_be32(dst.data() + 8), n1 + n2 - 24);
    EXPECT_EQ(dst[22], 2);
    const uint8_t* second = dst.data() + n1;
    EXPECT_EQ(second[0], 2);
    // The upper nibble of a view's second byte is its view number. Another view of the same finger
    // gets the first view's number plus one.
    EXPECT_EQ(second[1] >> 4, (one[25] >> 4) + 1);
    EXPECT_EQ(second[3], 9);
    ASSERT_EQ(FP_AddRecord_ISO(dst.data(), other.data(), &len), 1);
    EXPECT_EQ(dst[22], 3);
    // The third view starts at n1 + n2 - 24. It belongs to finger 7, so it keeps the number it had
    // in its own record.
    EXPECT_EQ(dst[n1 + n2 - 24 + 1] >> 4, other[25] >> 4) << "another finger keeps its view number";

    Bytes fmr = one;
    fmr[0] = 'G';
    // A wrong magic, a length of 10 (below the 24-byte header) and a null destination are each
    // refused with -1.
    EXPECT_EQ(FP_AddRecord_ISO(dst.data(), fmr.data(), &len), -1);
    fmr = one;
    kit::put_be32(fmr.data() + 8, 10);
    EXPECT_EQ(FP_AddRecord_ISO(dst.data(), fmr.data(), &len), -1);
    EXPECT_EQ(FP_AddRecord_ISO(nullptr, one.data(), &len), -1);
    // A record of no views adds nothing.
    const Bytes before(dst.begin(), dst.begin() + 1024);
    fmr = one;
    kit::put_be32(fmr.data() + 8, 24);
    ASSERT_EQ(FP_AddRecord_ISO(dst.data(), fmr.data(), &len), 1);
    EXPECT_EQ(len, static_cast<int>(kit::get_be32(before.data() + 8)));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), dst.begin()));
}

// The destination claims more views and minutiae than it holds. Appending must still place the new
// view right after the record's stated length.
TEST(FirViews, AddRecordWalkStaysInsideTheDestination) {
    testkit::Iso2005Spec spec;
    spec.minutiae = testkit::synthetic_minutiae(5, 8);
    spec.fingerPosition = 1;
    const Bytes src = testkit::iso2005_record(spec);
    Bytes dst(4096, 0);
    std::copy(src.begin(), src.end(), dst.begin());
    dst[22] = 200;  // claims 200 views
    dst[24 + 3] = 250;  // and a first view of 250 minutiae, past its length
    int len = 0;
    const uint32_t n = kit::get_be32(src.data() + 8);
    ASSERT_EQ(FP_AddRecord_ISO(dst.data(), src.data(), &len), 1);
    // The result is two copies less one header, so the view walk did not follow the bogus counts.
    EXPECT_EQ(len, static_cast<int>(2 * n - 24));
    EXPECT_EQ(dst[n + 1] >> 4, src[25] >> 4) << "no view was walked";
}

}  // namespace
