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

bool all_equal(const Image& v, uint8_t b) {
    return std::all_of(v.begin(), v.end(), [b](uint8_t x) { return x == b; });
}

TEST(ApiExtract, SizeWindowIsCheckedBeforeAnythingIsWritten) {
    struct Case {
        int w, h;
        bool accepted;
    };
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
        const int rf = pvFingerprintFeatureExtract(4, img.data(), c.w, c.h, out.data(), 1);
        EXPECT_EQ(rf, c.accepted ? ALGO_ERR_EXTRACT : ALGO_ERR_IMAGE_SIZE) << c.w << "x" << c.h;
        EXPECT_TRUE(all_equal(out, 0xC3)) << "written on failure, " << c.w << "x" << c.h;
    }
}

TEST(ApiExtract, CallerImageIsNotChanged) {
    const Image img = testkit::ridge_image(300, 300, 20, 9);
    Image copy = img;
    Image tz(1024, 0);
    pvGetTz_ISO(copy.data(), 300, 300, tz.data(), 0);
    EXPECT_EQ(copy, img);
}

TEST(ApiExtract, FailedExtractionLeavesOnlyTheMarker) {
    const Image img = testkit::uniform_image(256, 360, 90);
    for (int flag : {0, 1, 2}) {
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
    EXPECT_EQ(pvGetTz_ISO_Dev(img.data(), 256, 360, iso.data()), -9);
}

TEST(ApiExtract, NullBuffersAreInvalidParameters) {
    const Image img = testkit::uniform_image(256, 360, 90);
    Image tz(1024, 0);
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
    EXPECT_GE(t1 - t0, 60000);  // microseconds, whatever the name says
    EXPECT_LT(t1 - t0, 2000000);
    EXPECT_GE(ms, 59.0f);
    EXPECT_LT(ms, 2000.0f);
}

}  // namespace
