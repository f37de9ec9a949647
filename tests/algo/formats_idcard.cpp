// ID-card template: the empty form, the ISO-based dialect both ways (with
// the re-centring of wide records), the native-template roads, re-fitting,
// marks, and cards that claim more items than 512 bytes hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/angles.h"
#include "formats/idcard.h"
#include "formats/marks.h"
#include "formats/template04.h"
#include "fpalgo_engine.h"
#include "kit/bytes.h"
#include "testkit_iso.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool crc_ok(const Bytes& id) { return CRC8_BlockChecksum(id.data(), 511) == id[511]; }

Bytes to_card(const Bytes& iso, int expect = 512) {
    Bytes id(512, 0xAA);
    EXPECT_EQ(TransTzISOtoID(iso.data(), id.data()), expect);
    return id;
}

// A card of n 04-based minutiae (full pixels), sealed.
Bytes card_04(int n, int quality = 60) {
    Bytes id(512, 0);
    idcard::write_header(id.data(), 18, 99, 1, quality);
    for (int i = 0; i < n; ++i)
        idcard::put_item(idcard::item_at(id.data(), i), idcard::Dialect::Based04,
                         {20 + 2 * (i % 100), 30 + 3 * i % 300, 1 + (i & 1), (i * 37) % 360});
    idcard::set_count(id.data(), n, n);
    idcard::seal(id.data());
    return id;
}

TEST(IdCardFail, GoldenBytes) {
    Bytes id(512, 0x55);
    ASSERT_EQ(TransTemplet04TX2(nullptr, id.data(), 18, 99, 1), 0);
    const uint8_t head[7] = {0x43, 0x01, 0x12, 0x0E, 0x01, 0x63, 0x00};
    EXPECT_EQ(0, std::memcmp(id.data(), head, 7));
    for (int i = 7; i < 19; ++i) EXPECT_EQ(id[i], 0xFF) << i;
    for (int i = 19; i < 511; ++i) ASSERT_EQ(id[i], 0) << i;
    EXPECT_EQ(id[511], 0x11);
    // Mode 2 of the dispatcher presets the same form.
    Bytes again(512, 0);
    ASSERT_EQ(TransTemplet04TX(nullptr, again.data(), 18, 99, 2), 0);
    EXPECT_EQ(again, id);
}

TEST(IdCardFromIso, WritesTheIsoDialectExactlyWhenEverythingFits) {
    testkit::Iso2005Spec s;
    s.width = 256;
    s.height = 360;
    s.quality = 77;
    s.minutiae = {{10, 300, 1, 255, 80}, {255, 20, 2, 0, 100}, {128, 1, 1, 128, 7}};
    Bytes id = to_card(testkit::iso2005_record(s));
    const uint8_t head[7] = {0x43, 0x01, 0x12, 0x0E, 0x01, 0x63, 77};
    EXPECT_EQ(0, std::memcmp(id.data(), head, 7));
    EXPECT_EQ(id[19], 3);
    EXPECT_EQ(kit::get_be16(&id[20]), 4 * 3 + 9);
    for (int i = 22; i < 31; ++i) EXPECT_EQ(id[i], 0);
    const uint8_t m0[4] = {10, 300 & 0xFF, 0x67, (80 / 8) << 4 | 1 << 2 | 1 << 1 | 1};
    const uint8_t m1[4] = {255, 20, 0, (100 / 8) << 4 | 2 << 2};
    const uint8_t m2[4] = {128, 1, 180, 0 << 4 | 1 << 2};
    EXPECT_EQ(0, std::memcmp(idcard::item_at(id.data(), 0), m0, 4));
    EXPECT_EQ(0, std::memcmp(idcard::item_at(id.data(), 1), m1, 4));
    EXPECT_EQ(0, std::memcmp(idcard::item_at(id.data(), 2), m2, 4));
    EXPECT_EQ(id[43], 0);
    EXPECT_TRUE(crc_ok(id));

    // And back: angle bytes 255, 0, 128 and qualities of the form 8k + 4.
    Bytes iso(1024, 0xAA);
    ASSERT_EQ(TransTzIDtoISO(id.data(), iso.data(), 256, 360), 30 + 6 * 3);
    EXPECT_EQ(pvFeatureFormatJudge(4, iso.data()), 0);
    EXPECT_EQ(kit::get_be16(&iso[14]), 256);
    EXPECT_EQ(kit::get_be16(&iso[18]), 197);
    EXPECT_EQ(iso[26], 77);
    EXPECT_EQ(iso[27], 3);
    const int angles[3] = {255, 0, 128}, quality[3] = {84, 100, 4}, types[3] = {1, 2, 1};
    for (int i = 0; i < 3; ++i) {
        const uint8_t* m = &iso[28 + 6 * i];
        EXPECT_EQ(m[0] >> 6, types[i]);
        EXPECT_EQ(((m[0] & 0x3F) << 8) | m[1], s.minutiae[i].x);
        EXPECT_EQ(kit::get_be16(m + 2), s.minutiae[i].y);
        EXPECT_EQ(m[4], angles[i]);
        EXPECT_EQ(m[5], quality[i]);
    }
    EXPECT_EQ(iso[28 + 18], 0);
    EXPECT_EQ(iso[28 + 19], 0);
}

