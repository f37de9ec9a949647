// Native template: packings, the checked reader, and the ISO 2005 writers.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "formats/template04.h"
#include "fpalgo_engine.h"
#include "kit/bytes.h"
#include "testkit_iso.h"

namespace {

using Bytes = std::vector<uint8_t>;

// 1024 bytes: byte 0 the type 4, byte 1 the count, byte 2 the quality, minutia words big-endian
// from byte 56; sealing writes the checksum byte, so a caller that edits bytes must seal again.
Bytes native(int count, int quality, const std::vector<uint32_t>& words = {}) {
    Bytes t(1024, 0);
    t[0] = 4;
    t[1] = static_cast<uint8_t>(count);
    t[2] = static_cast<uint8_t>(quality);
    for (size_t i = 0; i < words.size(); ++i) kit::put_be32(&t[56 + 4 * i], words[i]);
    t04::seal(t.data());
    return t;
}

// Clears the output first so a refused decode is visible, and passes the vector's length so the
// decoder can check it; true only when DecodeTemp_H4 returns 1.
bool decode(Bytes& t, TzdStruct* out) {
    std::memset(out, 0, sizeof *out);
    BufferRef ref{t.data(), static_cast<int32_t>(t.size())};
    return DecodeTemp_H4(&ref, out) == 1;
}

// A record with one type-2 minutia of quality 50; the record quality and both resolutions are set
// from the arguments.
testkit::Iso2005Spec one_minutia(int x, int y, int angle, int quality, int res = 197) {
    testkit::Iso2005Spec s;
    s.minutiae = {{x, y, 2, angle, 50}};
    s.quality = quality;
    s.resX = s.resY = res;
    return s;
}

// Each word is unpacked with the plain or adjusting packing and must pack back to itself; the
// 0xFFFFFFFF rows show x and y max out at 255 in plain and 511 in adjust, and extra at 14 against
// 2.
TEST(Template04Packing, GoldenWordsBothWays) {
    struct Case {
        uint32_t word;
        bool adjust;
        t04::Packed m;
    } cases[] = {
        {0x6432A0B4u, false, {100, 50, 2, 4, 0, 180}},
        {0x8040212Cu, true, {256, 256, 2, 0, 0, 300}},
        {0x00000000u, false, {0, 0, 1, 0, 0, 0}},
        {0xFFFFFFFFu, false, {255, 255, 2, 14, 14, 511}},
        {0xFFFFFFFFu, true, {511, 511, 2, 14, 2, 511}},
    };
    for (const Case& c : cases) {
        const t04::Packed m = c.adjust ? t04::unpack_adjust(c.word) : t04::unpack_plain(c.word);
        EXPECT_EQ(m.x, c.m.x) << std::hex << c.word;
        EXPECT_EQ(m.y, c.m.y);
        EXPECT_EQ(m.type, c.m.type);
        EXPECT_EQ(m.quality, c.m.quality);
        EXPECT_EQ(m.extra, c.m.extra);
        EXPECT_EQ(m.angle, c.m.angle);
        EXPECT_EQ(c.adjust ? t04::pack_adjust(m) : t04::pack_plain(m), c.word);
    }
}

TEST(Template04Packing, OversizedFieldsDoNotSpill) {
    // y = 256 in the plain packing, quality 20, extra 16, angle 600.
    const t04::Packed m = t04::unpack_plain(t04::pack_plain({100, 256, 1, 20, 16, 600}));
    EXPECT_EQ(m.x, 100);
    // y = 256 needs 9 bits and the plain packing keeps 8, so y reads 0, extra 16 reads 0, and
    // angle 600 keeps 600 & 0x1FF = 88.
    EXPECT_EQ(m.y, 0);
    EXPECT_EQ(m.type, 1);
    EXPECT_EQ(m.quality, 4);  // 20 / 2 = 10, three bits keep 2
    EXPECT_EQ(m.extra, 0);
    EXPECT_EQ(m.angle, 600 & 0x1FF);
    // The adjusting packing keeps 9 bits of x, so 519 reads 7, while y = 300 fits.
    const t04::Packed a = t04::unpack_adjust(t04::pack_adjust({512 + 7, 300, 2, 6, 0, 45}));
    EXPECT_EQ(a.x, 7);
    EXPECT_EQ(a.y, 300);
    EXPECT_EQ(a.type, 2);
    EXPECT_EQ(a.angle, 45);
}

TEST(Template04Decode, EmptyTemplateAndOneMinutia) {
    Bytes t = native(0, 0);
    // The sealed empty template carries 4 in its checksum byte 3.
    EXPECT_EQ(t[3], 4);
    TzdStruct d;
    ASSERT_TRUE(decode(t, &d));
    EXPECT_EQ(d.count, 0);
    // decode() zeroed the struct, so the decoder itself sets capacity, width 256 and height 360.
    EXPECT_EQ(d.capacity, TZD_CAPACITY);
    EXPECT_EQ(d.width, 256);
    EXPECT_EQ(d.height, 360);
    EXPECT_EQ(d.singularCount, 0);

    Bytes u = native(1, 70, {0x6432A0B4u});
    // Bytes 4 to 6 give a singular point, byte 10 goes to byte10, and bytes 11 onward to
    // histogram; the template is resealed because any unsealed change is refused.
    u[4] = 30, u[5] = 40, u[6] = 0x52, u[10] = 9, u[11] = 1, u[17] = 7;
    t04::seal(u.data());
    ASSERT_TRUE(decode(u, &d));
    EXPECT_EQ(d.count, 1);
    EXPECT_EQ(d.quality, 70);
    EXPECT_EQ(d.minutiae[0].x, 100);
    EXPECT_EQ(d.minutiae[0].angle, 180);
    EXPECT_EQ(d.singularCount, 1);
    EXPECT_EQ(d.singular[0].x, 30);
    EXPECT_EQ(d.singular[0].H, 5);
    EXPECT_EQ(d.singular[0].L, 3);
    EXPECT_EQ(d.byte10, 9);
    EXPECT_EQ(d.histogram[0], 1);
    EXPECT_EQ(d.histogram[6], 7);
    // raw points at the input buffer itself, so the buffer must outlive any use of d.raw.
    EXPECT_EQ(d.raw, u.data());
}

TEST(Template04Decode, RefusesBadTemplates) {
    struct Case {
        const char* what;
        int type, count, quality;
    } cases[] = {{"type 5", 5, 0, 0}, {"count 120", 4, 120, 50}, {"quality 101", 4, 1, 101}, {"count 255", 4, 255, 0}};
    for (const Case& c : cases) {
        Bytes t = native(c.count, c.quality);
        t[0] = static_cast<uint8_t>(c.type);
        t04::seal(t.data());
        TzdStruct d;
        EXPECT_FALSE(decode(t, &d)) << c.what;
        // A refused decode still sets capacity and leaves count at 0.
        EXPECT_EQ(d.capacity, TZD_CAPACITY) << c.what;
        EXPECT_EQ(d.count, 0) << c.what;
    }
    // Any byte other than the checksum changed by one.
    for (int at : {0, 1, 2, 4, 56, 511, 1023}) {
        Bytes t = native(1, 50, {0x6432A0B4u});
        t[at] = static_cast<uint8_t>(t[at] + 1);
        TzdStruct d;
        EXPECT_FALSE(decode(t, &d)) << at;
    }
    // A buffer shorter than the template is not read.
    Bytes t = native(0, 0);
    // 512 is less than the template's 1024 bytes, so the decoder returns 0 before reading.
    BufferRef shortRef{t.data(), 512};
    TzdStruct d;
    EXPECT_EQ(DecodeTemp_H4(&shortRef, &d), 0);
    EXPECT_EQ(DecodeTemp_H4(nullptr, &d), 0);
}

TEST(Template04Decode, SmallVariantStopsAtWhatFits) {
    // The small variant is 128 bytes with type 5 and words from byte 20; its checksum byte 3 is
    // computed directly over all 128 bytes.
    Bytes t(128, 0);
    t[0] = 5;
    t[1] = 27;
    // The 27th minutia (index 26) fills bytes 124..127, the last four.
    kit::put_be32(&t[20 + 4 * 26], 0x6432A0B4u);
    t[3] = t04::byte_sum(t.data(), 128);
    TzdStruct d;
    BufferRef ref{t.data(), 128};
    ASSERT_EQ(DecodeTemp_H5(&ref, &d), 1);
    EXPECT_EQ(d.minutiae[26].x, 100);
    // Worked: a 28th word would need bytes 128..131.
    t[1] = 28;  // would run past byte 127
    t[3] = t04::byte_sum(t.data(), 128);
    EXPECT_EQ(DecodeTemp_H5(&ref, &d), 0);
}

TEST(Template04FromIso, OneMinutiaScaledAndTurned) {
    // Resolutions 197 and 500 decode the same way: 400 and 300 are halved to 200 and 150.
    for (int res : {197, 500}) {
        Bytes iso = testkit::iso2005_record(one_minutia(400, 300, 64, 60, res));
        Bytes out(1024, 0xAA);
        ASSERT_EQ(TransTempletISOT04(iso.data(), out.data()), 0) << res;
        TzdStruct d;
        ASSERT_TRUE(decode(out, &d));
        EXPECT_EQ(d.count, 1);
        EXPECT_EQ(d.quality, 60);
        EXPECT_EQ(d.minutiae[0].x, 200);
        EXPECT_EQ(d.minutiae[0].y, 150);
        EXPECT_EQ(d.minutiae[0].angle, 269);
        EXPECT_EQ(d.minutiae[0].type, 2);
        EXPECT_EQ((kit::get_be32(&out[56]) >> 12) & 7, 4u);  // quality 9, stored halved
        EXPECT_EQ(d.minutiae[0].quality, 8);
        EXPECT_EQ(out[54], 0x00);
        EXPECT_EQ(out[55], 0x68);
        // out was filled with 0xAA, so a zero at byte 100 shows that the writer clears the rest.
        EXPECT_EQ(out[100], 0);  // the rest is cleared
    }
    // At 250 dpi every coordinate is doubled before halving.
    Bytes iso = testkit::iso2005_record(one_minutia(100, 80, 0, 60, 250));
    Bytes out(1024);
    ASSERT_EQ(TransTempletISOT04(iso.data(), out.data()), 0);
    TzdStruct d;
    ASSERT_TRUE(decode(out, &d));
    EXPECT_EQ(d.minutiae[0].x, 100);
    EXPECT_EQ(d.minutiae[0].y, 80);
}

TEST(Template04FromIso, RefusedRecords) {
    struct Case {
        const char* what;
        int position, impression, res, views, minutiae;
        const char* magic;
    } cases[] = {
        {"finger position 12", 12, 0, 197, 1, 1, "FMR"},
        {"impression 5", 0, 5, 197, 1, 1, "FMR"},
        {"resolution 97", 0, 0, 97, 1, 1, "FMR"},
        {"no view", 0, 0, 197, 0, 1, "FMR"},
        {"no minutiae", 0, 0, 197, 1, 0, "FMR"},
        {"magic", 0, 0, 197, 1, 1, "FMX"},
    };
    for (const Case& c : cases) {
        testkit::Iso2005Spec s;
        s.minutiae = testkit::synthetic_minutiae(c.minutiae, 3, 240, 300);
        s.fingerPosition = c.position;
        s.impression = c.impression;
        s.resX = s.resY = c.res;
        Bytes iso = testkit::iso2005_record(s);
        // The view count at byte 22 and the 3-byte magic are overwritten after the builder.
        iso[22] = static_cast<uint8_t>(c.views);
        std::memcpy(iso.data(), c.magic, 3);
        Bytes out(1024);
        // Both ISO readers must return -1 for each case.
        EXPECT_EQ(TransTempletISOT04(iso.data(), out.data()), -1) << c.what;
        EXPECT_EQ(pvTransTempletXT04_ISO(iso.data(), out.data()), -1) << c.what;
    }
    // Impression 8 is accepted.
    testkit::Iso2005Spec s = one_minutia(10, 10, 0, 50);
    s.impression = 8;
    Bytes iso = testkit::iso2005_record(s), out(1024);
    EXPECT_EQ(TransTempletISOT04(iso.data(), out.data()), 0);
}

TEST(Template04FromIso, KeepsFirst38AndRecentresWideRecords) {
    testkit::Iso2005Spec s;
    s.width = s.height = 400;
    s.minutiae = testkit::synthetic_minutiae(45, 11, 400, 400);
    Bytes iso = testkit::iso2005_record(s), out(1024);
    ASSERT_EQ(TransTempletISOT04(iso.data(), out.data()), 0);
    TzdStruct d;
    ASSERT_TRUE(decode(out, &d));
    ASSERT_EQ(d.count, 38);
    // The kept minutiae are the record's first 38 in order, with x halved.
    for (int i = 0; i < 38; ++i) EXPECT_EQ(d.minutiae[i].x, s.minutiae[i].x / 2) << i;

    // x spans 0..790 px (0..395 half pixels): shift by mean - 128 and drop
    // the minutiae outside 3..252.
    testkit::Iso2005Spec w;
    w.width = 800;
    for (int i = 0; i < 20; ++i) w.minutiae.push_back({i * 40 + 30, 100 + 10 * i, 1, 0, 50});
    iso = testkit::iso2005_record(w);
    ASSERT_EQ(TransTempletISOT04(iso.data(), out.data()), 0);
    ASSERT_TRUE(decode(out, &d));
    int sum = 0;
    for (const auto& m : w.minutiae) sum += m.x / 2;
    // Worked: the halves are 15 + 20i and sum to 4100, so the mean is 205 and the shift 77; kept
    // halves lie in 80..329, so i = 4..15, twelve minutiae, the first being 95 - 77 = 18.
    const int shift = sum / 20 - 128;
    std::vector<int> expect;
    for (const auto& m : w.minutiae)
        if (m.x / 2 - shift > 2 && m.x / 2 - shift < 253) expect.push_back(m.x / 2 - shift);
    ASSERT_EQ(d.count, static_cast<int>(expect.size()));
    ASSERT_LT(d.count, 20);
    for (int i = 0; i < d.count; ++i) EXPECT_EQ(d.minutiae[i].x, expect[i]);
}

TEST(Template04FromIso, SizeKeepingPacking) {
    testkit::Iso2005Spec s;
    s.width = 812;
    s.height = 1000;
    s.minutiae = {{811, 999, 1, 0, 50}, {20, 30, 2, 128, 50}};
    Bytes iso = testkit::iso2005_record(s), out(1024);
    ASSERT_EQ(TransTempletISOT04_AdjustSize(iso.data(), out.data(), 0, 0), 0);
    // Bytes 52..53 hold 0x0196 = 406 = 812 / 2, and bytes 54..55 hold 0x01F4 = 500 = 1000 / 2.
    EXPECT_EQ(out[52], 0x01);
    EXPECT_EQ(out[53], 0x96);
    EXPECT_EQ(out[54], 0x01);
    EXPECT_EQ(out[55], 0xF4);
    EXPECT_EQ(out[3], t04::byte_sum(out.data(), 1024));
    t04::Packed m = t04::unpack_adjust(kit::get_be32(&out[56]));
    // The adjusting packing's 9 bits hold 811 / 2 = 405 and 999 / 2 = 499.
    EXPECT_EQ(m.x, 405);
    EXPECT_EQ(m.y, 499);
    EXPECT_EQ(m.type, 1);
    // The offsets are added before halving.
    ASSERT_EQ(TransTempletISOT04_AdjustSize(iso.data(), out.data(), 11, 4), 0);
    // The second minutia's word starts at byte 60.
    m = t04::unpack_adjust(kit::get_be32(&out[60]));
    EXPECT_EQ(m.x, (20 + 11) / 2);
    EXPECT_EQ(m.y, (30 + 4) / 2);
    EXPECT_EQ(m.type, 2);
    // ISO angle 128 comes out as 179.
    EXPECT_EQ(m.angle, 179);
    // Offsets of any size wrap in 16 bits: INT_MAX acts as -1, INT_MIN as 0.
    ASSERT_EQ(TransTempletISOT04_AdjustSize(iso.data(), out.data(), INT_MAX, INT_MIN), 0);
    m = t04::unpack_adjust(kit::get_be32(&out[60]));
    EXPECT_EQ(m.x, (20 - 1) / 2);
    EXPECT_EQ(m.y, 30 / 2);
}

TEST(Template04Reencode, DropsTypeAndExtraOnly) {
    // The first word adds bits 5 << 9 to the golden word; the second is another minutia.
    Bytes t = native(2, 80, {0x6432A0B4u | (5u << 9), 0x10203000u});
    t[4] = 9, t[5] = 8, t[6] = 0x21;
    t04::seal(t.data());
    // Re-encodes in place and returns 0 when the template decodes.
    ASSERT_EQ(TransTemplet04T04(t.data()), 0);
    TzdStruct d;
    ASSERT_TRUE(decode(t, &d));
    EXPECT_EQ(d.count, 2);
    EXPECT_EQ(d.minutiae[0].x, 100);
    EXPECT_EQ(d.minutiae[0].type, 1);
    EXPECT_EQ(d.minutiae[0].extra, 0);
    EXPECT_EQ(d.minutiae[0].quality, 4);
    EXPECT_EQ(d.minutiae[0].angle, 180);
    EXPECT_EQ(d.singular[0].x, 9);
    // The singular-point bytes pass through unchanged.
    EXPECT_EQ(t[6], 0x21);
    t[2] = 200;  // no longer decodes
    // Quality 200 is above 100 and the checksum was not resealed, so the template is refused and
    // the re-encoder returns 1.
    EXPECT_EQ(TransTemplet04T04(t.data()), 1);
}

}  // namespace
