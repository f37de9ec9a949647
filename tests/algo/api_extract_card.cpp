// The older extraction to the ID card and the road of pvGetTz_ISO_Dev through it.
#include <gtest/gtest.h>

#include <vector>

#include "fpalgo_engine.h"
#include "testkit.h"

namespace {
using Bytes = std::vector<uint8_t>;
}

TEST(CardExtraction, RealPrintGivesAMarkedCardWithItsCrc) {
    TESTKIT_REQUIRE_DATASET("fvc2002_db3_b");
    auto img = testkit::load_print("fvc2002_db3_b", "101_1.tif");
    ASSERT_FALSE(img.empty());
    Bytes pixels = img.pixels, card(512, 0xEE);
    // This older road returns 1 on success, not 0, and fills a 512-byte card whose first six bytes
    // are a fixed header.
    ASSERT_EQ(FP_FeatureExtract(0, 0, pixels.data(), img.width, img.height, card.data()), 1);
    const Bytes head = {'C', 0x01, 0x12, 0x0E, 0x01, 0x63};
    EXPECT_EQ(Bytes(card.begin(), card.begin() + 6), head);
    // Byte 19 is the minutia count.
    EXPECT_GE(card[19], 7);
    // The last byte is a CRC8 over the preceding 511 bytes.
    EXPECT_EQ(card[511], CRC8_BlockChecksum(card.data(), 511));

    // The quality byte carries the library's mark; restoring it gives the
    // pipeline's quality, which pvGetTz_ISO reports in the ISO record.
    Bytes restored = card;
    RecoverTzQuality(restored.data());
    Bytes iso(1024, 0);
    ASSERT_EQ(pvGetTz_ISO(img.pixels.data(), img.width, img.height, iso.data(), 0), 0);
    // The restored quality byte 6 equals the finger quality at ISO byte 26.
    EXPECT_EQ(restored[6], iso[26]);
}

TEST(CardExtraction, NothingFoundLeavesACardWithoutMinutiaeAndNullImageIsRefused) {
    Bytes blank(300 * 300, 255), card(512, 0xEE);
    // A blank image still returns 1 and writes the header and checksum, with zero minutiae.
    ASSERT_EQ(KV_FP_FeatureExtract(18, 99, blank.data(), 300, 300, card.data()), 1);
    const Bytes head = {0x43, 0x01, 0x12, 0x0E, 0x01, 0x63};
    EXPECT_EQ(Bytes(card.begin(), card.begin() + 6), head);
    EXPECT_EQ(card[19], 0);
    EXPECT_EQ(card[511], CRC8_BlockChecksum(card.data(), 511));
    EXPECT_EQ(KV_FP_FeatureExtract(18, 99, nullptr, 300, 300, card.data()), -2);

    // A size the pipeline refuses leaves exactly the empty template.
    Bytes tiny(100 * 100, 128);
    // A refused 100x100 size still returns 1, with quality byte 6 at zero.
    ASSERT_EQ(FP_FeatureExtract(0, 0, tiny.data(), 100, 100, card.data()), 1);
    const Bytes empty = {0x43, 0x01, 0x12, 0x0E, 0x01, 0x63, 0x00};
    EXPECT_EQ(Bytes(card.begin(), card.begin() + 7), empty);
    EXPECT_EQ(card[19], 0);
}

TEST(CardExtraction, DevRoadWritesA256x360IsoRecord) {
    TESTKIT_REQUIRE_DATASET("fvc2002_db3_b");
    auto img = testkit::load_print("fvc2002_db3_b", "101_1.tif");
    ASSERT_FALSE(img.empty());
    Bytes iso(1024, 0);
    // The Dev road returns 1 and always records 256x360 in the header, whatever the input size.
    ASSERT_EQ(pvGetTz_ISO_Dev(img.pixels.data(), img.width, img.height, iso.data()), 1);
    EXPECT_EQ(Bytes(iso.begin(), iso.begin() + 4), (Bytes{'F', 'M', 'R', 0}));
    EXPECT_EQ((iso[14] << 8) | iso[15], 256);
    EXPECT_EQ((iso[16] << 8) | iso[17], 360);
    EXPECT_GE(iso[27], 7);
}
