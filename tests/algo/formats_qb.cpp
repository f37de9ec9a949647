// QB minutia string: the three dialects' packing, the readers' caps and an
// exhaustive Minex round trip.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fpalgo_engine.h"

namespace {

// Builds a zeroed list and appends the points in order, so count equals the number of points and
// every unused slot stays zero.
TzdList9F00 listOf(std::initializer_list<TzdPoint9F00> points) {
    TzdList9F00 l;
    std::memset(&l, 0, sizeof l);
    for (const auto& p : points) l.points[l.count++] = p;
    return l;
}

// Returns a zero-filled destination; tests that check a field is left alone set that field after
// this call.
TzdStruct cleared() {
    TzdStruct t;
    std::memset(&t, 0, sizeof t);
    return t;
}

// d = 43 gives the string angle 300.
constexpr uint8_t kDir300 = 43;

// The 0xAA fill marks bytes the writer leaves alone: bytes 0 to 519 must turn zero, and byte 520
// must keep the fill.
TEST(QbMinex, EmptyListClearsExactly520Bytes) {
    std::vector<uint8_t> out(600, 0xAA);
    const TzdList9F00 l = listOf({});
    EXPECT_EQ(Trans9F00TStand180625_Minex(&l, out.data()), 0);
    for (int i = 0; i < 520; ++i) ASSERT_EQ(out[i], 0) << i;
    EXPECT_EQ(out[520], 0xAA);
}

TEST(QbMinex, StatedPackings) {
    const struct {
        TzdPoint9F00 p;
        uint8_t bytes[4];
    } cases[] = {
        {{600, 900, 2, kDir300}, {0x58, 0x84, 0x2C, 0xFB}},
        {{600, 900, 1, kDir300}, {0x58, 0x84, 0x2C, 0xBB}},
        {{10, 20, 1, 0}, {10, 20, 0x68, 0x82}},     // angle 360: bit 8 set
        {{10, 20, 0, 0}, {10, 20, 0x68, 0x82}},     // type 0 is written as an ending
        {{10, 20, 3, 255}, {10, 20, 1, 0xC0}},      // type 3 as a bifurcation; angle 1
        {{1023, 1023, 2, 64}, {0xFF, 0xFF, 0x0E, 0xFF}},  // angle 270 = 0x10E
    };
    // Each case gives the four bytes of the single record at offsets 2 to 5, after byte 0 (zero)
    // and byte 1 (the count, 1).
    for (const auto& c : cases) {
        const TzdList9F00 l = listOf({c.p});
        uint8_t out[520];
        Trans9F00TStand180625_Minex(&l, out);
        EXPECT_EQ(out[0], 0);
        EXPECT_EQ(out[1], 1);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(out[2 + k], c.bytes[k]) << "x " << c.p.x << " byte " << k;
    }
}

// The Minex reader returns the string angle 360 - ((d * 360 + 128) >> 8), never 0: d = 0 gives
// 360, and d = 255 gives 91928 >> 8 = 359, so 1.
TEST(QbMinex, AngleFromDirection) {
    const struct { uint8_t d; int a; } cases[] = {{0, 360}, {64, 270}, {128, 180}, {192, 90}, {255, 1}, {kDir300, 300}};
    for (const auto& c : cases) {
        const TzdList9F00 l = listOf({{100, 100, 1, c.d}});
        uint8_t out[520];
        Trans9F00TStand180625_Minex(&l, out);
        TzdStruct t = cleared();
        TransQBTtzdStruct180627_Minex(&t, out);
        EXPECT_EQ(t.minutiae[0].angle, c.a) << int(c.d);
    }
}

TEST(QbMinex, ExhaustiveRoundTrip) {
    // Every x and y of 10 bits, every direction and both types, 38 to a string.
    TzdList9F00 l;
    std::memset(&l, 0, sizeof l);
    uint8_t out[520];
    long checked = 0;
    // Each flush packs the batch, reads it back, compares every field, then empties the batch;
    // only types 1 and 2 are used, since types 0 and 3 come back changed.
    auto flush = [&] {
        Trans9F00TStand180625_Minex(&l, out);
        TzdStruct t = cleared();
        TransQBTtzdStruct180627_Minex(&t, out);
        ASSERT_EQ(t.count, l.count);
        for (int i = 0; i < l.count; ++i) {
            const TzdPoint9F00& p = l.points[i];
            const TzdMinutia& m = t.minutiae[i];
            ASSERT_EQ(m.x, p.x);
            ASSERT_EQ(m.y, p.y);
            ASSERT_EQ(m.type, p.type);
            ASSERT_EQ(m.angle, 360 - ((p.dir256 * 360 + 128) >> 8));
            ++checked;
        }
        l.count = 0;
    };
    // 1024 * 1024 = 1048576 points make 27594 full batches of 38 and a last batch of 4, which the
    // flush after the loops checks.
    for (int x = 0; x < 1024; ++x) {
        for (int y = 0; y < 1024; ++y) {
            // Type alternates between 1 and 2 with the parity of x ^ y, and (x * 7 + y) & 255
            // reaches every direction.
            l.points[l.count++] = {static_cast<int16_t>(x), static_cast<int16_t>(y),
                                   static_cast<uint8_t>(1 + ((x ^ y) & 1)), static_cast<uint8_t>((x * 7 + y) & 255)};
            if (l.count == 38) flush();
            // An ASSERT in the lambda returns only from the lambda, so this check is what stops
            // the loops after the first mismatch.
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
    flush();
    EXPECT_EQ(checked, 1024L * 1024L);
}

TEST(QbWriters, NeverReadPast38Minutiae) {
    // The count's low byte is the number; anything above 38 stops at 38.
    TzdList9F00 l;
    std::memset(&l, 0, sizeof l);
    for (int i = 0; i < 60; ++i) l.points[i] = {static_cast<int16_t>(i + 1), 7, 1, 0};
    using Writer = int (*)(const TzdList9F00*, uint8_t*);
    // The second field is how many bytes each writer clears: 520 for the Minex writer and 488 for
    // the other two; the byte at that offset must keep the fill.
    const struct { Writer w; int cleared; } writers[] = {
        {Trans9F00TStand180625_Minex, 520}, {Trans9F00TStand140511, 488}, {Trans9F00TStand, 488}};
    for (const auto& wr : writers) {
        for (uint16_t count : {uint16_t(60), uint16_t(0x0105), uint16_t(0x0100)}) {
            l.count = count;
            std::vector<uint8_t> out(600, 0xAA);
            EXPECT_EQ(wr.w(&l, out.data()), 0);
            // Traced: count 60 gives 38, 0x0105 gives 5, and 0x0100 gives 0, so the high byte
            // never counts.
            const int n = (count & 0xFF) > 38 ? 38 : (count & 0xFF);
            EXPECT_EQ(out[1], n) << count;
            // Everything after the n four-byte records, up to the cleared size, must be zero.
            for (int i = 2 + 4 * n; i < wr.cleared; ++i) ASSERT_EQ(out[i], 0) << i;
            EXPECT_EQ(out[wr.cleared], 0xAA);
        }
    }
}

TEST(QbClassic, StatedPackingAndReading) {
    const TzdList9F00 l = listOf({{200, 300, 1, 0}, {300, 10, 2, 0}});
    uint8_t out[488];
    // Direction giving string angle 45: 360 - 45 = 315 = (d*360+128) >> 8 -> d = 224.
    TzdList9F00 l45 = l;
    l45.points[0].dir256 = 224;
    Trans9F00TStand(&l45, out);
    const uint8_t expected[4] = {0xC8, 0x2C, 0x2D, 0xFD};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(out[2 + k], expected[k]) << k;
    TzdStruct t = cleared();
    EXPECT_EQ(TransQBTtzdStruct(&t, out), 0);
    ASSERT_EQ(t.count, 2);
    // The classic reader halves both coordinates: 200 and 300 come back as 100 and 150.
    EXPECT_EQ(t.minutiae[0].x, 100);
    EXPECT_EQ(t.minutiae[0].y, 150);
    // String angle 45 reads as 315, so this reader returns 360 minus the string angle, which turns
    // 360 into 0.
    EXPECT_EQ(t.minutiae[0].angle, 315);
    EXPECT_EQ(t.minutiae[0].type, 1);
    // Worked: 300 without bit 8 is 44, which halving makes 22.
    EXPECT_EQ(t.minutiae[1].x, 22);  // x = 300 loses bit 8
    EXPECT_EQ(t.minutiae[1].type, 2);
    EXPECT_EQ(t.minutiae[1].angle, 0);  // string angle 360 -> 0
}

TEST(Qb140511, PackingAndReadingOfMinexStrings) {
    const TzdList9F00 l = listOf({{300, 400, 2, 64}, {511, 5, 0, 128}});
    uint8_t out[488];
    Trans9F00TStand140511(&l, out);
    // Worked: x 300, y 400 and angle 270 (from d = 64) are each above 255, and type 2 sets the
    // bifurcation flag.
    EXPECT_EQ(out[2 + 3], 0xF0 | 8 | 4 | 2 | 1);  // bifurcation, x bit 8, a bit 8, y bit 8
    // For {511, 5, 0, 128} only x is above 255: d = 128 gives angle 180, and type 0 is written as
    // an ending.
    EXPECT_EQ(out[6 + 3], 0xF0 | 4);
    TzdStruct t = cleared();
    TransQBTtzdStruct140511(&t, out);
    ASSERT_EQ(t.count, 2);
    EXPECT_EQ(t.minutiae[0].x, 300);
    EXPECT_EQ(t.minutiae[0].y, 400);
    EXPECT_EQ(t.minutiae[0].angle, 270);
    EXPECT_EQ(t.minutiae[0].type, 2);
    // Type 0 is read back as 1.
    EXPECT_EQ(t.minutiae[1].type, 1);

    // Fed a Minex string it reads x and y below 512 and the stored angle.
    uint8_t minex[520];
    Trans9F00TStand180625_Minex(&l, minex);
    TzdStruct u = cleared();
    // The 140511 reader on a Minex string gives the same x, y and angle whenever the coordinates
    // are below 512.
    TransQBTtzdStruct140511(&u, minex);
    EXPECT_EQ(u.minutiae[0].x, 300);
    EXPECT_EQ(u.minutiae[0].y, 400);
    EXPECT_EQ(u.minutiae[0].angle, 270);
    EXPECT_EQ(u.minutiae[1].x, 511);
    EXPECT_EQ(u.minutiae[1].y, 5);
}

TEST(QbReaders, CountsAreCappedByTheDestination) {
    // A string buffer exactly as long as the capped decode: any read beyond it
    // is an overrun under the address sanitizer.
    std::vector<uint8_t> minex(2 + 4 * 119, 0x81);
    minex[0] = 0;
    minex[1] = 255;
    TzdStruct t = cleared();
    EXPECT_EQ(TransQBTtzdStruct180627_Minex(&t, minex.data()), 0);
    EXPECT_EQ(t.count, 119);
    TzdStruct c = cleared();
    EXPECT_EQ(TransQBTtzdStruct(&c, minex.data()), 0);
    EXPECT_EQ(c.count, 119);

    // The 140511 reader stops at 38 instead: count 50 in a 2 + 4 * 38 = 154-byte buffer gives 38.
    std::vector<uint8_t> s140511(2 + 4 * 38, 0x81);
    s140511[1] = 50;
    TzdStruct u = cleared();
    TransQBTtzdStruct140511(&u, s140511.data());
    EXPECT_EQ(u.count, 38);
}

TEST(QbReaders, EmptyString) {
    uint8_t empty[520] = {};
    TzdStruct a = cleared(), b = cleared(), c = cleared();
    // The preset 9 shows whether a reader writes the count: the classic reader returns 1 and
    // leaves it, and the other two return 0 and set it to 0.
    a.count = b.count = c.count = 9;
    EXPECT_EQ(TransQBTtzdStruct(&a, empty), 1);
    EXPECT_EQ(a.count, 9);  // nothing written
    EXPECT_EQ(TransQBTtzdStruct180627_Minex(&b, empty), 0);
    EXPECT_EQ(b.count, 0);
    EXPECT_EQ(TransQBTtzdStruct140511(&c, empty), 0);
    EXPECT_EQ(c.count, 0);
}

TEST(QbReaders, OnlyMinutiaFieldsAreTouched) {
    const TzdList9F00 l = listOf({{12, 34, 1, 0}});
    uint8_t out[520];
    Trans9F00TStand180625_Minex(&l, out);
    TzdStruct t = cleared();
    // Non-minutia fields, and a minutia's quality and extra, are preset to nonzero values so that
    // any reset by the reader shows.
    t.quality = 77;
    t.minutiae[0].quality = 8;
    t.minutiae[0].extra = 2;
    t.width = 256;
    TransQBTtzdStruct180627_Minex(&t, out);
    EXPECT_EQ(t.quality, 77);
    EXPECT_EQ(t.minutiae[0].quality, 8);
    EXPECT_EQ(t.minutiae[0].extra, 2);
    EXPECT_EQ(t.width, 256);
}

TEST(QbMerge, CopiesQualityAndSingularPoints) {
    TzdStruct native = cleared(), decoded = cleared();
    native.quality = 55;
    native.singularCount = 1;
    native.singular[0] = {40, 60, 3, 2};
    native.singular[1] = {99, 99, 9, 9};  // beyond the count: not copied
    decoded.count = 12;
    // Only quality and the singular points up to singularCount are copied; decoded.count must stay
    // 12.
    EXPECT_EQ(MergePVandQBTZ(&native, &decoded), 0);
    EXPECT_EQ(decoded.quality, 55);
    EXPECT_EQ(decoded.singularCount, 1);
    EXPECT_EQ(decoded.singular[0].x, 40);
    EXPECT_EQ(decoded.singular[0].y, 60);
    EXPECT_EQ(decoded.singular[0].L, 3);
    EXPECT_EQ(decoded.singular[0].H, 2);
    EXPECT_EQ(decoded.singular[1].x, 0);
    EXPECT_EQ(decoded.count, 12);
    // Raising the count to 2 makes the second singular point copy on the next merge.
    native.singularCount = 2;
    MergePVandQBTZ(&native, &decoded);
    EXPECT_EQ(decoded.singular[1].x, 99);
}

}  // namespace
