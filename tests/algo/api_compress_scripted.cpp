// The compression services and the WSQ side of the finger image records,
// run against a scripted WSQ codec: this executable defines wsq_encode_new
// and wsq_decode_new itself, and since libfpalgo calls them through the
// dynamic linker, these definitions take the place of the codec library's.
// Each test scripts the stream length per bit rate and records the rates
// asked for, so the bit-rate walks can be checked step by step.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fpalgo.h"
#include "fpalgo_engine.h"
#include "kit/bytes.h"
#include "wsqcodec.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Shared by the fake codec functions and the tests. SetUp resets it for each test, and
// table-driven tests assign Script{} again for each case, because SetUp runs only once per test.
struct Script {
    // Stream length for a bit-rate index; negative: the encoder fails.
    std::function<int(int index)> length = [](int) { return 1000; };
    // One entry per encoder call, failed calls included; a rate not found in gBitRate[1..15] is
    // recorded as 0.
    std::vector<int> encoded;  // bit-rate indexes asked for, in order
    // A nonzero value is returned by the fake decoder right after it records the stream, before
    // the buffer is touched.
    int decode_result = 0;
    int decode_width = 0, decode_height = 0, decode_resolution = 500;
    // Its size counts decoder calls, which shows that inputs the library refuses never reach the
    // codec.
    std::vector<int> decoded_lengths;
    Bytes last_stream;
};
Script script;

// Exact float equality against the table, so the recorded index is right only when the library
// passes a gBitRate entry unchanged.
int index_of(float bitrate) {
    for (int i = 1; i <= 15; ++i)
        if (gBitRate[i] == bitrate) return i;
    return 0;
}

// A fake stream of n bytes: SOI, a pattern, EOI.
void fake_stream(uint8_t* p, int n) {
    // i & 0x7F never yields 0xFF, so no marker pair can appear inside the pattern; n must be at
    // least 4, which wsq_encode_new checks first.
    for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(i & 0x7F);
    p[0] = 0xFF, p[1] = 0xA0, p[n - 2] = 0xFF, p[n - 1] = 0xA1;
}

class Scripted : public ::testing::Test {
protected:
    void SetUp() override { script = Script{}; }
};

}  // namespace

// The call is recorded before the length is asked for, so a length lambda that reads
// script.encoded.size() sees 1 on the first call.
extern "C" int wsq_encode_new(unsigned char* buf, int width, int height, int* outLen, int /*ppi*/,
                              float bitrate) {
    const int index = index_of(bitrate);
    script.encoded.push_back(index);
    const int n = script.length(index);
    // The 64-bit product keeps large sizes from overflowing; 1000 x 1000 leaves room for 1000000
    // bytes, so a 999-byte script passes.
    if (n < 4 || static_cast<int64_t>(n) > static_cast<int64_t>(width) * height) {
        *outLen = 0;
        return -1;
    }
    // The stream is written into buf, the same buffer the image came in.
    fake_stream(buf, n);
    *outLen = n;
    return 0;
}

extern "C" int wsq_decode_new(unsigned char* buf, int len, int* width, int* height, int* resolution,
                              int* aux) {
    script.decoded_lengths.push_back(len);
    script.last_stream.assign(buf, buf + len);
    if (script.decode_result != 0) return script.decode_result;
    // The room is the larger of the stream length and *width times *height: a 300-byte stream with
    // 200 x 200 gives 40000, while 0 x 0 leaves only the 300 bytes.
    const int64_t room = std::max<int64_t>(len, static_cast<int64_t>(*width) * *height);
    const int64_t need = static_cast<int64_t>(script.decode_width) * script.decode_height;
    // More pixels than the room fail with -1 before anything is written.
    if (need > room) return -1;
    // 0x5A marks every decoded byte, so a test can check that the last pixel, index w*h-1, was
    // reached.
    std::memset(buf, 0x5A, static_cast<std::size_t>(need));
    *width = script.decode_width;
    *height = script.decode_height;
    *resolution = script.decode_resolution;
    *aux = 0;
    return 0;
}