TEST(IdCardFromIso, KeepsAtMost120) {
    testkit::Iso2005Spec s;
    s.width = 256;
    s.height = 360;
    s.minutiae = testkit::synthetic_minutiae(121, 5, 256, 360);
    Bytes id = to_card(testkit::iso2005_record(s));
    EXPECT_EQ(id[19], 120);
    EXPECT_EQ(kit::get_be16(&id[20]), 489);
    EXPECT_EQ(idcard::item_at(id.data(), 119)[0], s.minutiae[119].x);
    EXPECT_TRUE(crc_ok(id));
}

TEST(IdCardFromIso, RecentresWideAndTallRecordsInsteadOfFolding) {
    struct Case {
        const char* what;
        int width, height;
    } cases[] = {{"400 x 500", 400, 500}, {"640 x 480", 640, 480}, {"300 x 1000", 300, 1000}};
    for (const Case& c : cases) {
        testkit::Iso2005Spec s;
        s.width = c.width;
        s.height = c.height;
        s.minutiae = testkit::synthetic_minutiae(38, 21, c.width, c.height);
        // Two minutiae 256 px apart in x: folding would put them on one spot.
        s.minutiae[0] = {c.width / 2 - 128, 100, 1, 0, 50};
        s.minutiae[1] = {c.width / 2 + 128, 100, 1, 0, 50};
        long sx = 0, sy = 0;
        bool wide = false, tall = false;
        for (const auto& m : s.minutiae) {
            sx += m.x, sy += m.y;
            wide |= m.x > 255;
            tall |= m.y > 511;
        }
        const int dx = wide ? std::max(0L, sx / 38 - 128) : 0, dy = tall ? std::max(0L, sy / 38 - 256) : 0;
        std::vector<testkit::IsoMinutia> kept;
        for (const auto& m : s.minutiae)
            if (m.x - dx >= 0 && m.x - dx <= 255 && m.y - dy >= 0 && m.y - dy <= 511) kept.push_back(m);
        ASSERT_LT(kept.size(), 38u) << c.what;
        ASSERT_GT(kept.size(), 10u) << c.what;

        Bytes id = to_card(testkit::iso2005_record(s));
        ASSERT_EQ(id[19], kept.size()) << c.what;
        EXPECT_EQ(kit::get_be16(&id[20]), 4 * kept.size() + 9) << c.what;
        EXPECT_TRUE(crc_ok(id)) << c.what;
        for (size_t i = 0; i < kept.size(); ++i) {
            const uint8_t* m = idcard::item_at(id.data(), static_cast<int>(i));
            EXPECT_EQ(m[0], kept[i].x - dx) << c.what << " " << i;
            EXPECT_EQ(((m[3] & 1) << 8) | m[1], kept[i].y - dy) << c.what << " " << i;
        }
        if (c.width == 640) {
            // The 256-px pair is at the edges of the re-centred frame, apart.
            const uint8_t* a = idcard::item_at(id.data(), 0);
            const uint8_t* b = idcard::item_at(id.data(), 1);
            EXPECT_FALSE(a[0] == b[0] && a[1] == b[1]) << c.what;
        }
    }
}

TEST(IdCardFromIso, RefusesWithoutMagicOrMinutiae) {
    testkit::Iso2005Spec s;
    Bytes iso = testkit::iso2005_record(s);  // no minutiae
    Bytes id = to_card(iso, 0);
    EXPECT_EQ(id, Bytes(512, 0));  // cleared once the magic is accepted
    iso[0] = 'X';
    Bytes untouched(512, 0xAA);
    EXPECT_EQ(TransTzISOtoID(iso.data(), untouched.data()), 0);
    EXPECT_EQ(untouched, Bytes(512, 0xAA));
}

// ---------------------------------------------------------------- dialects

// A record of a 256 x 360 image (the card's frame).
testkit::Iso2005Spec card_frame_spec(const std::vector<testkit::IsoMinutia>& ms, int quality = 60) {
    testkit::Iso2005Spec s;
    s.width = 256;
    s.height = 360;
    s.quality = quality;
    s.minutiae = ms;
    return s;
}

// An ISO-based card (TransTzISOtoID) of such a record.
Bytes iso_based_card(const std::vector<testkit::IsoMinutia>& ms) {
    return to_card(testkit::iso2005_record(card_frame_spec(ms)));
}

// A card of one of the kit's dialects holding the given items, quality 60.
Bytes kit_card(idcard::Dialect d, const std::vector<idcard::Item>& items) {
    Bytes id(512, 0);
    idcard::write_header(id.data(), 18, 99, 1, 60);
    for (size_t i = 0; i < items.size(); ++i) idcard::put_item(idcard::item_at(id.data(), static_cast<int>(i)), d, items[i]);
    idcard::set_count(id.data(), static_cast<int>(items.size()), static_cast<int>(items.size()));
    idcard::seal(id.data());
    return id;
}

