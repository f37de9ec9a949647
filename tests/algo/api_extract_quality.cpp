// Quality, quality class, finger area and grey range.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fpalgo_engine.h"
#include "testkit.h"
#include "testkit_extract.h"

namespace {

using Image = std::vector<uint8_t>;

// Each size lies outside the accepted range in one dimension only. The outputs are preset to 0xEE,
// so the checks show that a rejected call writes nothing. KVGetQualityScore reports the same
// rejection as -1 rather than ALGO_ERR_IMAGE_SIZE.
TEST(ApiQuality, SizeWindowAndUntouchedOutputs) {
    const int bad[][2] = {{149, 200}, {813, 200}, {300, 165}, {300, 1001}};
    for (const auto& s : bad) {
        const Image img(static_cast<std::size_t>(s[0]) * s[1], 100);
        uint8_t q = 0xEE, nfiq = 0xEE;
        EXPECT_EQ(pvGetQualityScore(img.data(), s[0], s[1], &q), ALGO_ERR_IMAGE_SIZE);
        EXPECT_EQ(pvGetQualityNFIQScore(img.data(), s[0], s[1], &nfiq), ALGO_ERR_IMAGE_SIZE);
        EXPECT_EQ(q, 0xEE);
        EXPECT_EQ(nfiq, 0xEE);
        // KVGetQualityScore takes a writable buffer, so it is handed its own copy of the image.
        Image work = img;
        EXPECT_EQ(KVGetQualityScore(work.data(), s[0], s[1], &q), -1);
        EXPECT_EQ(q, 0xEE);
    }
}

// A featureless image scores quality 10, which maps to NFIQ class 5: (120 - 10) / 20 = 5.
TEST(ApiQuality, BlankImageIsClassFive) {
    const Image img = testkit::uniform_image(256, 360, 180);
    uint8_t q = 0, nfiq = 0;
    EXPECT_EQ(pvGetQualityScore(img.data(), 256, 360, &q), 0);
    EXPECT_EQ(q, 10);
    EXPECT_EQ(pvGetQualityNFIQScore(img.data(), 256, 360, &nfiq), 0);
    EXPECT_EQ(nfiq, 5);
}

TEST(ApiQuality, ClassOfRealPrintsFollowsTheirQuality) {
    TESTKIT_REQUIRE_DATASET("fvc2002_db3_b");
    for (const char* file : {"101_1.tif", "105_2.tif", "110_8.tif"}) {
        const auto p = testkit::load_print("fvc2002_db3_b", file);
        uint8_t q = 0, nfiq = 0;
        ASSERT_EQ(pvGetQualityScore(p.pixels.data(), p.width, p.height, &q), 0);
        ASSERT_EQ(pvGetQualityNFIQScore(p.pixels.data(), p.width, p.height, &nfiq), 0);
        EXPECT_LE(q, 100);
        // The class is min((120 - q) / 20, 5). Quality 100 gives 1, 72 gives 48 / 20 = 2, and any
        // quality of 20 or less clamps to 5.
        EXPECT_EQ(nfiq, std::min((120 - q) / 20, 5)) << file << " quality " << int(q);
    }
}

TEST(ApiQuality, SmallImageIsMeasuredEnlarged) {
    const Image img = testkit::ridge_image(152, 200, 30, 7);
    uint8_t q = 0;
    ASSERT_EQ(pvGetQualityScore(img.data(), 152, 200, &q), 0);
    // The 152x200 input sits at the start of a 292864-byte buffer and is enlarged in place to
    // 208x288. The score must equal GetTzQuality_QB_new1 on that enlarged image.
    Image work(292864, 0);
    std::copy(img.begin(), img.end(), work.begin());
    ChansformImg_152X200T208X288(work.data());
    EXPECT_EQ(q, GetTzQuality_QB_new1(nullptr, work.data(), 208, 288));
    // A ridge pattern must score above the blank-image value of 10.
    EXPECT_GT(q, 10);
}

// Noise in the left half (the finger), white elsewhere.
Image half_finger(int w, int h) {
    // For an odd width the middle column stays white, because only columns below w / 2 take noise.
    Image img(static_cast<std::size_t>(w) * h, 255);
    const Image noise = testkit::random_bytes(img.size(), 17);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x) img[y * w + x] = noise[y * w + x];
    return img;
}

TEST(ApiArea, HalfCoveredImageInEveryVariant) {
    // Half of the interior blocks are finger; the last pass after clearing the
    // border drops the two finger corners at each end of the finger's edge
    // rows: 400x500 has 24 x 60 - 4 of 48 x 60, 256x360 15 x 43 - 4 of 30 x 43.
    const Image a = half_finger(400, 500);
    // (24 * 60 - 4) * 100 / 2880 = 143600 / 2880, which truncates to 49. The same figure is
    // expected from both 400x500 variants.
    EXPECT_EQ(pvCalcFingerArea(a.data(), 400, 500), (24 * 60 - 4) * 100 / (48 * 60));
    EXPECT_EQ(CalcFingerArea_KR71(a.data(), 400, 500), (24 * 60 - 4) * 100 / (48 * 60));
    const Image b = half_finger(256, 360);
    // 256x360 gives 32 x 45 = 1440 blocks of 8x8. The map is preset to 0xEE so that any entry the
    // call skips would show.
    Image blockmap(32 * 45, 0xEE);
    EXPECT_EQ(CalcFingerArea_256X360_V105(b.data(), 256, 360, blockmap.data()),
              (15 * 43 - 4) * 100 / (30 * 43));
    // Block 0 is the top-left block, inside the noisy left half. Block 31 is the last block of the
    // first row, on the white side.
    EXPECT_GT(blockmap[0], 20);           // a noise block's contrast
    EXPECT_EQ(blockmap[31], 0);           // a white block
}

