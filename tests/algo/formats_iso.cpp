// ISO 2005 records from the extractor's string, the 2005 <-> 2011 edition
// conversions with their screening, and the refusal of records that do not fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "fpalgo_engine.h"
#include "kit/bytes.h"
#include "testkit.h"
#include "testkit_iso.h"

namespace {

using testkit::IsoMinutia;
using Buffer = std::vector<uint8_t>;

// An ExtractorRecord whose Minex string holds the given minutiae.
Buffer extractorRecord(const std::vector<TzdPoint9F00>& points, uint16_t count) {
    TzdList9F00 l;
    // The whole list is zeroed so unused point slots and padding hold zeros and the string depends
    // only on the points copied in.
    std::memset(&l, 0, sizeof l);
    for (std::size_t i = 0; i < points.size(); ++i) l.points[i] = points[i];
    // The count is set on its own rather than from points.size(), so a caller can write a count
    // that differs from the points given.
    l.count = count;
    // The record is 1024 zero bytes, so anything the Minex writer leaves alone stays zero.
    Buffer rec(1024, 0);
    Trans9F00TStand180625_Minex(&l, rec.data());
    return rec;
}

// Points are distinct and spread out: x = 20 + 9i, y = 300 + 5i, the type alternates 1 and 2, and
// the direction is 7i in a byte, so it wraps once i passes 36.
std::vector<TzdPoint9F00> spreadPoints(int n) {
    std::vector<TzdPoint9F00> p;
    for (int i = 0; i < n; ++i)
        p.push_back({static_cast<int16_t>(20 + 9 * i), static_cast<int16_t>(300 + 5 * i),
                     static_cast<uint8_t>(1 + i % 2), static_cast<uint8_t>(7 * i)});
    return p;
}

IsoMinutia minutiaAt(const uint8_t* m) {
    // Unpacks a 6-byte 2005 minutia: x and y are the low 14 bits of bytes 0-1 and 2-3, the type is
    // the top two bits of byte 0, the angle is byte 4 and the quality byte 5. For 0x82 0x58 this
    // gives type 2 and x 0x258 = 600.
    return {((m[0] & 0x3F) << 8) | m[1], ((m[2] & 0x3F) << 8) | m[3], m[0] >> 6, m[4], m[5]};
}

TEST(IsoHeader, FieldsOfA400By500Record) {
    uint8_t rec[32];
    // 0xEE fill shows which bytes the call writes; byte 24 must stay 0xEE, so the header is
    // exactly 24 bytes.
    std::memset(rec, 0xEE, sizeof rec);
    EXPECT_EQ(SetRecordHeader_IDISO(rec, 400, 500), 1);
    // Width 400 and height 500 appear big-endian at 14 and 16 (0x0190, 0x01F4); both resolution
    // fields at 18 and 20 hold 0x00C5 = 197; the length at 8 is left zero.
    const uint8_t expected[24] = {'F', 'M', 'R', 0, ' ', '2', '0', 0, 0, 0, 0, 0,
                                  0, 0, 0x01, 0x90, 0x01, 0xF4, 0x00, 0xC5, 0x00, 0xC5, 1, 0};
    EXPECT_EQ(0, std::memcmp(rec, expected, 24));
    EXPECT_EQ(rec[24], 0xEE);
}

TEST(IsoMerge, SevenMinutiaeAreTheMinimum) {
    Buffer iso(1024, 0xEE);
    // With 6 minutiae the merge returns 0 and leaves every byte of the output alone; a null output
    // also gives 0 even with enough minutiae.
    EXPECT_EQ(MergeTZTISO_170227(extractorRecord(spreadPoints(6), 6).data(), iso.data(), 60, 400, 500), 0);
    EXPECT_TRUE(std::all_of(iso.begin(), iso.end(), [](uint8_t b) { return b == 0xEE; }));
    EXPECT_EQ(MergeTZTISO_170227(extractorRecord(spreadPoints(7), 7).data(), nullptr, 60, 400, 500), 0);

    const int len = MergeTZTISO_170227(extractorRecord(spreadPoints(7), 7).data(), iso.data(), 60, 400, 500);
    // 72 = 28 header bytes + 6 * 7 minutiae + 2 trailing zero bytes, and the big-endian length at
    // offset 8 repeats the returned value.
    ASSERT_EQ(len, 72);
    EXPECT_EQ(kit::get_be32(&iso[8]), 72u);
    EXPECT_EQ(iso[72], 0xEE);  // exactly the record's length is written
    EXPECT_EQ(iso[70], 0);
    EXPECT_EQ(iso[71], 0);
}

TEST(IsoMerge, MinutiaBytesAndAngles) {
    // String angles 360, 359, 180, 1 come from directions 0, 1, 128, 255.
    const std::vector<TzdPoint9F00> pts = {
        {600, 900, 2, 0}, {5, 6, 1, 1}, {300, 20, 1, 128}, {7, 8, 2, 255},
        {100, 100, 1, 10}, {110, 100, 1, 20}, {120, 100, 1, 30}, {130, 100, 1, 40}};
    Buffer iso(1024, 0);
    // Offsets 26 and 27 take the quality argument and the minutia count, and 14 and 16 take the
    // width 812 and height 1000.
    ASSERT_EQ(MergeTZTISO_170227(extractorRecord(pts, 8).data(), iso.data(), 77, 812, 1000), 30 + 6 * 8);
    EXPECT_EQ(iso[26], 77);
    EXPECT_EQ(iso[27], 8);
    EXPECT_EQ(kit::get_be16(&iso[14]), 812);
    EXPECT_EQ(kit::get_be16(&iso[16]), 1000);
    // The first point (600, 900, type 2, direction 0) packs into 0x82 0x58 0x03 0x84, then angle
    // byte 255 and quality 77. The quality argument is copied into every minutia's quality byte.
    const uint8_t first[6] = {0x80 | 0x02, 0x58, 0x03, 0x84, 255, 77};
    EXPECT_EQ(0, std::memcmp(&iso[28], first, 6));
    EXPECT_EQ(iso[28 + 6 + 4], 255);   // 359
    EXPECT_EQ(iso[28 + 12 + 4], 127);  // 180
    EXPECT_EQ(iso[28 + 18 + 4], 0);    // 1
    // Extractor type 1 packs into the top bits as 01, type 2 as 10.
    EXPECT_EQ(iso[28 + 6] >> 6, 1);    // ending
    for (int i = 0; i < 8; ++i) EXPECT_EQ(iso[28 + 6 * i + 5], 77);
}

TEST(IsoMerge, ALongStringIsCappedAt38) {
    // A string claiming 60 minutiae (more than the extractor ever writes).
    Buffer rec(1024, 0);
    // Minex string layout as this test fills it: byte 1 is the count and each minutia takes 4
    // bytes from offset 2.
    rec[1] = 60;
    for (int i = 0; i < 60; ++i) {
        rec[2 + 4 * i] = static_cast<uint8_t>(i);
        rec[2 + 4 * i + 1] = 50;
        rec[2 + 4 * i + 2] = 90;
        rec[2 + 4 * i + 3] = 0x80;
    }
    Buffer iso(1024, 0xEE);
    // Only the first 38 are converted, so 258 bytes are written and byte 258 keeps its fill.
    EXPECT_EQ(MergeTZTISO_170227(rec.data(), iso.data(), 50, 400, 500), 30 + 6 * 38);
    EXPECT_EQ(iso[27], 38);
    EXPECT_EQ(iso[30 + 6 * 38], 0xEE);
}

TEST(IsoTo2011, MarkedRecordCarriesTheSpectrum) {
    testkit::Iso2005Spec spec;
    spec.minutiae = testkit::synthetic_minutiae(38, 5);
    spec.marker = true;
    // The marker flag puts 0x12 0x34 into the 2005 record's bytes 12-13 (see the round trip
    // below), which is what the checks at 29-30 of the output look for.
    spec.quality = 130;  // capped at 100 in the quality block
    const Buffer in = testkit::iso2005_record(spec);
    Buffer out(1024, 0xEE);
    // 282 = 54 + 6 * 38. The 2011 record adds 24 bytes to the 2005 layout, and the third argument
    // lets the spectrum past byte 301 be copied.
    ASSERT_EQ(TransISO_V2005TV2011(in.data(), out.data(), 1), 282);
    EXPECT_EQ(0, std::memcmp(out.data(), "FMR\0" "030\0", 8));
    EXPECT_EQ(kit::get_be32(&out[8]), 282u);
    EXPECT_EQ(kit::get_be16(&out[12]), 1);
    EXPECT_EQ(out[14], 0);
    // The representation length at 15 covers everything after the 15-byte general header.
    EXPECT_EQ(kit::get_be32(&out[15]), 282u - 15);
    // Bytes 19-27 are filled with 0xFF.
    for (int i = 19; i < 28; ++i) EXPECT_EQ(out[i], 0xFF);
    EXPECT_EQ(out[29], 0x12);
    EXPECT_EQ(out[30], 0x34);
    // One quality block starts at 33; its 5 bytes begin at 34, and the 2005 quality 130 is written
    // there as 100.
    EXPECT_EQ(out[33], 1);
    EXPECT_EQ(out[34], 100);
    EXPECT_EQ(kit::get_be16(&out[41]), 197);
    EXPECT_EQ(kit::get_be16(&out[46]), 400);
    EXPECT_EQ(kit::get_be16(&out[48]), 500);
    // 0x61 is field length 6 in the high nibble and 1 in the low nibble; the 2005 minutiae are
    // copied unchanged from offset 52.
    EXPECT_EQ(out[50], 0x61);
    EXPECT_EQ(out[51], 38);
    EXPECT_EQ(0, std::memcmp(&out[52], &in[28], 6 * 38));
    EXPECT_EQ(out[280], 0);
    EXPECT_EQ(out[281], 0);
    EXPECT_EQ(0, std::memcmp(&out[301], &in[301], 723));
}

TEST(IsoTo2011, UnmarkedOrNotKeptLeavesTheSpectrumAlone) {
    testkit::Iso2005Spec spec;
    spec.minutiae = testkit::synthetic_minutiae(20, 6);
    Buffer unmarked = testkit::iso2005_record(spec);
    spec.marker = true;
    Buffer marked = testkit::iso2005_record(spec);
    // Each pair is tried: an unmarked record with the keep flag set, and a marked record with the
    // flag cleared. Neither may carry the marker or write past the record.
    for (const auto& c : {std::make_pair(&unmarked, 1), std::make_pair(&marked, 0)}) {
        Buffer out(1024, 0xEE);
        ASSERT_EQ(TransISO_V2005TV2011(c.first->data(), out.data(), c.second), 54 + 120);
        EXPECT_EQ(out[29], 0);
        EXPECT_EQ(out[30], 0);
        EXPECT_EQ(out[54 + 120], 0xEE);  // nothing past the record
        EXPECT_TRUE(std::all_of(out.begin() + 301, out.end(), [](uint8_t b) { return b == 0xEE; }));
    }
}

TEST(IsoTo2011, RefusalsAndEmptyRecords) {
    testkit::Iso2005Spec good;
    good.minutiae = testkit::synthetic_minutiae(10, 7);
    struct Case {
        const char* what;
        void (*change)(Buffer&);
        int result;
    };
    const Case cases[] = {
        {"bad magic", [](Buffer& b) { b[1] = 'X'; }, -1},
        {"finger position 11", [](Buffer& b) { b[24] = 11; }, -1},
        {"impression 4", [](Buffer& b) { b[25] = 0x04; }, -1},
        {"impression 8 is allowed", [](Buffer& b) { b[25] = 0x58; }, 54 + 60},
        {"finger position 10 is allowed", [](Buffer& b) { b[24] = 10; }, 54 + 60},
        // A count that contradicts the record's length is refused.
        {"no minutiae under a length of ten", [](Buffer& b) { b[27] = 0; }, -1},
        {"count 255 under a length of ten", [](Buffer& b) { b[27] = 255; }, -1},
    };
    for (const auto& c : cases) {
        Buffer in = testkit::iso2005_record(good);
        c.change(in);
        Buffer out(1024, 0xEE);
        EXPECT_EQ(TransISO_V2005TV2011(in.data(), out.data(), 1), c.result) << c.what;
        // Refusals must leave the whole 1024-byte output untouched, not just the header.
        if (c.result <= 0) {
            EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xEE; })) << c.what;
        }
    }
}