// The 04-based writer's card of a native template: n minutiae at half pixels
// (10 + 11i, 20 + 15i), types alternating, angles 35i; with attributes >= 0
// one singular point with those attribute bits (its trailer follows).
Bytes native_card(int n, int attributes) {
    Bytes t(1024, 0);
    t[0] = 4;
    t[1] = static_cast<uint8_t>(n);
    t[2] = 70;
    if (attributes >= 0) t[4] = 60, t[5] = 90, t[6] = static_cast<uint8_t>(attributes);
    for (int i = 0; i < n; ++i)
        kit::put_be32(&t[56 + 4 * i], t04::pack_plain({10 + 11 * i, 20 + 15 * i, 1 + (i % 2), 14, 0, 35 * i}));
    t04::seal(t.data());
    Bytes id(512, 0);
    EXPECT_EQ(TransTemplet04TStandard(t.data(), id.data(), 18, 99), 0);
    return id;
}

TEST(IdCardDialect, ToldFromTheMinutiae) {
    using D = idcard::CardDialect;
    using idcard::Dialect;
    struct Case {
        const char* what;
        Bytes card;
        D want;
    } cases[] = {
        {"ISO-based, qualities up to 100", iso_based_card({{10, 300, 1, 255, 80}, {255, 20, 2, 0, 100}}), D::IsoBased},
        // Quality / 8 = 15 sets b3's high nibble; an ending keeps bit 3 clear.
        {"ISO-based, bifurcations of quality 127 beside an ending",
         iso_based_card({{10, 30, 2, 9, 127}, {40, 50, 2, 9, 255}, {60, 70, 1, 9, 127}}), D::IsoBased},
        {"ISO-based, endings of quality 255", iso_based_card({{10, 30, 1, 9, 255}, {40, 50, 1, 9, 255}}), D::IsoBased},
        {"ISO-based, types 'other' of quality 255", iso_based_card({{10, 30, 0, 9, 255}}), D::IsoBased},
        // The one ISO-based card the fixed bits cannot tell: no ISO quality
        // reaches 120, so no writer of the kit produces it from its records.
        {"ISO-based, only bifurcations of quality 120 and more",
         iso_based_card({{10, 30, 2, 9, 120}, {40, 50, 2, 9, 255}}), D::D140511},
        {"140511", kit_card(Dialect::D140511, {{10, 31, 1, 5}, {200, 355, 1, 300}}), D::D140511},
        {"140511 with one x beyond 255", kit_card(Dialect::D140511, {{300, 31, 1, 5}, {200, 354, 1, 300}}), D::D140511},
        {"04-based", native_card(5, -1), D::Based04},
        // L - 1 = 3 makes the trailer's b1 odd: it is not a minutia's y.
        {"04-based with a singular point and its trailer", native_card(5, 0x53), D::Based04},
        {"re-fit with an odd y", kit_card(Dialect::Refit, {{11, 30, 1, 5}, {200, 355, 1, 300}}), D::Refit},
        // The rule's other bound: a re-fit whose every y is even.
        {"re-fit, every y even", kit_card(Dialect::Refit, {{11, 30, 1, 5}, {201, 356, 1, 300}}), D::Based04},
    };
    for (const Case& c : cases) EXPECT_EQ(idcard::dialect_of(c.card.data()), c.want) << c.what;
    // The trailer item's b1 is odd indeed.
    const Bytes trailed = native_card(5, 0x53);
    ASSERT_EQ(trailed[19], 6);
    EXPECT_EQ(idcard::item_at(trailed.data(), 5)[1] & 1, 1);
}

TEST(IdCardToIso, Card140511AndReFitReadPositionsAndTheStringAngle) {
    // Stored angles (360 - a) mod 360 of string angles a = 200, 0, 359, 90.
    const std::vector<idcard::Item> items = {{10, 300, 1, 160}, {300, 20, 1, 0}, {128, 1, 1, 1}, {255, 511, 1, 270}};
    const int string_angle[4] = {200, 0, 359, 90};
    for (idcard::Dialect d : {idcard::Dialect::D140511, idcard::Dialect::Refit}) {
        const bool refit = d == idcard::Dialect::Refit;
        Bytes card = kit_card(d, items);
        ASSERT_EQ(AdjustTzQuality(card.data()), 0);  // the extraction's mark
        ASSERT_LT(card[6], 60);
        Bytes iso(1024, 0xAA);
        ASSERT_EQ(TransTzIDtoISO(card.data(), iso.data(), 256, 360), 30 + 6 * 4) << refit;
        EXPECT_EQ(kit::get_be16(&iso[14]), 256);
        EXPECT_EQ(kit::get_be16(&iso[16]), 360);
        EXPECT_EQ(iso[26], 60) << "the restored quality";
        EXPECT_EQ(iso[27], 4);
        for (int i = 0; i < 4; ++i) {
            const uint8_t* m = &iso[28 + 6 * i];
            // The re-fit keeps 8 bits of x.
            const int x = refit ? items[i].x & 0xFF : items[i].x;
            EXPECT_EQ(m[0], x >> 8) << refit << " " << i << ": type 'other'";
            EXPECT_EQ(m[1], x & 0xFF) << refit << " " << i;
            EXPECT_EQ(kit::get_be16(m + 2), items[i].y) << refit << " " << i;
            // As the extraction's ISO writer stores the string angle.
            EXPECT_EQ(m[4], std::min(string_angle[i] * 255 / 359, 255)) << refit << " " << i;
            EXPECT_EQ(m[5], 60) << refit << " " << i;
        }
        EXPECT_EQ(iso[28 + 24], 0);
        EXPECT_EQ(iso[29 + 24], 0);
    }
}