TEST(ApiArea, FlatImagesAndTheBorderRingCountNothing) {
    for (uint8_t level : {0, 255}) {
        const Image flat(400 * 500, level);
        EXPECT_EQ(pvCalcFingerArea(flat.data(), 400, 500), 0);
        EXPECT_EQ(CalcFingerArea_KR71(flat.data(), 400, 500), 0);
        Image blockmap(32 * 45, 0xEE);
        EXPECT_EQ(CalcFingerArea_256X360_V105(flat.data(), 256, 360, blockmap.data()), 0);
        // On flat input V105 must overwrite every entry of the map with 0, not only the measured
        // interior.
        EXPECT_TRUE(std::all_of(blockmap.begin(), blockmap.end(), [](uint8_t b) { return b == 0; }));
    }
    // Texture only in the outermost ring of blocks.
    Image ring(400 * 500, 255);
    const Image noise = testkit::random_bytes(ring.size(), 23);
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 400; ++x)
            if (x < 8 || y < 8 || x >= 392 || y >= 488) ring[y * 400 + x] = noise[y * 400 + x];
    // The outer ring of 8-pixel blocks is never measured, so texture there alone counts for
    // nothing.
    EXPECT_EQ(pvCalcFingerArea(ring.data(), 400, 500), 0);
    EXPECT_EQ(CalcFingerArea_KR71(ring.data(), 400, 500), 0);
}

TEST(ApiArea, SizeLimitsOfTheVariants) {
    const Image big = half_finger(1000, 1000);
    // 1000 / 8 = 125 blocks, leaving 123 interior blocks per side, of which 62 columns hold noise.
    // (7622 * 100) / 15129 truncates to 50.
    EXPECT_EQ(pvCalcFingerArea(big.data(), 1000, 1000), (62 * 123 - 4) * 100 / (123 * 123));
    EXPECT_EQ(pvCalcFingerArea(big.data(), 1001, 100), ALGO_ERR_IMAGE_SIZE);
    EXPECT_EQ(pvCalcFingerArea(big.data(), 100, 1001), ALGO_ERR_IMAGE_SIZE);
    // Images too small to hold an interior block give 0 and not a size error. A negative width
    // does the same.
    EXPECT_EQ(pvCalcFingerArea(big.data(), 15, 15), 0);
    EXPECT_EQ(pvCalcFingerArea(big.data(), 20, 20), 0);  // no interior block
    EXPECT_EQ(pvCalcFingerArea(big.data(), -5, 100), 0);

    const Image wide = half_finger(408, 504);
    EXPECT_EQ(CalcFingerArea_KR71(wide.data(), 408, 500), 0);  // 51 blocks across
    EXPECT_EQ(CalcFingerArea_KR71(wide.data(), 400, 504), 0);  // 63 block rows

    Image blockmap(2000, 0xEE);
    // Every rejected call must leave the 0xEE map untouched. 368 rows give 32 x 46 = 1472 blocks,
    // more than the 1440 of the 256x360 layout.
    EXPECT_EQ(CalcFingerArea_256X360_V105(big.data(), 260, 360, blockmap.data()), 0);  // not a multiple of 8
    EXPECT_EQ(CalcFingerArea_256X360_V105(big.data(), 256, 368, blockmap.data()), 0);  // 1472 blocks
    EXPECT_TRUE(std::all_of(blockmap.begin(), blockmap.end(), [](uint8_t b) { return b == 0xEE; }));
}

TEST(ApiArea, RealPrintCoversPartOfTheImage) {
    TESTKIT_REQUIRE_DATASET("fvc2002_db1_b");
    const auto p = testkit::load_print("fvc2002_db1_b", "103_2.tif");
    const int area = pvCalcFingerArea(p.pixels.data(), p.width, p.height);
    EXPECT_GT(area, 25);
    EXPECT_LT(area, 100);
}

TEST(ApiGrayRange, CountsLevelsOfTheCentreOccurringMoreThanFourTimes) {
    Image img(100 * 90, 7);  // the level outside the window does not count
    // The window origin is x0 = (100 - 64) >> 1 = 18 and y0 = (90 - 64) >> 1 = 13. Levels 20..59
    // fill it, each level about 102 times.
    const int x0 = (100 - 64) >> 1, y0 = (90 - 64) >> 1;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) img[(y0 + y) * 100 + x0 + x] = static_cast<uint8_t>(20 + (y * 64 + x) % 40);
    // 4096 pixels over 40 levels; make one level occur exactly 4 times.
    for (int i = 0; i < 4; ++i) img[(y0 + 63) * 100 + x0 + 60 + i] = 250;
    EXPECT_EQ(DetectGrayRange(img.data(), 100, 90), 40);
    img[(y0 + 62) * 100 + x0 + 60] = 250;
    // A fifth pixel of 250 lifts that level past four occurrences, so it now counts.
    EXPECT_EQ(DetectGrayRange(img.data(), 100, 90), 41);
    // A side shorter than the 64-pixel window gives -1.
    EXPECT_EQ(DetectGrayRange(img.data(), 63, 90), -1);
    EXPECT_EQ(DetectGrayRange(img.data(), 100, 63), -1);
}

}  // namespace
