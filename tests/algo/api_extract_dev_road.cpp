// The ISO record of pvGetTz_ISO_Dev (image -> ID card -> ISO) must describe
// the same minutiae as its card and as pvGetTz_ISO's record of the same image:
// same positions, same directions, qualities 0..100, and the two roads'
// records verify against each other. Images wider than the card's 256-pixel
// field are re-centred, not folded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fpalgo_engine.h"
#include "print_records.h"
#include "testkit.h"

namespace {

using Bytes = std::vector<uint8_t>;
const char* kDb1 = "fvc2002_db1_b";

struct Roads {
    Bytes card;  // FP_FeatureExtract
    Bytes dev;   // pvGetTz_ISO_Dev
    Bytes main;  // pvGetTz_ISO
};

Roads both_roads(const imageio::GrayImage& img) {
    Roads r{Bytes(512, 0), Bytes(1024, 0), Bytes(1024, 0)};
    Bytes px = img.pixels;  // the older roads work on the pixels in place
    EXPECT_EQ(FP_FeatureExtract(18, 0, px.data(), img.width, img.height, r.card.data()), 1);
    px = img.pixels;
    EXPECT_EQ(pvGetTz_ISO_Dev(px.data(), img.width, img.height, r.dev.data()), 1);
    EXPECT_EQ(pvGetTz_ISO(img.pixels.data(), img.width, img.height, r.main.data(), 1), 0);
    return r;
}

int iso_x(const Bytes& r, int i) { return ((r[28 + 6 * i] & 0x3F) << 8) | r[29 + 6 * i]; }
int iso_y(const Bytes& r, int i) { return ((r[30 + 6 * i] & 0x3F) << 8) | r[31 + 6 * i]; }
int iso_type(const Bytes& r, int i) { return r[28 + 6 * i] >> 6; }
int iso_angle(const Bytes& r, int i) { return r[32 + 6 * i]; }
int iso_quality(const Bytes& r, int i) { return r[33 + 6 * i]; }

// Angle bytes one unit apart, a turn included (255 and 0 are neighbours).
bool same_direction(int a, int b) {
    const int d = std::abs(a - b);
    return std::min(d, 256 - d) <= 1;
}

}  // namespace

TEST(DevRoad, IsoRecordCarriesTheCardsMinutiae) {
    TESTKIT_REQUIRE_DATASET(kDb1);
    for (const std::string& name : printrec::print_names(3, 2)) {
        const Roads r = both_roads(testkit::centre_crop(testkit::load_print(kDb1, name), 256, 360));
        const int n = r.card[19];
        ASSERT_GE(n, 7) << name;
        ASSERT_EQ(r.dev[27], n) << name;
        for (int i = 0; i < n; ++i) {
            const uint8_t* m = &r.card[31 + 4 * i];
            // 140511 dialect: x bit 8 in b3 bit 2, stored angle (360 - a) mod 360.
            const int x = ((m[3] >> 2) & 1) << 8 | m[0], y = (m[3] & 1) << 8 | m[1];
            const int stored = ((m[3] >> 1) & 1) << 8 | m[2];
            const int degrees = (360 - stored) % 360;
            EXPECT_EQ(iso_x(r.dev, i), x) << name << " minutia " << i;
            EXPECT_EQ(iso_y(r.dev, i), y) << name << " minutia " << i;
            EXPECT_TRUE(same_direction(iso_angle(r.dev, i), degrees * 256 / 360))
                << name << " minutia " << i << ": " << iso_angle(r.dev, i) << " for " << degrees << " degrees";
            EXPECT_LE(iso_quality(r.dev, i), 100) << name << " minutia " << i;
            EXPECT_EQ(iso_type(r.dev, i), 0) << "the card holds no type: 'other'";
        }
        EXPECT_LE(r.dev[26], 100) << name;
    }
}

TEST(DevRoad, BothRoadsDescribeTheSameMinutiaeAndVerifyAgainstEachOther) {
    TESTKIT_REQUIRE_DATASET(kDb1);
    int accepted = 0, checked = 0;
    for (const std::string& name : printrec::print_names(10, 2)) {
        const Roads r = both_roads(testkit::centre_crop(testkit::load_print(kDb1, name), 256, 360));
        ASSERT_EQ(r.dev[27], r.main[27]) << name;
        for (int i = 0; i < r.main[27]; ++i) {
            EXPECT_EQ(iso_x(r.dev, i), iso_x(r.main, i)) << name << " minutia " << i;
            EXPECT_EQ(iso_y(r.dev, i), iso_y(r.main, i)) << name << " minutia " << i;
            EXPECT_TRUE(same_direction(iso_angle(r.dev, i), iso_angle(r.main, i)))
                << name << " minutia " << i << ": " << iso_angle(r.dev, i) << " vs " << iso_angle(r.main, i);
        }
        EXPECT_EQ(r.dev[26], r.main[26]) << name << ": finger quality";
        accepted += pvVerifyFingerPrint_ISO(r.dev.data(), r.main.data(), 3) == 0;
        accepted += pvVerifyFingerPrint_ISO(r.main.data(), r.dev.data(), 3) == 0;
        checked += 2;
    }
    EXPECT_EQ(accepted, checked);
}