TEST(IdCardToIso, NativeCardReadsBackTheRecordItCameFrom) {
    // ISO -> native template -> 04-based card -> ISO: half pixels, types and
    // every angle byte come back (255 as 0, its neighbour: the native
    // template reads both as 0 degrees).
    std::vector<testkit::IsoMinutia> ms;
    for (int i = 0; i < 37; ++i) ms.push_back({7 * i, 9 * i + 1, 1 + i % 2, 7 * i, 50});
    ms.push_back({255, 359, 2, 255, 50});
    const Bytes record = testkit::iso2005_record(card_frame_spec(ms, 66));
    Bytes native(1024, 0), card(512, 0), iso(1024, 0xAA);
    ASSERT_EQ(TransTempletISOT04(record.data(), native.data()), 0);
    ASSERT_EQ(TransTemplet04TStandard(native.data(), card.data(), 18, 99), 0);
    ASSERT_EQ(idcard::dialect_of(card.data()), idcard::CardDialect::Based04);
    ASSERT_EQ(TransTzIDtoISO(card.data(), iso.data(), 256, 360), 30 + 6 * 38);
    EXPECT_EQ(iso[26], 66);
    for (int i = 0; i < 38; ++i) {
        const testkit::IsoMinutia& want = ms[i];
        const uint8_t* m = &iso[28 + 6 * i];
        EXPECT_EQ(m[0] >> 6, want.type) << i;
        EXPECT_EQ(((m[0] & 0x3F) << 8) | m[1], want.x & ~1) << i;
        EXPECT_EQ(kit::get_be16(m + 2), want.y & ~1) << i;
        EXPECT_EQ(m[4], want.angle == 255 ? 0 : want.angle) << i;
        EXPECT_EQ(m[5], 66) << i;
    }

    // With a singular point the trailer follows the minutiae; it is left out.
    const Bytes trailed = native_card(5, 0x53);
    ASSERT_EQ(TransTzIDtoISO(trailed.data(), iso.data(), 256, 360), 30 + 6 * 5);
    EXPECT_EQ(iso[27], 5);
    for (int i = 0; i < 5; ++i) {
        const uint8_t* m = &iso[28 + 6 * i];
        EXPECT_EQ(m[0] >> 6, 1 + i % 2) << i;
        EXPECT_EQ(m[1], 2 * (10 + 11 * i)) << i;
        EXPECT_EQ(m[3], 2 * (20 + 15 * i)) << i;
        EXPECT_LE(std::abs(angles::native_from_iso_byte(m[4]) - 35 * i), 1) << i;
    }
    EXPECT_EQ(iso[28 + 30], 0);
    // A card holding nothing but the trailer has no minutiae: 0, output cleared.
    const Bytes only = native_card(0, 0x53);
    ASSERT_EQ(only[19], 1);
    Bytes none(1024, 0xAA);
    EXPECT_EQ(TransTzIDtoISO(only.data(), none.data(), 256, 360), 0);
    EXPECT_EQ(none, Bytes(1024, 0));
}

TEST(IdCardHostile, CountsBeyondTheCardAreRefusedByEveryReader) {
    for (int count = 121; count <= 255; ++count) {
        Bytes id = card_04(100);
        id[19] = static_cast<uint8_t>(count);
        idcard::seal(id.data());
        Bytes out(1024, 0xAA);
        TzdStruct d;
        EXPECT_EQ(TransTzIDtoISO(id.data(), out.data(), 256, 360), 0) << count;
        EXPECT_EQ(pvTransIDCard_ISO2005(id.data(), out.data()), 0) << count;
        EXPECT_EQ(TransTempletStandardT04_QB(id.data(), out.data()), -1) << count;
        EXPECT_EQ(TransTempletStandardT04_PV(id.data(), out.data()), -1) << count;
        EXPECT_EQ(TransTempletStandardT04_PV_20140523(id.data(), out.data()), -1) << count;
        EXPECT_EQ(TransTempletStandardT04_QB_org(id.data(), out.data()), -1) << count;
        EXPECT_EQ(TransTempletXT04(id.data(), out.data()), 1) << count;
        EXPECT_EQ(DecodeStandardTemplet(id.data(), &d, 1), -1) << count;
        EXPECT_EQ(DecodeTzData_PV(id.data(), &d), -1) << count;
        EXPECT_EQ(DecodeTzData_PV140511(id.data(), &d), -1) << count;
        Bytes copy = id;
        EXPECT_EQ(TransTempletStandard140511TStandard(copy.data(), 512, 512), -1) << count;
        EXPECT_EQ(TransTempletStandard0603TStandard(copy.data(), 1), -1) << count;
        EXPECT_EQ(copy, id) << count;
    }
}

