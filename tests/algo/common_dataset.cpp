/*
 * Checks imageio against the three FVC2002 B sets: each lists 80 prints named finger_impression,
 * running from 101_1 to impression 8, and reads at its stated width and height. A missing file
 * gives an empty image with a reason.
 */
#include <gtest/gtest.h>

#include "testkit.h"

// The data sets are read through libtiff with the sizes their README states.
TEST(CommonDataset, ReadsEachSetWithItsSize) {
    struct Case { const char* set; int w, h; } cases[] = {
        {"fvc2002_db1_b", 388, 374}, {"fvc2002_db2_b", 296, 560}, {"fvc2002_db3_b", 300, 300}};
    for (const auto& c : cases) {
        // The whole test is skipped at the first missing set, so any later sets go unchecked.
        if (testkit::dataset(c.set).empty()) GTEST_SKIP() << c.set << " not found";
        auto list = imageio::list_dataset(testkit::dataset(c.set));
        ASSERT_EQ(list.size(), 80u) << c.set;
        EXPECT_EQ(list.front().name, "101_1.tif");
        EXPECT_EQ(list.front().finger, 101);
        EXPECT_EQ(list.back().impression, 8);
        auto img = imageio::read_image(list.front().path);
        ASSERT_FALSE(img.empty()) << c.set;
        EXPECT_EQ(img.width, c.w);
        EXPECT_EQ(img.height, c.h);
        EXPECT_EQ(img.pixels.size(), size_t(c.w) * c.h);
    }
}

TEST(CommonDataset, MissingFileGivesEmptyImageAndReason) {
    std::string err;
    auto img = imageio::read_image("/nonexistent/1_1.tif", &err);
    EXPECT_TRUE(img.empty());
    EXPECT_FALSE(err.empty());
}