TEST(IsoEditions, RoundTripOfALibraryRecord) {
    Buffer rec = extractorRecord(spreadPoints(30), 30);
    Buffer iso(1024, 0);
    // 30 minutiae give 30 + 180 = 210 bytes. Bytes 12-13 then take the marker and the spectrum
    // region is filled, so both travel through the 2011 record.
    ASSERT_EQ(MergeTZTISO_170227(rec.data(), iso.data(), 64, 388, 374), 210);
    iso[12] = 0x12;
    iso[13] = 0x34;
    for (int i = 301; i < 1024; ++i) iso[i] = testkit::spectrum_byte(i);
    Buffer v2011(1024, 0), back(1024, 0xEE);
    ASSERT_EQ(TransISO_V2005TV2011(iso.data(), v2011.data(), 1), 54 + 180);
    // Converting back must rebuild the same 210 bytes and the spectrum. It must also write zeros
    // over 210-300 of an 0xEE-filled buffer.
    ASSERT_EQ(TransISO_V2011TV2005(v2011.data(), back.data()), 210);
    EXPECT_EQ(0, std::memcmp(back.data(), iso.data(), 210));  // header, minutiae, quality, marker
    EXPECT_EQ(0, std::memcmp(&back[301], &iso[301], 723));
    EXPECT_TRUE(std::all_of(back.begin() + 210, back.begin() + 301, [](uint8_t b) { return b == 0; }));
}