TEST(IdCardNative, WritesTrailerAndReadsItBack) {
    Bytes t(1024, 0);
    t[0] = 4;
    t[1] = 10;
    t[2] = 88;
    t[4] = 60, t[5] = 90, t[6] = 0x52;  // one singular point, H 5, L 3
    for (int i = 0; i < 10; ++i)
        kit::put_be32(&t[56 + 4 * i], t04::pack_plain({10 + 11 * i, 20 + 15 * i, 1 + (i % 2), 14, 0, 35 * i}));
    t04::seal(t.data());
    Bytes id(512, 0);
    ASSERT_EQ(TransTemplet04TStandard(t.data(), id.data(), 18, 99), 0);
    EXPECT_EQ(id[6], 88);
    EXPECT_EQ(id[19], 11);
    EXPECT_EQ(id[20], 0x00);
    EXPECT_EQ(id[21], 0x35);
    EXPECT_EQ(id[22], 120);
    EXPECT_EQ(id[23], 180);
    EXPECT_EQ(id[24], 0xFE);
    const uint8_t* last = idcard::item_at(id.data(), 9);
    const uint8_t* trailer = idcard::item_at(id.data(), 10);
    EXPECT_EQ(trailer[0], (last[0] & 0xF0) | 5);
    EXPECT_EQ(trailer[1], (last[1] & 0xF0) | 2);
    EXPECT_EQ(trailer[2], 0);
    EXPECT_EQ(trailer[3], 0xFC);
    EXPECT_TRUE(crc_ok(id));

    // Back to the native template through the PV road: the same minutiae,
    // singular point and attributes; the minutia quality from the card.
    Bytes back(1024, 0);
    ASSERT_EQ(TransTempletStandardT04_PV(id.data(), back.data()), 0);
    TzdStruct d;
    std::memset(&d, 0, sizeof d);
    BufferRef ref{back.data(), 1024};
    ASSERT_EQ(DecodeTemp_H4(&ref, &d), 1);
    ASSERT_EQ(d.count, 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(d.minutiae[i].x, 10 + 11 * i);
        EXPECT_EQ(d.minutiae[i].y, 20 + 15 * i);
        EXPECT_EQ(d.minutiae[i].type, 1 + (i % 2));
        EXPECT_EQ(d.minutiae[i].angle, 35 * i);
        EXPECT_EQ(d.minutiae[i].quality, (88 * 15 / 100) & ~1);
    }
    EXPECT_EQ(back[4], 60);
    EXPECT_EQ(back[5], 90);
    EXPECT_EQ(back[6], 0x52);
    EXPECT_EQ(back[54], 0x00);
    EXPECT_EQ(back[55], 0x68);

    // The QB road reads the other dialect, so x keeps its bit 0 (the type)
    // only through the halving; singular points lose their attributes.
    ASSERT_EQ(TransTempletXT04(id.data(), back.data()), 0);
    EXPECT_EQ(back[6], 0x00);
    EXPECT_EQ(back[4], 60);
}

TEST(IdCardNative, BadCardsClearTheOutput) {
    Bytes id = card_04(5);
    id[100] ^= 1;  // CRC no longer matches
    Bytes out(1024, 0xAA);
    EXPECT_EQ(TransTempletStandardT04_PV(id.data(), out.data()), -1);
    EXPECT_EQ(out, Bytes(1024, 0));
    Bytes fail(512);
    TransTemplet04TX2(nullptr, fail.data(), 18, 99, 1);  // count 0
    EXPECT_EQ(TransTempletXT04(fail.data(), out.data()), 1);
}

TEST(IdCardMarks, QualityMarkRoundTrip) {
    for (int q = 0; q <= 100; ++q)
        for (int count : {10, 11}) {
            Bytes id = card_04(count, q);
            ASSERT_EQ(AdjustTzQuality(id.data()), 0);
            EXPECT_TRUE(crc_ok(id));
            const int stored = id[6];
            ASSERT_EQ(RecoverTzQuality(id.data()), 0);
            EXPECT_TRUE(crc_ok(id));
            if (q >= marks::kQualityMark.threshold + 4) {
                EXPECT_LT(stored, q) << q;
                EXPECT_EQ(id[6], q) << q << " " << count;
            }
            if (q < marks::kQualityMark.threshold) {
                EXPECT_EQ(stored, q) << q;
                EXPECT_EQ(id[6], q) << q;
            }
        }
}

