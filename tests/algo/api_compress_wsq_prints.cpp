// WSQ services and WSQ finger image records on real prints, through the real
// WSQ codec library.  Built against the codec's placeholder, every case is
// skipped: they run once the codec is there.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fpalgo.h"
#include "kit/bytes.h"
#include "testkit.h"
#include "testkit_codec.h"

namespace {

using Bytes = std::vector<uint8_t>;

#ifdef FP_WSQ_PLACEHOLDER
// With the codec's placeholder built in, each test is skipped at its first line; otherwise the
// macro is an empty statement that still takes the semicolon.
#define REQUIRE_WSQ_CODEC() GTEST_SKIP() << "the WSQ codec library is still its placeholder"
#else
#define REQUIRE_WSQ_CODEC() \
    do {                    \
    } while (0)
#endif

TEST(WsqPrints, EveryIndexRoundTripsAndShortensTheStream) {
    REQUIRE_WSQ_CODEC();
    TESTKIT_REQUIRE_DATASET("fvc2002_db1_b");
    const auto img = testkit::load_print("fvc2002_db1_b", "102_1.tif");
    // The high rates code every coefficient these prints have, so their
    // streams may be equally long; from there on a higher index is shorter.
    int last = 1 << 30, first = 0;
    for (int index : {1, 4, 7, 10, 13, 15}) {
        SCOPED_TRACE("index " + std::to_string(index));
        Bytes out(img.pixels.size());
        char msg[256];
        int len = 0;
        ASSERT_EQ(pvCompressWSQ(img.width, img.height, 500, img.pixels.data(), index, out.data(), msg, &len),
                  FP_OK);
        // Up to index 7 equal lengths are allowed; from index 10 on, each stream must be strictly
        // shorter than the one before.
        if (index <= 7)
            EXPECT_LE(len, last);
        else
            EXPECT_LT(len, last);
        if (index == 1) first = len;
        last = len;
        Bytes back(img.pixels.size());
        int res = 0, w = img.width, h = img.height;
        ASSERT_EQ(pvDecompressWSQ(out.data(), len, back.data(), msg, &res, &w, &h), FP_OK);
        EXPECT_EQ(w, 388);
        EXPECT_EQ(h, 374);
        EXPECT_EQ(res, 500);
        // The decoded print must reach 26 dB PSNR up to index 10, and 23 dB at indexes 13 and 15.
        EXPECT_GE(testkit::psnr(img.pixels.data(), back.data(), back.size()), index <= 10 ? 26.0 : 23.0);
    }
    // The index-15 stream must be shorter than half the index-1 stream.
    EXPECT_LT(last, first / 2);
}

TEST(WsqPrints, RizeAndRecordsMeetTheirWindows) {
    REQUIRE_WSQ_CODEC();
    TESTKIT_REQUIRE_DATASET("fvc2002_db1_b");
    const auto img = testkit::load_print("fvc2002_db1_b", "109_4.tif");
    // One buffer, sized for the longer 57-byte header, serves the Rize call and both record
    // versions.
    Bytes out(57 + img.pixels.size());
    char msg[256];
    int len = 0;
    ASSERT_EQ(pvFP_CompressWSQ_Rize(img.width, img.height, 500, img.pixels.data(), 8000, 16000, out.data(),
                                    msg, &len),
              FP_OK);
    EXPECT_GE(len, 8000);
    EXPECT_LE(len, 16000);
    for (int version : {0, 1}) {
        SCOPED_TRACE("version " + std::to_string(version));
        const int header = version ? 57 : 46;
        // The window 7000..17000 bounds the whole record, header included, and the stream starts
        // right after the 46- or 57-byte header.
        ASSERT_EQ(pvGetFIR_WSQ(img.pixels.data(), img.width, img.height, 7000, 17000, 2, version, out.data(),
                               &len),
                  FP_OK);
        EXPECT_GE(len, 7000);
        EXPECT_LE(len, 17000);
        EXPECT_EQ(out[header], 0xFF);
        EXPECT_EQ(out[header + 1], 0xA0);
        // A copy cut to exactly len bytes, so nothing past the record can be read.
        Bytes rec(out.begin(), out.begin() + len);
        Bytes image(img.pixels.size());
        char code = 0;
        int res = 0, w = 0, h = 0;
        // The code 2 and the 388 x 374 size come back from the record alone, since w and h start
        // at 0.
        ASSERT_EQ(pvDecompressFromFIR_Auto(rec.data(), image.data(), &code, &res, &w, &h), FP_OK);
        EXPECT_EQ(code, 2);
        EXPECT_EQ(w, 388);
        EXPECT_EQ(h, 374);
        EXPECT_GE(testkit::psnr(img.pixels.data(), image.data(), image.size()), 25.0);
    }
}

}  // namespace