TEST(IsoFrom2011, FieldsBehindQualityAndCertificationBlocks) {
    const auto minutiae = testkit::synthetic_minutiae(12, 8);
    const struct {
        const char* what;
        int qualityBlocks;
        bool cert;
        int certBlocks;
        int fingerPosition;
        int quality;
    } cases[] = {
        {"plain", 1, false, 0, 0, 60},
        {"finger position 7", 1, false, 0, 7, 60},
        {"two certification blocks", 1, true, 2, 0, 60},
        {"flag set, no blocks", 1, true, 0, 0, 60},
        {"three quality blocks", 3, false, 0, 0, 45},
        {"no quality block", 0, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        testkit::Iso2011Spec s;
        s.minutiae = minutiae;
        s.qualityBlocks = c.qualityBlocks;
        s.quality = c.quality;
        s.certification = c.cert;
        s.certBlocks = c.certBlocks;
        s.fingerPosition = c.fingerPosition;
        s.width = 356;
        s.height = 328;
        s.resX = 197;
        s.resY = 200;
        Buffer out(1024, 0xEE);
        ASSERT_EQ(TransISO_V2011TV2005(testkit::iso2011_record(s).data(), out.data()), 30 + 72) << c.what;
        // Width, height and both resolutions come from the 2011 record. The view count at 22 is 1,
        // and finger position 24 is written as 0 even when the 2011 record says 7.
        EXPECT_EQ(kit::get_be16(&out[14]), 356) << c.what;
        EXPECT_EQ(kit::get_be16(&out[16]), 328) << c.what;
        EXPECT_EQ(kit::get_be16(&out[18]), 197) << c.what;
        EXPECT_EQ(kit::get_be16(&out[20]), 200) << c.what;
        EXPECT_EQ(out[22], 1);
        EXPECT_EQ(out[24], 0) << c.what;
        // The record quality is taken from the first quality block, or 0 when there is none.
        EXPECT_EQ(out[26], c.quality) << c.what;
        EXPECT_EQ(out[27], 12) << c.what;
        for (int i = 0; i < 12; ++i) {
            const IsoMinutia m = minutiaAt(&out[28 + 6 * i]);
            EXPECT_EQ(m.x, minutiae[i].x) << c.what;
            EXPECT_EQ(m.y, minutiae[i].y) << c.what;
            EXPECT_EQ(m.quality, minutiae[i].quality) << c.what;
        }
        EXPECT_EQ(out[12], 0);
        // 102 = 30 + 72; everything after the record down to byte 1023 is cleared, so the output
        // buffer must span the full 1024 bytes.
        EXPECT_TRUE(std::all_of(out.begin() + 102, out.end(), [](uint8_t b) { return b == 0; })) << c.what;
    }
}

TEST(IsoFrom2011, FiveByteMinutiaeGetQualityZero) {
    testkit::Iso2011Spec s;
    s.minutiae = testkit::synthetic_minutiae(20, 9);
    // Five-byte minutiae carry no quality byte, so each 2005 quality comes out as 0, while the
    // marker and spectrum are still carried back.
    s.fieldLength = 5;
    s.marker = true;
    Buffer in = testkit::iso2011_record(s);
    Buffer out(1024, 0);
    ASSERT_EQ(TransISO_V2011TV2005(in.data(), out.data()), 30 + 120);
    for (int i = 0; i < 20; ++i) {
        const IsoMinutia m = minutiaAt(&out[28 + 6 * i]);
        EXPECT_EQ(m.x, s.minutiae[i].x);
        EXPECT_EQ(m.angle, s.minutiae[i].angle);
        EXPECT_EQ(m.quality, 0);
    }
    EXPECT_EQ(out[12], 0x12);
    EXPECT_EQ(out[13], 0x34);
    EXPECT_EQ(0, std::memcmp(&out[301], &in[301], 723));
}

// Floor distance of each minutia from the integer centroid, as the screening keys it.
std::vector<int> centroidKeys(const std::vector<IsoMinutia>& ms) {
    // Sums are kept in long, and the centroid is truncated by integer division. For (0,0), (3,4),
    // (10,0) it is (4,1), and the key of (0,0) is floor(sqrt(17)) = 4.
    long sx = 0, sy = 0;
    for (const auto& m : ms) sx += m.x, sy += m.y;
    const long cx = sx / static_cast<long>(ms.size()), cy = sy / static_cast<long>(ms.size());
    std::vector<int> keys;
    for (const auto& m : ms)
        keys.push_back(static_cast<int>(std::floor(std::sqrt(double((m.x - cx) * (m.x - cx) + (m.y - cy) * (m.y - cy))))));
    return keys;
}

TEST(IsoFrom2011, MoreThan38KeepsTheNearestFirst) {
    for (int fieldLength : {6, 5}) {
        for (int n : {39, 45, 160}) {
            testkit::Iso2011Spec s;
            s.minutiae = testkit::synthetic_minutiae(n, 100 + n);
            s.fieldLength = fieldLength;
            Buffer out(1024, 0);
            ASSERT_EQ(TransISO_V2011TV2005(testkit::iso2011_record(s).data(), out.data()), 30 + 6 * 38) << n;
            EXPECT_EQ(out[27], 38);
            std::vector<int> keys = centroidKeys(s.minutiae);
            std::vector<int> sorted = keys;
            std::sort(sorted.begin(), sorted.end());
            int previous = -1;
            // used stops two output slots from matching the same input minutia; a minutia is
            // matched on x, y and angle because the quality may be zeroed.
            std::vector<bool> used(n, false);
            for (int k = 0; k < 38; ++k) {
                const IsoMinutia got = minutiaAt(&out[28 + 6 * k]);
                int index = -1;
                for (int i = 0; i < n; ++i)
                    if (!used[i] && s.minutiae[i].x == got.x && s.minutiae[i].y == got.y &&
                        s.minutiae[i].angle == got.angle)
                        index = i;
                ASSERT_GE(index, 0) << "slot " << k << " holds no input minutia";
                used[index] = true;
                EXPECT_GE(keys[index], previous) << "slot " << k;  // nearest first
                // sorted[37] is the 38th smallest key, so every kept minutia must rank among the
                // 38 nearest, with ties at that key allowed.
                EXPECT_LE(keys[index], sorted[37]) << "slot " << k;  // among the 38 nearest
                previous = keys[index];
                EXPECT_EQ(got.quality, fieldLength == 6 ? s.minutiae[index].quality : 0);
            }
        }
    }
}

TEST(IsoFrom2011, Exactly38AreCopiedInStoredOrder) {
    testkit::Iso2011Spec s;
    s.minutiae = testkit::synthetic_minutiae(38, 11);
    const Buffer in = testkit::iso2011_record(s);
    Buffer out(1024, 0);
    ASSERT_EQ(TransISO_V2011TV2005(in.data(), out.data()), 258);
    // At exactly 38 no screening happens: 228 minutia bytes are copied from the 2011 offset 52 to
    // the 2005 offset 28 in stored order.
    EXPECT_EQ(0, std::memcmp(&out[28], &in[52], 228));
}

TEST(IsoFrom2011, RecordsThatDoNotFitAreRefusedUntouched) {
    const struct {
        const char* what;
        int qualityBlocks, certBlocks, count, fieldLength;
    } cases[] = {
        {"255 quality blocks", 255, -1, 10, 6},
        {"198 quality blocks leave no room for the fields", 198, -1, 10, 6},
        {"255 certification blocks after 100 quality blocks", 100, 255, 10, 6},
        {"200 six-byte minutiae", 1, -1, 200, 6},
        {"195 five-byte minutiae behind 2 certification blocks", 1, 2, 195, 5},
        {"50 minutiae behind 150 quality blocks", 150, -1, 50, 6},
    };
    for (const auto& c : cases) {
        testkit::Iso2011Spec s;
        s.minutiae = testkit::synthetic_minutiae(10, 12);
        s.qualityBlocks = c.qualityBlocks;
        s.certification = c.certBlocks >= 0;
        s.certBlocks = c.certBlocks < 0 ? 0 : c.certBlocks;
        // count overrides the number of minutiae written into the count byte, independent of the
        // 10 minutiae generated.
        s.count = c.count;
        s.fieldLength = c.fieldLength;
        const Buffer in = testkit::iso2011_record(s);
        Buffer out(1024, 0xEE);
        EXPECT_EQ(TransISO_V2011TV2005(in.data(), out.data()), -1) << c.what;
        // Size refusals leave the output untouched, unlike bad magic or version, which clears it
        // below.
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xEE; })) << c.what;
    }
}