TEST(IdCardMarks, MergedOffsetIsUndoneByTheMatchingReaders) {
    // A classic string of 12 minutiae and a native template with one
    // singular point; the merge moves alternate minutiae, the 0523 reader
    // moves them back.
    TzdList9F00 list;
    std::memset(&list, 0, sizeof list);
    list.count = 12;
    for (int i = 0; i < 12; ++i) list.points[i] = {static_cast<int16_t>(40 + 16 * i), static_cast<int16_t>(60 + 20 * i), 1, static_cast<uint8_t>(20 * i)};
    uint8_t str[520];
    ASSERT_EQ(Trans9F00TStand(&list, str), 0);
    Bytes t(1024, 0);
    t[0] = 4, t[2] = 70, t[4] = 50, t[5] = 70, t[6] = 0x31;
    t04::seal(t.data());
    Bytes id(512, 0);
    ASSERT_EQ(MergeTZTStandardTZ(t.data(), str, 18, 99, id.data()), 0);
    EXPECT_EQ(id[19], 13);  // the trailer
    EXPECT_EQ(id[6], 70);
    EXPECT_TRUE(crc_ok(id));

    TzdStruct plain, undone, expected;
    std::memset(&expected, 0, sizeof expected);
    ASSERT_EQ(TransQBTtzdStruct(&expected, str), 0);
    Bytes a(1024), b(1024);
    ASSERT_EQ(TransTempletStandardT04_PV(id.data(), a.data()), 0);
    ASSERT_EQ(TransTempletStandardT04_PV_20130603(id.data(), b.data()), 0);
    BufferRef ra{a.data(), 1024}, rb{b.data(), 1024};
    ASSERT_EQ(DecodeTemp_H4(&ra, &plain), 1);
    ASSERT_EQ(DecodeTemp_H4(&rb, &undone), 1);
    ASSERT_EQ(undone.count, 12);
    int moved = 0;
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(undone.minutiae[i].x, expected.minutiae[i].x) << i;
        EXPECT_EQ(undone.minutiae[i].y, expected.minutiae[i].y) << i;
        EXPECT_EQ(undone.minutiae[i].angle, expected.minutiae[i].angle) << i;
        moved += plain.minutiae[i].x != expected.minutiae[i].x;
    }
    EXPECT_EQ(moved, 12);
    EXPECT_EQ(b[6], 0x31);

    // The older QB road undoes it too, reading every minutia as an ending
    // and the singular point without attributes.
    ASSERT_EQ(TransTempletStandardT04_QB_org(id.data(), b.data()), 0);
    ASSERT_EQ(DecodeTemp_H4(&rb, &undone), 1);
    ASSERT_EQ(undone.count, 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(undone.minutiae[i].x, expected.minutiae[i].x) << i;
        EXPECT_EQ(undone.minutiae[i].type, 1) << i;
    }
    EXPECT_EQ(b[4], 50);
    EXPECT_EQ(b[6], 0x00);

    // 0603 undoes the offset on the card itself.
    Bytes fixed = id;
    ASSERT_EQ(TransTempletStandard0603TStandard(fixed.data(), 1), 0);
    EXPECT_EQ(fixed[19], 12);
    EXPECT_EQ(fixed[22], 0);
    ASSERT_EQ(TransTempletStandardT04_PV(fixed.data(), a.data()), 0);
    ASSERT_EQ(DecodeTemp_H4(&ra, &plain), 1);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(plain.minutiae[i].x, expected.minutiae[i].x) << i;
}

TEST(IdCardFromString, ExtractorRecordTo140511AndThroughTheQbRoad) {
    TzdList9F00 list;
    std::memset(&list, 0, sizeof list);
    list.count = 40;
    for (int i = 0; i < 40; ++i)
        list.points[i] = {static_cast<int16_t>(30 + 5 * i), static_cast<int16_t>(350 - 7 * i), static_cast<uint8_t>(1 + i % 2),
                          static_cast<uint8_t>(6 * i)};
    uint8_t record[1024] = {0};
    ASSERT_EQ(Trans9F00TStand180625_Minex(&list, record), 0);
    Bytes id(512, 0xAA);
    ASSERT_EQ(MergeTZTStandardTZ140511(nullptr, record, 18, 99, id.data()), 0);
    EXPECT_EQ(id[0], 'C');
    EXPECT_EQ(id[6], 0);
    EXPECT_EQ(id[19], 38);
    EXPECT_EQ(kit::get_be16(&id[20]), 4 * 38 + 9);
    EXPECT_EQ(id[22], 0);
    EXPECT_TRUE(crc_ok(id));
    for (int i = 0; i < 38; ++i) {
        const idcard::Item it = idcard::get_item(idcard::item_at(id.data(), i), idcard::Dialect::D140511);
        const int a = 360 - ((6 * i * 360 + 128) >> 8);  // the string's 1..360 degrees
        EXPECT_EQ(it.x, 30 + 5 * i) << i;
        EXPECT_EQ(it.y, 350 - 7 * i) << i;
        EXPECT_EQ(it.stored_angle, (360 - a) % 360) << i;
        EXPECT_EQ(idcard::item_at(id.data(), i)[3] & 0xF8, 0xF8) << i;
    }
    EXPECT_EQ(idcard::item_at(id.data(), 38)[0], 0);

    // The live road then reads it back as a native template in half pixels,
    // with the extractor's directions as the ISO road's native template of
    // the same card holds them (to the ISO angle byte's step).
    Bytes t(1024), iso(1024), viaIso(1024);
    ASSERT_EQ(TransTempletXT04(id.data(), t.data()), 0);
    ASSERT_EQ(TransTzIDtoISO(id.data(), iso.data(), 256, 360), 30 + 6 * 38);
    ASSERT_EQ(TransTempletISOT04(iso.data(), viaIso.data()), 0);
    TzdStruct d, e;
    BufferRef ref{t.data(), 1024}, refIso{viaIso.data(), 1024};
    ASSERT_EQ(DecodeTemp_H4(&ref, &d), 1);
    ASSERT_EQ(DecodeTemp_H4(&refIso, &e), 1);
    ASSERT_EQ(d.count, 38);
    for (int i = 0; i < 38; ++i) {
        EXPECT_EQ(d.minutiae[i].x, (30 + 5 * i) / 2) << i;
        EXPECT_EQ(d.minutiae[i].y, (350 - 7 * i) / 2) << i;
        EXPECT_EQ(d.minutiae[i].type, 1) << i;
        EXPECT_EQ(d.minutiae[i].angle, e.minutiae[i].angle) << i;
        const int direction = (6 * i * 360 + 128) >> 8;  // the extractor's, in degrees
        const int off = std::abs(d.minutiae[i].angle - direction);
        EXPECT_LE(std::min(off, 360 - off), 2) << i << ": " << d.minutiae[i].angle << " for " << direction;
    }
}