TEST(DevRoad, WidePrintIsRecentredInTheCardNotFolded) {
    TESTKIT_REQUIRE_DATASET(kDb1);
    int accepted = 0, checked = 0;
    for (const std::string& name : printrec::print_names(5, 1)) {
        const imageio::GrayImage img = testkit::load_print(kDb1, name);
        ASSERT_EQ(img.width, 388);
        const Roads r = both_roads(img);
        int widest = 0;
        for (int i = 0; i < r.main[27]; ++i) widest = std::max(widest, iso_x(r.main, i));
        ASSERT_GE(widest, 256) << name << ": the print has minutiae beyond the card's field";
        const int n = r.card[19];
        ASSERT_GE(n, 7) << name;
        int minX = 1000, maxX = 0;
        for (int i = 0; i < n; ++i) {
            const uint8_t* m = &r.card[31 + 4 * i];
            EXPECT_EQ(m[3] & 0x04, 0) << name << ": x bit 8 of minutia " << i;
            minX = std::min(minX, int(m[0]));
            maxX = std::max(maxX, int(m[0]));
            EXPECT_EQ(iso_x(r.dev, i), m[0]) << name << " minutia " << i;
        }
        // Re-centred: the spread of the card's x is that of a slice of the
        // print, not of x folded modulo 256 across the whole field.
        EXPECT_LT(maxX - minX, 256) << name;
        accepted += pvVerifyFingerPrint_ISO(r.dev.data(), r.main.data(), 3) == 0;
        accepted += pvVerifyFingerPrint_ISO(r.main.data(), r.dev.data(), 3) == 0;
        checked += 2;
    }
    EXPECT_EQ(accepted, checked);
}

namespace {

// An extractor record whose 140511 string lists the given (x, y, angle).
struct StringMinutia {
    int x, y, angle;
};
Bytes extractor_record(const std::vector<StringMinutia>& ms) {
    Bytes r(1024, 0);
    r[1] = static_cast<uint8_t>(ms.size());
    for (size_t i = 0; i < ms.size(); ++i) {
        uint8_t* m = &r[2 + 4 * i];
        m[0] = static_cast<uint8_t>(ms[i].x);
        m[1] = static_cast<uint8_t>(ms[i].y);
        m[2] = static_cast<uint8_t>(ms[i].angle);
        m[3] = static_cast<uint8_t>(0xF0 | ((ms[i].x >> 8) & 1) << 2 | ((ms[i].angle >> 8) & 1) << 1 | ((ms[i].y >> 8) & 1));
    }
    return r;
}

}  // namespace

TEST(DevRoad, CardWriterShiftsOnlyWhenSomeXDoesNotFit) {
    struct Case {
        const char* name;
        std::vector<StringMinutia> in;
        int shiftX;  // expected shift of every kept x
        int kept;
    } cases[] = {
        {"every x fits: stored as given", {{10, 20, 30}, {255, 300, 359}, {128, 511, 1}, {0, 5, 180}}, 0, 4},
        // mean x = (100 + 300 + 380 + 200) / 4 = 245; shift 245 - 128 = 117:
        // 100 and 380 land outside 0..255 and are left out
        {"wide: re-centred on the mean", {{100, 40, 10}, {300, 50, 20}, {380, 60, 30}, {200, 70, 40}}, 117, 2},
        // x bit 8 set on every minutia: mean 300, shift 172; 400 - 172 = 228 fits
        {"all beyond 255", {{256, 10, 90}, {300, 20, 91}, {344, 30, 92}, {300, 40, 93}}, 172, 4},
    };
    for (const Case& c : cases) {
        Bytes card(512, 0);
        ASSERT_EQ(MergeTZTStandardTZ140511(nullptr, extractor_record(c.in).data(), 18, 99, card.data()), 0) << c.name;
        ASSERT_EQ(card[19], c.kept) << c.name;
        EXPECT_EQ((card[20] << 8) | card[21], 4 * c.kept + 9) << c.name;
        EXPECT_EQ(card[511], CRC8_BlockChecksum(card.data(), 511)) << c.name;
        int k = 0;
        for (const StringMinutia& s : c.in) {
            const int x = s.x - c.shiftX, y = s.y;
            if (x < 0 || x > 255) continue;
            const uint8_t* m = &card[31 + 4 * k++];
            EXPECT_EQ(m[0], x) << c.name;
            EXPECT_EQ(m[1], y & 0xFF) << c.name;
            EXPECT_EQ(m[3], 0xF8 | ((((360 - s.angle) % 360) >> 8) & 1) << 1 | ((y >> 8) & 1)) << c.name;
            EXPECT_EQ(m[2], ((360 - s.angle) % 360) & 0xFF) << c.name;
        }
    }
}