TEST(IsoFrom2011, WrongMagicOrVersionClearsTheOutput) {
    testkit::Iso2011Spec s;
    s.minutiae = testkit::synthetic_minutiae(10, 13);
    for (std::size_t at : {std::size_t(0), std::size_t(2), std::size_t(4), std::size_t(6)}) {
        Buffer in = testkit::iso2011_record(s);
        // XOR with 0x20 changes one character of "FMR" or "030", so each position of the magic and
        // version is checked.
        in[at] ^= 0x20;
        Buffer out(1024, 0xEE);
        EXPECT_EQ(TransISO_V2011TV2005(in.data(), out.data()), -1) << at;
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0; })) << at;
    }
    // A 2005 record is not a 2011 record.
    testkit::Iso2005Spec old;
    old.minutiae = s.minutiae;
    Buffer out(1024, 0xEE);
    EXPECT_EQ(TransISO_V2011TV2005(testkit::iso2005_record(old).data(), out.data()), -1);
}

TEST(IsoFrom2011, UnknownFieldLengthKeepsNoMinutiae) {
    for (int fieldLength : {0, 4, 7, 15}) {
        testkit::Iso2011Spec s;
        s.minutiae = testkit::synthetic_minutiae(10, 14);
        Buffer in = testkit::iso2011_record(s);
        // Offset 50 = 34 + 5 one quality block + 11 into the finger view; the low nibble 1 is kept
        // while the field length is replaced.
        in[34 + 5 + 11] = static_cast<uint8_t>(fieldLength << 4 | 1);
        // The record's length covers 10 minutiae of this field length.
        const size_t end = 34 + 5 + 13 + static_cast<size_t>(fieldLength) * 10 + 2;
        // The big-endian length at 8-11 is rewritten to end, so the only fault left in the record
        // is the field length itself.
        for (int k = 0; k < 4; ++k) in[8 + k] = static_cast<uint8_t>(end >> (24 - 8 * k));
        in[end - 2] = in[end - 1] = 0;
        Buffer out(1024, 0xEE);
        // An unknown field length gives a valid empty 2005 record of 30 bytes rather than a
        // refusal.
        EXPECT_EQ(TransISO_V2011TV2005(in.data(), out.data()), 30) << fieldLength;
        EXPECT_EQ(out[27], 0) << fieldLength;
        EXPECT_EQ(kit::get_be32(&out[8]), 30u) << fieldLength;
        // A count of 200 that the length does not cover is refused.
        if (fieldLength == 0) continue;  // zero-byte minutiae take no room
        // For field length 4, 200 minutiae need 800 bytes. That still fits in 1024 but not in the
        // declared length of 94, so the check is against the record's own length.
        in[34 + 5 + 12] = 200;
        Buffer untouched(1024, 0xEE);
        EXPECT_EQ(TransISO_V2011TV2005(in.data(), untouched.data()), -1) << fieldLength;
        EXPECT_EQ(untouched, Buffer(1024, 0xEE)) << fieldLength;
    }
}