TEST(IdCardFromString, ClassicStringCopiedWithTrailer) {
    TzdList9F00 list;
    std::memset(&list, 0, sizeof list);
    list.count = 3;
    for (int i = 0; i < 3; ++i) list.points[i] = {static_cast<int16_t>(40 * i + 20), static_cast<int16_t>(50 * i + 30), 2, static_cast<uint8_t>(40 * i)};
    uint8_t str[520] = {0};
    ASSERT_EQ(Trans9F00TStand(&list, str), 0);
    const uint8_t singular[7] = {1, 60, 170, 0x43, 0, 0, 0};
    Bytes id(512, 0xAA);
    ASSERT_EQ(TransTZTStandardTZ(singular, str, 18, 99, id.data()), 0);
    EXPECT_EQ(id[6], 100);
    EXPECT_EQ(id[19], 4);
    EXPECT_EQ(kit::get_be16(&id[20]), 4 * 3 + 9);  // the length leaves the trailer out
    EXPECT_EQ(0, std::memcmp(idcard::item_at(id.data(), 0), str + 2, 12));
    EXPECT_EQ(id[22], 120);
    EXPECT_EQ(id[23], 340 & 0xFF);
    EXPECT_EQ(id[24], 0xFF);
    const uint8_t* trailer = idcard::item_at(id.data(), 3);
    EXPECT_EQ(trailer[0] & 0x0F, 4);
    EXPECT_EQ(trailer[1] & 0x0F, 3);
    EXPECT_EQ(trailer[3], 0xFC);
    EXPECT_EQ(idcard::item_at(id.data(), 4)[0], 0);
    EXPECT_TRUE(crc_ok(id));

    // The full-resolution reader keeps x as stored and halves singular y.
    TzdStruct d;
    ASSERT_EQ(DecodeStandardTemplet(id.data(), &d, 1), 0);
    ASSERT_EQ(d.count, 3);
    EXPECT_EQ(d.minutiae[1].x, str[2 + 4]);
    EXPECT_EQ(d.minutiae[1].type, 2);
    EXPECT_EQ(d.singularCount, 1);
    EXPECT_EQ(d.singular[0].x, 120);
    EXPECT_EQ(d.singular[0].y, 170);
    EXPECT_EQ(d.singular[0].H, 4);
    EXPECT_EQ(d.singular[0].L, 4);
    ASSERT_EQ(DecodeStandardTemplet(id.data(), &d, 0), 0);
    EXPECT_EQ(d.minutiae[1].type, 1);
    EXPECT_EQ(DecodeStandardTemplet(id.data(), &d, 2), -1);
}

TEST(IdCardRefit, LeavesCentredTemplatesAndShiftsEdgeOnes) {
    Bytes id(512, 0);
    idcard::write_header(id.data(), 18, 99, 1, 50);
    const int xs[6] = {6, 40, 100, 180, 250, 120}, ys[6] = {300, 6, 250, 100, 60, 500};
    for (int i = 0; i < 6; ++i)
        idcard::put_item(idcard::item_at(id.data(), i), idcard::Dialect::D140511, {xs[i], ys[i], 1, 10 * i});
    idcard::set_count(id.data(), 6, 6);
    idcard::seal(id.data());
    Bytes same = id;
    ASSERT_EQ(TransTempletStandard140511TStandard(same.data(), 512, 512), 0);
    EXPECT_EQ(same[19], 6);
    for (int i = 0; i < 6; ++i) {
        const idcard::Item it = idcard::get_item(idcard::item_at(same.data(), i), idcard::Dialect::Refit);
        EXPECT_EQ(it.x, xs[i]);
        EXPECT_EQ(it.y, ys[i]);
        EXPECT_EQ(it.stored_angle, 10 * i);
    }

    // A minutia at x = 3 leaves the margin: all shift by the minima (3, 6),
    // and the minutiae within 5 pixels of them are dropped.
    idcard::put_item(idcard::item_at(id.data(), 0), idcard::Dialect::D140511, {3, 300, 1, 0});
    idcard::seal(id.data());
    const uint16_t length = kit::get_be16(&id[20]);
    ASSERT_EQ(TransTempletStandard140511TStandard(id.data(), 512, 512), 0);
    ASSERT_EQ(id[19], 4);  // (3, 300) and (40, 6) fall on the edge
    const int ex[4] = {100 - 3, 180 - 3, 250 - 3, 120 - 3}, ey[4] = {250 - 6, 100 - 6, 60 - 6, 500 - 6};
    for (int i = 0; i < 4; ++i) {
        const idcard::Item it = idcard::get_item(idcard::item_at(id.data(), i), idcard::Dialect::Refit);
        EXPECT_EQ(it.x, ex[i]);
        EXPECT_EQ(it.y, ey[i]);
    }
    EXPECT_EQ(kit::get_be16(&id[20]), length);
    EXPECT_TRUE(crc_ok(id));
    // Not 0x0E in byte 3: left alone.
    Bytes other = card_04(3);
    other[3] = 0x0F;
    const Bytes before = other;
    EXPECT_EQ(TransTempletStandard140511TStandard(other.data(), 512, 512), 0);
    EXPECT_EQ(other, before);
}

