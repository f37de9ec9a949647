// Extraction entry points: size window, untouched outputs on failure, the
// spectrum marker, version texts and timing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fpalgo.h"
#include "testkit.h"
#include "testkit_extract.h"

namespace {

using Image = std::vector<uint8_t>;

// True when every byte of v equals b, and also for an empty vector. Outputs are pre-filled with
// 0xC3 so that any write by the library shows up as a mismatch here.
bool all_equal(const Image& v, uint8_t b) {
    return std::all_of(v.begin(), v.end(), [b](uint8_t x) { return x == b; });
}

TEST(ApiExtract, SizeWindowIsCheckedBeforeAnythingIsWritten) {
    struct Case {
        int w, h;
        bool accepted;
    };
    // The rows bracket each edge of the accepted window. Widths 150 and 812 pass while 149 and 813
    // fail. Heights 166 and 1000 pass while 165 and 1001 fail. 100x100 is below both limits.
    const Case cases[] = {{150, 166, true}, {812, 1000, true}, {152, 200, true},
                          {149, 166, false}, {813, 400, false}, {400, 165, false},
                          {400, 1001, false}, {100, 100, false}};
    for (const Case& c : cases) {
        const Image img = testkit::uniform_image(c.w, c.h, 120);
        Image tz(1024, 0xC3);
        const int r = pvGetTz_ISO(img.data(), c.w, c.h, tz.data(), 1);
        if (c.accepted) {
            // A blank image holds no minutiae.
            EXPECT_EQ(r, ALGO_ERR_EXTRACT) << c.w << "x" << c.h;
        } else {
            EXPECT_EQ(r, ALGO_ERR_IMAGE_SIZE) << c.w << "x" << c.h;
            EXPECT_TRUE(all_equal(tz, 0xC3)) << c.w << "x" << c.h;
        }
        Image out(1024, 0xC3);
        // Format 4 leaves its output untouched in both branches: after a size refusal and after a
        // failed extraction of an accepted size.
        const int rf = pvFingerprintFeatureExtract(4, img.data(), c.w, c.h, out.data(), 1);
        EXPECT_EQ(rf, c.accepted ? ALGO_ERR_EXTRACT : ALGO_ERR_IMAGE_SIZE) << c.w << "x" << c.h;
        EXPECT_TRUE(all_equal(out, 0xC3)) << "written on failure, " << c.w << "x" << c.h;
    }
}

TEST(ApiExtract, CallerImageIsNotChanged) {
    const Image img = testkit::ridge_image(300, 300, 20, 9);
    Image copy = img;
    Image tz(1024, 0);
    // pvGetTz_ISO runs on a copy, and the copy is compared with the original to show the caller's
    // pixels come back unchanged.
    pvGetTz_ISO(copy.data(), 300, 300, tz.data(), 0);
    EXPECT_EQ(copy, img);
}

TEST(ApiExtract, FailedExtractionLeavesOnlyTheMarker) {
    const Image img = testkit::uniform_image(256, 360, 90);
    for (int flag : {0, 1, 2}) {
        // Each flag starts from a 0xC3-filled buffer. A failed extraction must zero every byte,
        // and only flag 1 then sets the 0x12 0x34 marker at bytes 12 and 13.
        Image tz(1024, 0xC3);
        EXPECT_EQ(pvGetTz_ISO(img.data(), 256, 360, tz.data(), flag), ALGO_ERR_EXTRACT);
        Image expect(1024, 0);
        if (flag == 1) {
            expect[12] = 0x12;
            expect[13] = 0x34;
        }
        EXPECT_EQ(tz, expect) << "flag " << flag;
    }
}

TEST(ApiExtract, OlderStepsRefuseBadInputWithoutWriting) {
    Image img = testkit::uniform_image(900, 1100, 90);
    Image out(1024, 0xC3);
    // 900x1100 exceeds the 1000-row limit. Both older functions return -1 without writing, and a
    // null image gives -2. The Dev form reports -9 for the same bad size.
    EXPECT_EQ(FP_FeatureExtract_ISO(18, 0, img.data(), 900, 1100, out.data(), 1), -1);
    EXPECT_EQ(KV_FP_FeatureExtract_ISO(18, 99, img.data(), 900, 1100, out.data()), -1);
    EXPECT_TRUE(all_equal(out, 0xC3));
    EXPECT_TRUE(all_equal(img, 90));
    EXPECT_EQ(KV_FP_FeatureExtract_ISO(18, 99, nullptr, 256, 360, out.data()), -2);
    EXPECT_EQ(FP_FeatureExtract_ISO(18, 0, nullptr, 256, 360, out.data(), 0), -2);
    EXPECT_EQ(pvGetTz_ISO_Dev(img.data(), 900, 1100, out.data()), -9);
    EXPECT_TRUE(all_equal(img, 90));
}

TEST(ApiExtract, DevFormOnAnImageWithoutFingerFails) {
    Image img = testkit::uniform_image(256, 360, 200);
    Image iso(1024, 0);
    // A uniform image with no finger also yields -9, the same code as a refused size.
    EXPECT_EQ(pvGetTz_ISO_Dev(img.data(), 256, 360, iso.data()), -9);
}

// A centred crop of a real print.
Image crop(const imageio::GrayImage& p, int w, int h) {
    Image out(static_cast<std::size_t>(w) * h);
    // Offsets centre the window. For example, a 300-wide print cropped to 152 starts at x0 = (300
    // - 152) / 2 = 74.
    const int x0 = (p.width - w) / 2, y0 = (p.height - h) / 2;
    for (int y = 0; y < h; ++y)
        std::memcpy(&out[y * w], &p.pixels[(y0 + y) * p.width + x0], w);
    return out;
}

// Big-endian 16-bit width at bytes 14-15; height follows at 16-17.
int header_width(const Image& iso) { return (iso[14] << 8) | iso[15]; }
int header_height(const Image& iso) { return (iso[16] << 8) | iso[17]; }

TEST(ApiExtract, RealPrintFlagsAndFormats) {
    TESTKIT_REQUIRE_DATASET("fvc2002_db1_b");
    const auto p = testkit::load_print("fvc2002_db1_b", "102_2.tif");
    Image keep(1024, 0), drop(1024, 0), drop2(1024, 0);
    ASSERT_EQ(pvGetTz_ISO(p.pixels.data(), p.width, p.height, keep.data(), 1), 0);
    ASSERT_EQ(pvGetTz_ISO(p.pixels.data(), p.width, p.height, drop.data(), 0), 0);
    ASSERT_EQ(pvGetTz_ISO(p.pixels.data(), p.width, p.height, drop2.data(), 2), 0);
    // Comparing 4 bytes includes the literal's terminating NUL, so byte 3 must be zero.
    EXPECT_EQ(0, std::memcmp(keep.data(), "FMR", 4));
    EXPECT_EQ(header_width(keep), p.width);
    EXPECT_EQ(header_height(keep), p.height);
    EXPECT_GE(keep[27], 7);  // minutia count
    EXPECT_EQ(keep[12], 0x12);
    EXPECT_EQ(keep[13], 0x34);
    for (const Image* d : {&drop, &drop2}) {
        EXPECT_EQ((*d)[12], 0);
        EXPECT_EQ((*d)[13], 0);
        // Without flag 1, everything from byte 301 onward is zero, so the spectral area is
        // dropped.
        EXPECT_TRUE(std::all_of(d->begin() + 301, d->end(), [](uint8_t b) { return b == 0; }));
        // Apart from the marker and the spectral area the record is the same.
        EXPECT_TRUE(std::equal(d->begin() + 14, d->begin() + 301, keep.begin() + 14));
    }
    // Flags 0 and 2 give byte-identical records.
    EXPECT_EQ(drop, drop2);

    Image as4(1024, 0xC3);
    EXPECT_EQ(pvFingerprintFeatureExtract(4, p.pixels.data(), p.width, p.height, as4.data(), 1), 0);
    // Format 4 and the V2005 entry point with flag 1 must match pvGetTz_ISO's flag-1 record byte
    // for byte.
    EXPECT_EQ(as4, keep);
    Image fixed(1024, 0xC3);
    EXPECT_EQ(pvGetTz_ISO_V2005(p.pixels.data(), p.width, p.height, fixed.data(), 1), 0);
    EXPECT_EQ(fixed, keep);
    for (int format : {0, 7, -1}) {
        Image tz(1024, 0xC3);
        EXPECT_EQ(pvFingerprintFeatureExtract(format, p.pixels.data(), p.width, p.height, tz.data(), 1),
                  ALGO_ERR_PARAM);
        EXPECT_TRUE(all_equal(tz, 0xC3)) << "format " << format;
    }
}

TEST(ApiExtract, SmallImageIsExtractedEnlarged) {
    TESTKIT_REQUIRE_DATASET("fvc2002_db1_b");
    const auto p = testkit::load_print("fvc2002_db1_b", "101_1.tif");
    const Image small = crop(p, 152, 200);
    Image iso(1024, 0);
    ASSERT_EQ(pvGetTz_ISO(small.data(), 152, 200, iso.data(), 0), 0);
    // At 152x200 the header reports 208x288, so the record describes an enlarged image. One more
    // row, 152x201, keeps the caller's size.
    EXPECT_EQ(header_width(iso), 208);
    EXPECT_EQ(header_height(iso), 288);
    const Image taller = crop(p, 152, 201);
    Image iso2(1024, 0);
    ASSERT_EQ(pvGetTz_ISO(taller.data(), 152, 201, iso2.data(), 0), 0);
    EXPECT_EQ(header_width(iso2), 152);
    EXPECT_EQ(header_height(iso2), 201);
}

TEST(ApiExtract, NullBuffersAreInvalidParameters) {
    const Image img = testkit::uniform_image(256, 360, 90);
    Image tz(1024, 0);
    // A null image or a null output is refused as a parameter error before any extraction of the
    // blank image.
    EXPECT_EQ(pvGetTz_ISO(nullptr, 256, 360, tz.data(), 1), ALGO_ERR_PARAM);
    EXPECT_EQ(pvGetTz_ISO(img.data(), 256, 360, nullptr, 1), ALGO_ERR_PARAM);
    EXPECT_EQ(pvFingerprintFeatureExtract(4, img.data(), 256, 360, nullptr, 1), ALGO_ERR_PARAM);
}

TEST(ApiExtract, VersionTexts) {
    struct Case {
        int (*fn)(char*);
        const char* text;
    };
    const Case cases[] = {
        {pvGetVersion, "Glintar_FingerprintAPI_V2.4.2.20230113"},
        {pvGet_Serve_Version, "Glintar_FingerprintServeAPI_V1.1.3.20230113"},
        {pvGet_IdentiServe_Version, "Glintar_FingerprintIdentiServeAPI_V1.1.3.20230113"},
        {pvGet_RegistServe_Version, "Glintar_FingerprintEnrollServeAPI_V1.1.3.20230113"},
    };
    for (const Case& c : cases) {
        char buf[128];
        // Pre-filling with 'x' means the comparison only passes if the function writes the
        // terminating NUL itself.
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(c.fn(buf), 0);
        EXPECT_STREQ(buf, c.text);
    }
    EXPECT_STREQ(g_szFingeAlgVersion, "Glintar_FingerprintAPI_V2.4.2.20230113");
}

TEST(ApiExtract, TimingCountsMicrosecondsAndMilliseconds) {
    const int64_t t0 = GetMillisecond();
    ASSERT_EQ(StartTime(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    const float ms = RunTime();
    const int64_t t1 = GetMillisecond();
    // GetMillisecond advances by at least 60000 over a 60 ms sleep, so it counts microseconds.
    // RunTime reports milliseconds since StartTime as a float. The upper bounds leave room for
    // scheduler delay.
    EXPECT_GE(t1 - t0, 60000);  // microseconds, whatever the name says
    EXPECT_LT(t1 - t0, 2000000);
    EXPECT_GE(ms, 59.0f);
    EXPECT_LT(ms, 2000.0f);
}

}  // namespace