TEST(IsoScreen, ExchangeSortDecidesTies) {
    // Equal keys are never swapped with each other, but a smaller key moving
    // forward can carry a tie past its twin.
    uint32_t keys[] = {2, 2, 1};
    int32_t idx[] = {0, 1, 2};
    // Tracing the first call: the 1 at position 2 swaps with the 2 at position 0. The result is
    // keys {1,2,2} with indices {2,1,0}, and the call returns 0.
    EXPECT_EQ(sortDataT(keys, idx, 3), 0);
    EXPECT_EQ(keys[0], 1u);
    EXPECT_EQ(idx[0], 2);
    EXPECT_EQ(idx[1], 1);
    EXPECT_EQ(idx[2], 0);

    uint32_t k2[] = {5, 3, 3, 9, 0};
    int32_t i2[] = {0, 1, 2, 3, 4};
    sortDataT(k2, i2, 5);
    const int32_t expected[] = {4, 2, 1, 0, 3};  // the two 3s end up reversed
    for (int i = 0; i < 5; ++i) EXPECT_EQ(i2[i], expected[i]) << i;
}

TEST(IsoScreen, DirectUse) {
    // 40 minutiae along a line: the two far ends go.
    std::vector<uint8_t> ms(40 * 6, 0);
    for (int i = 0; i < 40; ++i) {
        // Only the low bytes are set: x = 10 + 5i and y = 50, and the quality byte holds i as a
        // tag for each minutia.
        ms[6 * i + 1] = static_cast<uint8_t>(10 + 5 * i);
        ms[6 * i + 3] = 50;
        ms[6 * i + 5] = static_cast<uint8_t>(i);
    }
    uint8_t out[228 + 4];
    std::memset(out, 0xEE, sizeof out);
    // The centroid x is (400 + 3900) / 40 = 107. The ends at x 10 and 205 are 97 and 98 away, the
    // farthest, so they are the two dropped.
    EXPECT_EQ(ScreenTzd(ms.data(), 40, out, 6), 38);
    // Only 38 * 6 = 228 bytes are written.
    EXPECT_EQ(out[228], 0xEE);
    std::vector<int> kept;
    for (int k = 0; k < 38; ++k) kept.push_back(out[6 * k + 5]);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), 0), 0);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), 39), 0);
    EXPECT_EQ(ScreenTzd(ms.data(), 0, out, 6), 0);
    // With zero or with fewer than 38 minutiae, the count is returned unchanged.
    EXPECT_EQ(ScreenTzd(ms.data(), 5, out, 6), 5);
}

TEST(IsoQuality, RenewQlt) {
    // Negative values, 0 and 1 give 100; 2, 3 and 5 give 80, 60 and 20; 6 and above give 0. The
    // int extremes stay clamped at those ends.
    const int cases[][2] = {{0, 100}, {1, 100}, {2, 80}, {3, 60}, {5, 20}, {6, 0}, {7, 0}, {-3, 100},
                            {2147483647, 0}, {-2147483647 - 1, 100}};
    for (const auto& c : cases) EXPECT_EQ(RenewQlt(c[0]), c[1]) << c[0];
}

}  // namespace