namespace {

// Lengths by index from a table {index 1, ..., index 15}.
std::function<int(int)> by_index(std::vector<int> table) {
    // Indexes outside 1..15, such as the 0 that index_of gives for an unknown rate, make the
    // encoding fail with -1.
    return [table](int index) { return index >= 1 && index <= 15 ? table[index - 1] : -1; };
}

// Expected message texts, compared byte for byte with what the library writes into msg.
const std::string kBadIndex = "\xd1\xb9\xcb\xf5\xb1\xb6\xca\xfd\xb2\xce\xca\xfd\xb4\xed\xce\xf3";
const std::string kEncodeFailed = "\xd1\xb9\xcb\xf5\xca\xa7\xb0\xdc";
const std::string kDecodeFailed = "\xb8\xb4\xcf\xd6\xca\xa7\xb0\xdc";

TEST(CompressTable, FifteenRatesFallingWithTheIndex) {
    // Slot 0 is unused; the rates fall strictly from 6.6 at index 1 to 0.65 at index 15.
    const float expected[16] = {0, 6.6f, 5.06f, 3.45f, 2.68f, 2.16f, 1.8f, 1.53f, 1.34f, 1.19f, 1.06f,
                                0.95f, 0.86f, 0.77f, 0.70f, 0.65f};
    for (int i = 1; i <= 15; ++i) {
        EXPECT_FLOAT_EQ(gBitRate[i], expected[i]) << i;
        if (i > 1) {
            EXPECT_LT(gBitRate[i], gBitRate[i - 1]);
        }
    }
}

TEST_F(Scripted, OlderEncoderRefusesAnIndexOutsideTheTable) {
    Bytes img(200 * 200, 100), out(img.size());
    for (int index : {0, 16, -3}) {
        char msg[256];
        // msg is filled with 'x' first, so the expected text has to be written, terminator
        // included.
        std::memset(msg, 'x', sizeof msg);
        int len = 77;
        EXPECT_EQ(KV_FP_Compress(200, 200, 500, img.data(), index, out.data(), msg, &len), -1);
        EXPECT_EQ(std::string(msg), kBadIndex);
        // A refused index leaves len as the caller set it, and nothing is encoded.
        EXPECT_EQ(len, 77);
    }
    EXPECT_TRUE(script.encoded.empty());
}

TEST_F(Scripted, OlderEncoderReencodesWhileTheStreamIsTooLong) {
    struct Case {
        int index;
        std::vector<int> lengths;   // by index 1..15
        std::vector<int> expected;  // indexes encoded
        int result_len;
    };
    std::vector<int> shrinking(15);
    for (int i = 0; i < 15; ++i) shrinking[i] = 26000 - 1000 * i;  // index 7 gives 20000
    // A stream longer than 20457 bytes is encoded again one index higher, up to index 15, whose
    // stream is kept at any length. In the last case indexes 3 to 6 give 24000 down to 21000
    // bytes, so the walk stops at 7.
    const Case cases[] = {
        {15, std::vector<int>(15, 30000), {15}, 30000},                 // delivered as it is at 15
        {14, std::vector<int>(15, 20458), {14, 15}, 20458},             // one more at 15
        {14, std::vector<int>(15, 20457), {14}, 20457},                 // limit itself is kept
        {3, shrinking, {3, 4, 5, 6, 7}, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("index " + std::to_string(c.index));
        script = Script{};
        script.length = by_index(c.lengths);
        Bytes img(300 * 300, 90), out(img.size(), 0);
        char msg[256] = {};
        int len = -1;
        ASSERT_EQ(KV_FP_Compress(300, 300, 500, img.data(), c.index, out.data(), msg, &len), 1);
        EXPECT_EQ(script.encoded, c.expected);
        EXPECT_EQ(len, c.result_len);
        EXPECT_EQ(out[0], 0xFF);
        EXPECT_EQ(out[len - 1], 0xA1);
        EXPECT_EQ(msg[0], 0) << "no text on success";
    }
}

TEST_F(Scripted, OlderEncoderFailureTellsItsText) {
    script.length = [](int) { return -1; };
    Bytes img(100 * 100, 1), out(img.size());
    char msg[256] = {};
    int len = 55;
    // A failed encoding gives -9 and its text while len keeps 55; pvCompressWSQ, on the next call,
    // returns ALGO_ERR_COMPRESS and sets len to 0.
    EXPECT_EQ(KV_FP_Compress(100, 100, 500, img.data(), 4, out.data(), msg, &len), -9);
    EXPECT_EQ(std::string(msg), kEncodeFailed);
    EXPECT_EQ(len, 55);
    EXPECT_EQ(pvCompressWSQ(100, 100, 500, img.data(), 4, out.data(), msg, &len), ALGO_ERR_COMPRESS);
    EXPECT_EQ(len, 0);
    // A null image ends in the same -9 as a failed encoding.
    EXPECT_EQ(KV_FP_Compress(100, 100, 500, nullptr, 4, out.data(), msg, &len), -9);
}

TEST_F(Scripted, RatioAbove1000To1IsRefusedButDelivered) {
    // 1000 x 1000 is 1000000 pixels: a 999-byte stream goes past a 1000:1 ratio and is refused,
    // while a 1000-byte stream is exactly 1000:1 and passes. In both cases len and out still hold
    // the stream.
    Bytes img(1000 * 1000, 7), out(img.size(), 0);
    char msg[256];
    struct Case {
        int len, result;
    };
    for (const Case& c : {Case{999, ALGO_ERR_IMAGE_SIZE}, Case{1000, FP_OK}}) {
        script.length = [&](int) { return c.len; };
        std::memset(msg, 'x', sizeof msg);
        int len = -1;
        EXPECT_EQ(pvCompressWSQ(1000, 1000, 500, img.data(), 8, out.data(), msg, &len), c.result);
        EXPECT_EQ(len, c.len);
        EXPECT_EQ(out[c.len - 1], 0xA1);
        for (char ch : msg) ASSERT_EQ(ch, 0) << "the message buffer is cleared";
    }
}

TEST_F(Scripted, DecodersCheckTheMarkersAndMapTheCodecResult) {
    Bytes stream(300);
    fake_stream(stream.data(), 300);
    Bytes image(200 * 200, 0);
    char msg[256] = {};
    int res = 0, w = 200, h = 200;
    script.decode_width = 150, script.decode_height = 120, script.decode_resolution = 500;
    // w and h give a 200 x 200 room; the decoded 150 x 120 is reported back, with resolution 500.
    EXPECT_EQ(KV_FP_Decompress(stream.data(), 300, image.data(), msg, &res, &w, &h), 1);
    EXPECT_EQ(w, 150);
    EXPECT_EQ(h, 120);
    EXPECT_EQ(res, 500);
    EXPECT_EQ(script.last_stream, stream) << "the stream is decoded in the image buffer";

    Bytes bad = stream;
    bad[299] = 0xD9;  // JPEG's end marker, not WSQ's
    std::fill(image.begin(), image.end(), 0x11);
    w = h = 200;
    // A wrong end marker is refused as a format error, -100 here and ALGO_ERR_IMAGE_FORMAT from
    // pvDecompressWSQ, without calling the codec.
    EXPECT_EQ(KV_FP_Decompress(bad.data(), 300, image.data(), msg, &res, &w, &h), -100);
    EXPECT_EQ(pvDecompressWSQ(bad.data(), 300, image.data(), msg, &res, &w, &h), ALGO_ERR_IMAGE_FORMAT);
    // Empty and too short streams (len 0 on a real buffer included).
    for (const Bytes& tiny : {Bytes{0xFF, 0xA0, 0xFF, 0xA1}, Bytes{0xFF}, Bytes{0xFF, 0xA0}, Bytes{0xFF, 0xA0, 0xA1}}) {
        // The full four-byte pair is passed with length 0, and the other three with their own
        // lengths 1, 2 and 3; none of these is long enough to hold both markers.
        const int n = tiny.size() == 4 ? 0 : static_cast<int>(tiny.size());
        EXPECT_EQ(pvDecompressWSQ(tiny.data(), n, image.data(), msg, &res, &w, &h), ALGO_ERR_IMAGE_FORMAT);
    }
    EXPECT_EQ(image[0], 0x11) << "nothing written";
    // Only the first, well-formed stream reached the fake codec.
    EXPECT_EQ(script.decoded_lengths.size(), 1u);

    script.decode_result = -4;
    // A codec failure (-4) becomes -9 with kDecodeFailed, or ALGO_ERR_DECOMPRESS; pvDecompress
    // refuses code 3 as a parameter error.
    EXPECT_EQ(KV_FP_Decompress(stream.data(), 300, image.data(), msg, &res, &w, &h), -9);
    EXPECT_EQ(std::string(msg), kDecodeFailed);
    EXPECT_EQ(pvDecompressWSQ(stream.data(), 300, image.data(), msg, &res, &w, &h), ALGO_ERR_DECOMPRESS);
    EXPECT_EQ(pvDecompress(stream.data(), 300, image.data(), msg, &res, &w, &h, 3), ALGO_ERR_PARAM);
}

TEST_F(Scripted, OldDecoderChecksTheLengthAndTheExpectedImage) {
    Bytes rec(2 + 400);
    // The older record starts with the stream length in two little-endian bytes: 400 is 0x0190,
    // stored as 0x90 then 0x01.
    rec[0] = 400 & 0xFF, rec[1] = 400 >> 8;
    fake_stream(rec.data() + 2, 400);
    Bytes image(100 * 100);
    char msg[256] = {};
    script.decode_width = 100, script.decode_height = 100, script.decode_resolution = 500;
    EXPECT_EQ(KV_FP_Decompress_old(100, 100, 500, rec.data(), image.data(), msg), 1);
    EXPECT_EQ(script.decoded_lengths.back(), 400);
    // A given resolution of 510 differs from the decoded 500, and later the decoded width 90
    // differs from the given 100: both fail with -9.
    EXPECT_EQ(KV_FP_Decompress_old(100, 100, 510, rec.data(), image.data(), msg), -9);
    EXPECT_EQ(std::string(msg), kDecodeFailed);
    script.decode_width = 90;
    std::memset(msg, 0, sizeof msg);
    EXPECT_EQ(KV_FP_Decompress_old(100, 100, 500, rec.data(), image.data(), msg), -9);
    // A stream longer than the image buffer, or none at all, is refused undecoded.
    const std::size_t calls = script.decoded_lengths.size();
    Bytes small(10 * 10);
    // 400 bytes of stream cannot fit a 10 x 10 buffer of 100 bytes; after that a zero length is
    // refused too.
    EXPECT_EQ(KV_FP_Decompress_old(10, 10, 500, rec.data(), small.data(), msg), -9);
    rec[0] = rec[1] = 0;
    EXPECT_EQ(KV_FP_Decompress_old(100, 100, 500, rec.data(), image.data(), msg), -9);
    EXPECT_EQ(script.decoded_lengths.size(), calls);
}

TEST_F(Scripted, CompressDispatchesByCode) {
    Bytes img(64 * 64, 50), out(img.size());
    char msg[256];
    int len = 9;
    // Codes 3 and 0 are refused before any encoding; code 2 encodes at the given index 5 and
    // delivers the scripted 200 bytes.
    EXPECT_EQ(pvCompress(64, 64, 500, img.data(), 5, 3, out.data(), msg, &len), ALGO_ERR_PARAM);
    EXPECT_EQ(pvCompress(64, 64, 500, img.data(), 5, 0, out.data(), msg, &len), ALGO_ERR_PARAM);
    EXPECT_TRUE(script.encoded.empty());
    script.length = [](int) { return 200; };
    EXPECT_EQ(pvCompress(64, 64, 500, img.data(), 5, 2, out.data(), msg, &len), FP_OK);
    EXPECT_EQ(script.encoded, std::vector<int>{5});
    EXPECT_EQ(len, 200);
}

// The window walk of pvFP_CompressWSQ_Rize and of the WSQ record builder
// share their steps: one table serves both.
struct WalkCase {
    const char* name;
    std::vector<int> lengths;  // by index 1..15
    // The window for the stream length; the cases include min above max and a negative max.
    int min, max;
    int result;
    std::vector<int> expected;  // indexes encoded
    int delivered;              // stream length on success
};

std::vector<WalkCase> walk_cases() {
    std::vector<int> falling(15);
    // falling[i-1] is the length at index i, 16000 - 1000 * i: index 12 gives 4000 and index 7
    // gives 9000.
    for (int i = 0; i < 15; ++i) falling[i] = 15000 - 1000 * i;  // index 10 gives 6000
    // Every walk first encodes index 10 twice. Going up it stops at index 14 even when 14 is still
    // too long; going down it continues to index 1.
    return {
        {"in the window at once", falling, 5000, 7000, FP_OK, {10}, 6000},
        {"too long: 10 again, then up", falling, 0, 4500, FP_OK, {10, 10, 11, 12}, 4000},
        {"too long even at 14", falling, 0, 1500, ALGO_ERR_COMPRESS, {10, 10, 11, 12, 13, 14}, 0},
        {"too short: 10 again, then down", falling, 8500, 20000, FP_OK, {10, 10, 9, 8, 7}, 9000},
        {"too short even at 1", falling, 16000, 20000, ALGO_ERR_COMPRESS,
         {10, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 0},
        // min above max: the downward walk ends on the first stream not
        // shorter than min, though it is longer than max.
        {"min above max", falling, 8500, 4500, FP_OK, {10, 10, 11, 12, 10, 9, 8, 7}, 9000},
        {"negative max", falling, 0, -5, ALGO_ERR_COMPRESS, {10, 10, 11, 12, 13, 14}, 0},
        {"huge min", falling, INT_MAX, INT_MAX, ALGO_ERR_COMPRESS, {10, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 0},
    };
}

TEST_F(Scripted, RizeWalksTheIndexAndEndsOnEveryInput) {
    Bytes img(400 * 400, 128), out(img.size());
    for (const WalkCase& c : walk_cases()) {
        SCOPED_TRACE(c.name);
        script = Script{};
        script.length = by_index(c.lengths);
        char msg[256] = {};
        int len = -1;
        EXPECT_EQ(pvFP_CompressWSQ_Rize(400, 400, 500, img.data(), c.min, c.max, out.data(), msg, &len),
                  c.result);
        EXPECT_EQ(script.encoded, c.expected);
        if (c.result == FP_OK) {
            EXPECT_EQ(len, c.delivered);
            EXPECT_EQ(out[len - 1], 0xA1);
        }
    }
}

TEST_F(Scripted, RizeFailsOnAFirstFailureAndOnAnEmptyResult) {
    Bytes img(400 * 400, 128), out(img.size());
    char msg[256] = {};
    int len = -1;
    script.length = [](int) { return -1; };
    EXPECT_EQ(pvFP_CompressWSQ_Rize(400, 400, 500, img.data(), 0, 100000, out.data(), msg, &len),
              ALGO_ERR_COMPRESS);
    // With every encoding failing, the walk ends after its single first call at index 10.
    EXPECT_EQ(script.encoded, std::vector<int>{10});
    // Only the first encoding works: the walk's failures read as length 0,
    // which meets a window from 0 but is no stream to deliver.
    script = Script{};
    // Only the call that leaves one entry in encoded gets 9000 bytes, which is above the 5000
    // limit.
    script.length = [](int) { return script.encoded.size() == 1 ? 9000 : -1; };
    EXPECT_EQ(pvFP_CompressWSQ_Rize(400, 400, 500, img.data(), 0, 5000, out.data(), msg, &len),
              ALGO_ERR_COMPRESS);
    // The failed repeat at 10 ends the walk, so no other index is tried.
    EXPECT_EQ(script.encoded, (std::vector<int>{10, 10}));
}

TEST_F(Scripted, WsqRecordBuilderWalksLikeRizeWithinTheRecordWindow) {
    Bytes img(400 * 400, 128);
    for (int version : {0, 1}) {
        // A version 0 record puts a 46-byte header before the stream, a version 1 record a 57-byte
        // one.
        const int header = version == 0 ? 46 : 57;
        for (const WalkCase& c : walk_cases()) {
            SCOPED_TRACE(std::string(c.name) + " version " + std::to_string(version));
            if (c.min == INT_MAX || c.max < 0) continue;  // the record window is shifted by the header
            script = Script{};
            script.length = by_index(c.lengths);
            Bytes out(header + img.size(), 0);
            int len = -1;
            // Adding the header to both bounds makes the record window match each case's stream
            // window; the stream then starts at out[header] with the 0xFF 0xA0 pair.
            const int r = pvGetFIR_WSQ(img.data(), 400, 400, c.min + header, c.max + header, 2, version,
                                       out.data(), &len);
            EXPECT_EQ(r, c.result);
            EXPECT_EQ(script.encoded, c.expected);
            if (r == FP_OK) {
                EXPECT_EQ(len, header + c.delivered);
                // The code passed in, 2, is found at byte 29 of a version 0 record and at byte 47
                // of a version 1 record.
                EXPECT_EQ(out[version == 0 ? 29 : 47], 2);
                EXPECT_EQ(out[header], 0xFF);
                EXPECT_EQ(out[header + 1], 0xA0);
                EXPECT_EQ(out[len - 1], 0xA1);
            } else {
                EXPECT_EQ(len, 0);
            }
        }
    }
}

TEST_F(Scripted, RecordBuilderChecksVersionThenCode) {
    Bytes img(100 * 100, 1), out(57 + img.size());
    int len = 31;
    // Version 2 is refused before the code is looked at and leaves len at 31; version 0 with code
    // 3 then fails on the code and sets len to 0.
    EXPECT_EQ(pvGetFIR_WSQ(img.data(), 100, 100, 0, 10000, 3, 2, out.data(), &len), ALGO_ERR_IMAGE_FORMAT);
    EXPECT_EQ(len, 31) << "version first, length untouched";
    EXPECT_EQ(pvGetFIR_WSQ(img.data(), 100, 100, 0, 10000, 3, 0, out.data(), &len), ALGO_ERR_PARAM);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(pvGetFIR_Size(img.data(), 100, 100, 0, 10000, 5, out.data(), &len), ALGO_ERR_PARAM);
    EXPECT_TRUE(script.encoded.empty());
    // A window from 0 up to the index-10 stream gives the index-10 stream.
    script.length = [](int index) { return 3000 - 100 * index; };
    EXPECT_EQ(pvGetFIR_Size(img.data(), 100, 100, 0, 46 + 2000, 2, out.data(), &len), FP_OK);
    EXPECT_EQ(script.encoded, std::vector<int>{10});
    EXPECT_EQ(len, 46 + 2000);
    // Big-endian fields: the whole record length 2046 at offset 10, and the stream length plus 14,
    // which is 2014, at offset 32.
    EXPECT_EQ(kit::get_be32(out.data() + 10), 46u + 2000u);
    EXPECT_EQ(kit::get_be32(out.data() + 32), 14u + 2000u);
}

TEST_F(Scripted, RatioRecordsCarryTheStreamOfTheGivenIndex) {
    Bytes img(200 * 150, 1), out(57 + img.size());
    // 100 * index makes the stream length show which index was used: 700 bytes at 7, 900 at 9.
    script.length = [](int index) { return 100 * index; };
    int len = 0;
    EXPECT_EQ(pvGetFIR_Ratio(img.data(), 200, 150, 7, 2, out.data(), &len), FP_OK);
    EXPECT_EQ(len, 46 + 700);
    // Four bytes are compared, so "010" must be followed by a zero byte.
    EXPECT_EQ(std::memcmp(out.data() + 4, "010", 4), 0);
    EXPECT_EQ(pvGetFIR_Ratio_ISO_V2011(img.data(), 200, 150, 9, 2, out.data(), &len), FP_OK);
    EXPECT_EQ(len, 57 + 900);
    EXPECT_EQ(kit::get_be32(out.data() + 53), 900u);
    // Code 3 fails as a parameter error; index 16, past the table, fails as a compression error.
    EXPECT_EQ(pvGetFIR_Ratio(img.data(), 200, 150, 7, 3, out.data(), &len), ALGO_ERR_PARAM);
    EXPECT_EQ(pvGetFIR_Ratio(img.data(), 200, 150, 16, 2, out.data(), &len), ALGO_ERR_COMPRESS);
}

TEST_F(Scripted, WsqRecordReaderBoundsTheDecodedImageByTheHeader) {
    // A 2005 record of a 120 x 100 image with a 500-byte stream.
    Bytes stream(500);
    fake_stream(stream.data(), 500);
    // rec holds exactly the 46 header bytes and the 500-byte stream.
    Bytes rec(46 + 500);
    ConvertImgToISOImg_T(stream.data(), 500, 2, 500, 120, 100, rec.data());
    struct Case {
        int w, h, decode_result, expected;
    };
    // Decoded sizes against the header's 120 x 100. Equal or smaller passes. 121 x 90 has fewer
    // pixels (10890 of 12000) but is wider than 120, so it is refused. A codec error -3 and a
    // 40000-pixel image both end in ALGO_ERR_DECOMPRESS.
    const Case cases[] = {{120, 100, 0, FP_OK},
                          {100, 100, 0, FP_OK},
                          {121, 90, 0, ALGO_ERR_IMAGE_SIZE},
                          {120, 100, -3, ALGO_ERR_DECOMPRESS},
                          {200, 200, 0, ALGO_ERR_DECOMPRESS}};  // more pixels than the room: the codec refuses
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        script = Script{};
        script.decode_width = c.w, script.decode_height = c.h, script.decode_result = c.decode_result;
        Bytes image(120 * 100, 0);
        char code = 0;
        int res = 0, w = 0, h = 0;
        EXPECT_EQ(pvDecompressFromFIR(rec.data(), image.data(), &code, &res, &w, &h), c.expected);
        // In every case the code 2 is read from the record and the codec receives the stream
        // unchanged.
        EXPECT_EQ(code, 2);
        EXPECT_EQ(script.last_stream, stream);
        if (c.expected == FP_OK) {
            EXPECT_EQ(w, c.w);
            EXPECT_EQ(h, c.h);
            // The last pixel of the decoded size holds the fake decoder's 0x5A.
            EXPECT_EQ(image[static_cast<std::size_t>(c.w) * c.h - 1], 0x5A);
        } else if (c.expected == ALGO_ERR_IMAGE_SIZE) {
            EXPECT_TRUE(std::equal(stream.begin(), stream.end(), image.begin())) << "image keeps the stream";
        }
    }
}

}  // namespace
