// Real prints through the whole extraction road: every image of each data
// set gives an ISO record, good prints give 15..38 minutiae, extraction is
// repeatable and a blank image finds nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fpalgo.h"
#include "imageio.h"
#include "testkit.h"

namespace {

constexpr int kIsoCountByte = 27;  // minutia count of the first finger view
constexpr int kIsoFirstMinutia = 28;

struct Extracted {
    int result;
    std::vector<uint8_t> record;
    int count() const { return record[kIsoCountByte]; }
};

Extracted extract(const imageio::GrayImage& img) {
    Extracted e{0, std::vector<uint8_t>(1024, 0)};
    e.result = pvGetTz_ISO(img.pixels.data(), img.width, img.height, e.record.data(), 1);
    return e;
}

class PrintSet : public ::testing::TestWithParam<const char*> {};

TEST_P(PrintSet, EveryImageGivesARecordOfAtMost38Minutiae) {
    TESTKIT_REQUIRE_DATASET(GetParam());
    const auto entries = imageio::list_dataset(testkit::dataset(GetParam()));
    ASSERT_FALSE(entries.empty());
    int inRange = 0;
    std::vector<int> counts;
    for (const auto& entry : entries) {
        const auto img = imageio::read_image(entry.path);
        ASSERT_FALSE(img.empty()) << entry.name;
        const Extracted e = extract(img);
        ASSERT_EQ(e.result, 0) << entry.name;
        const int n = e.count();
        EXPECT_GE(n, 7) << entry.name;
        EXPECT_LE(n, 38) << entry.name;
        inRange += n >= 15 && n <= 38;
        counts.push_back(n);
        // Every minutia lies inside the image, with a known type.
        for (int i = 0; i < n; ++i) {
            const uint8_t* m = &e.record[kIsoFirstMinutia + 6 * i];
            const int type = m[0] >> 6, x = ((m[0] & 0x3F) << 8) | m[1], y = ((m[2] & 0x3F) << 8) | m[3];
            EXPECT_TRUE(type == 1 || type == 2) << entry.name << " minutia " << i;
            EXPECT_LT(x, img.width) << entry.name;
            EXPECT_LT(y, img.height) << entry.name;
        }
    }
    // Nearly every print of these sets is good; the few exceptions show only
    // a small part of the finger.
    EXPECT_GE(inRange * 10, int(entries.size()) * 9) << inRange << " of " << entries.size();
    std::sort(counts.begin(), counts.end());
    EXPECT_GE(counts[counts.size() / 2], 24);
}

TEST_P(PrintSet, ExtractingTwiceGivesTheSameBytes) {
    TESTKIT_REQUIRE_DATASET(GetParam());
    for (const char* name : {"101_1.tif", "105_4.tif", "110_8.tif"}) {
        const auto img = testkit::load_print(GetParam(), name);
        ASSERT_FALSE(img.empty());
        const Extracted a = extract(img), b = extract(img);
        ASSERT_EQ(a.result, 0);
        EXPECT_EQ(a.record, b.record) << name;
    }
}

TEST_P(PrintSet, EveryTemplateFormatComesFromTheSameMinutiae) {
    TESTKIT_REQUIRE_DATASET(GetParam());
    const auto img = testkit::load_print(GetParam(), "103_2.tif");
    ASSERT_FALSE(img.empty());
    const Extracted iso = extract(img);
    ASSERT_EQ(iso.result, 0);
    for (int format = 1; format <= 6; ++format) {
        std::vector<uint8_t> tz(1024, 0);
        ASSERT_EQ(pvFingerprintFeatureExtract(format, img.pixels.data(), img.width, img.height,
                                              tz.data(), 1),
                  0)
            << "format " << format;
        EXPECT_NE(std::count(tz.begin(), tz.end(), 0), 1024) << "format " << format;
        if (format == 1) {
            EXPECT_EQ(tz[19], iso.count());  // ID card: item count
        }
        if (format == 4) {
            EXPECT_EQ(tz, iso.record);  // ISO 2005 as pvGetTz_ISO
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fvc2002, PrintSet,
                         ::testing::Values("fvc2002_db1_b", "fvc2002_db2_b", "fvc2002_db3_b"));

TEST(PrintExtraction, BlankImagesFindNothing) {
    for (uint8_t level : {0, 128, 255}) {
        imageio::GrayImage img;
        img.width = 388;
        img.height = 374;
        img.pixels.assign(size_t(img.width) * img.height, level);
        EXPECT_EQ(extract(img).result, ALGO_ERR_EXTRACT) << int(level);
    }
}

}  // namespace