TEST(IdCardRefit, LengthFieldIsNotCheckedByTheInPlaceRewriters) {
    // A length of 490 or more makes the readers refuse a card; the re-fitters
    // keep the length as it stands and work on such a card all the same.
    Bytes id = card_04(6);
    kit::put_be16(&id[20], 0x01F4);
    idcard::seal(id.data());
    Bytes out(1024, 0);
    EXPECT_EQ(TransTempletStandardT04_PV(id.data(), out.data()), -1);

    Bytes refit = id;
    ASSERT_EQ(TransTempletStandard140511TStandard(refit.data(), 512, 512), 0);
    EXPECT_EQ(refit[19], 6);
    EXPECT_EQ(kit::get_be16(&refit[20]), 0x01F4);
    EXPECT_TRUE(crc_ok(refit));

    Bytes undone = id;
    ASSERT_EQ(TransTempletStandard0603TStandard(undone.data(), 0), 0);
    EXPECT_NE(undone, id);  // the alternating offset was undone
    EXPECT_TRUE(crc_ok(undone));
}

TEST(IdCardHalfTurn, DecodeTurnsAndRewriteKeepsHeader) {
    Bytes id = card_04(4, 100);
    TzdStruct d;
    ASSERT_EQ(DecodeTzData_PV(id.data(), &d), 0);
    ASSERT_EQ(d.count, 4);
    for (int i = 0; i < 4; ++i) {
        const idcard::Item it = idcard::get_item(idcard::item_at(id.data(), i), idcard::Dialect::Based04);
        EXPECT_EQ(d.minutiae[i].x, 255 - (it.x & 0xFE));
        EXPECT_EQ(d.minutiae[i].y, 359 - it.y);
        EXPECT_EQ(d.minutiae[i].type, it.type);
        EXPECT_EQ(d.minutiae[i].angle, (360 - it.stored_angle + 180) % 360);
        EXPECT_EQ(d.minutiae[i].quality, 14);
    }
    Bytes turned = id;
    ASSERT_EQ(CodeToStandard_PV140511(&d, turned.data()), 0);
    EXPECT_EQ(0, std::memcmp(turned.data(), id.data(), 19));
    EXPECT_EQ(turned[19], 4);
    EXPECT_TRUE(crc_ok(turned));
    TzdStruct twice;
    ASSERT_EQ(DecodeTzData_PV140511(turned.data(), &twice), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(twice.minutiae[i].x, 255 - d.minutiae[i].x);
        EXPECT_EQ(twice.minutiae[i].angle, (d.minutiae[i].angle + 180) % 360);
    }

    // The 04-based writer puts the type into bit 0 of x instead of adding
    // it: a turned x is odd, and an added type would carry into x and flip
    // the type read back.
    Bytes based = id;
    ASSERT_EQ(CodeToStandard_PV(&d, based.data()), 0);
    ASSERT_EQ(DecodeTzData_PV(based.data(), &twice), 0);
    ASSERT_EQ(twice.count, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(twice.minutiae[i].type, d.minutiae[i].type) << i;
        EXPECT_EQ(idcard::item_at(based.data(), i)[0] >> 1, d.minutiae[i].x >> 1) << i;
    }
}

TEST(IdCardFilter, FitsIntoTheMarginFrame) {
    TzdMinutia m[4] = {};
    const int xs[4] = {2, 300, 600, 100}, ys[4] = {10, 20, 30, 40};
    for (int i = 0; i < 4; ++i) m[i].x = static_cast<int16_t>(xs[i]), m[i].y = static_cast<int16_t>(ys[i]), m[i].angle = static_cast<int16_t>(i);
    int count = 4;
    ASSERT_EQ(FilterTZPoint(m, &count), 0);
    // Spread 598 >= 512: shift by the means minus 256 (250 - 256 < 0 -> 0 for x; y 25 - 256 -> 0).
    ASSERT_EQ(count, 2);
    EXPECT_EQ(m[0].x, 300);
    EXPECT_EQ(m[1].x, 100);
    EXPECT_EQ(m[1].angle, 3);
}

}  // namespace
