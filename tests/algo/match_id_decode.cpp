// ID matcher decoded form: the Template04 and ISO decoders, the bounding
// box, the EdTable, the coverage map, the y index and the preload layout.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fpalgo_engine.h"
#include "testkit_iso.h"
#include "testkit_t04.h"

namespace {

using testkit::T04Minutia;
using testkit::T04Spec;

// Zero-filling makes any field the decoder does not write read as 0, so the checks tell written
// values apart from leftovers.
TzdStruct_ID zeroed() {
    TzdStruct_ID t;
    std::memset(&t, 0, sizeof t);
    return t;
}

// The BufferRef length is the vector's size, the length the decoders check before reading.
BufferRef ref(std::vector<uint8_t>& v) { return BufferRef{v.data(), static_cast<int32_t>(v.size())}; }

// A one-minutia template whose first minutia word is replaced by w in big-endian order at bytes
// 56..59. It is resealed afterwards so the decoders accept the edited bytes.
std::vector<uint8_t> with_word(uint32_t w) {
    T04Spec spec;
    spec.minutiae.resize(1);
    std::vector<uint8_t> t = testkit::t04_template(spec);
    for (int b = 0; b < 4; ++b) t[56 + b] = static_cast<uint8_t>(w >> (24 - 8 * b));
    testkit::t04_seal(t);
    return t;
}

TEST(IdDecodeTemplate, KnownWordInBothPackings) {
    // The same word decodes differently in the two packings. In both, the low nine bits 0x12C give
    // the angle 300.
    std::vector<uint8_t> t = with_word(0x8040212Cu);
    BufferRef r = ref(t);
    TzdStruct_ID d = zeroed();
    ASSERT_EQ(DecodeTemp_ID_AdjustSize(&r, &d), 1);
    EXPECT_EQ(d.minutiae[0].x, 256);
    EXPECT_EQ(d.minutiae[0].y, 256);
    EXPECT_EQ(d.minutiae[0].type, 2);
    EXPECT_EQ(d.minutiae[0].quality, 0);
    EXPECT_EQ(d.minutiae[0].extra, 0);
    EXPECT_EQ(d.minutiae[0].angle, 300);
    d = zeroed();
    ASSERT_EQ(DecodeTemp_ID(&r, &d), 1);
    EXPECT_EQ(d.minutiae[0].x, 128);
    EXPECT_EQ(d.minutiae[0].y, 64);
    EXPECT_EQ(d.minutiae[0].type, 1);
    EXPECT_EQ(d.minutiae[0].quality, 4);
    EXPECT_EQ(d.minutiae[0].extra, 0);
    EXPECT_EQ(d.minutiae[0].angle, 300);
    // The quick variants fix extra at 8 and the quality at 8 or 15.
    d = zeroed();
    ASSERT_EQ(Q_DecodeTemp_ID(&r, &d), 1);
    EXPECT_EQ(d.minutiae[0].extra, 8);
    EXPECT_EQ(d.minutiae[0].quality, 8);
    // This word differs only in the plain quality bits. The quick decoder then reports the higher
    // fixed quality, 15.
    std::vector<uint8_t> hq = with_word(0x8040612Cu);  // plain quality bits 6
    BufferRef rq = ref(hq);
    ASSERT_EQ(Q_DecodeTemp_ID(&rq, &d), 1);
    EXPECT_EQ(d.minutiae[0].quality, 15);
}

TEST(IdDecodeTemplate, HeaderFieldsAndFrame) {
    T04Spec spec;
    spec.minutiae = {{10, 20, 30}, {40, 50, 60, 2}};
    spec.quality = 77;
    spec.width = 203;
    spec.height = 250;
    spec.header = 9;
    spec.singulars = {{100, 120, 0x53}, {0, 0, 0}};
    for (int i = 0; i < 7; ++i) spec.histogram[i] = static_cast<uint8_t>(i + 1);
    std::vector<uint8_t> t = testkit::t04_template(spec);
    BufferRef r = ref(t);
    TzdStruct_ID d = zeroed();
    ASSERT_EQ(DecodeTemp_ID_AdjustSize(&r, &d), 1);
    EXPECT_EQ(d.count, 2);
    // capacity is the fixed limit of 38 minutiae, independent of the count of 2.
    EXPECT_EQ(d.capacity, 38);
    EXPECT_EQ(d.quality, 77);
    EXPECT_EQ(d.width, 203);
    EXPECT_EQ(d.height, 250);
    EXPECT_EQ(d.header, 9);
    // The decoded form points back at the caller's bytes, so the template buffer must outlive it.
    EXPECT_EQ(d.raw, t.data());
    EXPECT_EQ(d.histogram[6], 7);
    // The all-zero second singular point is not counted.
    ASSERT_EQ(d.qydCount, 1);
    EXPECT_EQ(d.qyd[0].x, 100);
    EXPECT_EQ(d.qyd[0].y, 120);
    EXPECT_EQ(d.qyd[0].L, 4);
    EXPECT_EQ(d.qyd[0].H, 5);
    EXPECT_EQ(d.minutiae[1].type, 2);
    EXPECT_EQ(d.minutiae[1].x, 40);
}

TEST(IdDecodeTemplate, SingularPointPresence) {
    struct Case {
        std::vector<testkit::T04Singular> points;
        int expected;
    } cases[] = {
        {{{0, 5, 6}, {7, 8, 9}}, 0},    // byte 4 zero: none, whatever follows
        {{{3, 5, 6}, {0, 8, 9}}, 1},    // byte 7 zero: exactly one
        {{{3, 5, 6}, {7, 8, 9}}, 2},
    };
    for (const Case& c : cases) {
        T04Spec spec;
        spec.singulars = c.points;
        std::vector<uint8_t> t = testkit::t04_template(spec);
        BufferRef r = ref(t);
        TzdStruct_ID d = zeroed();
        // The plain decoder applies the presence rule listed in the cases: a zero byte 4 means no
        // point, and a zero byte 7 means only the first point.
        ASSERT_EQ(DecodeTemp_ID(&r, &d), 1);
        EXPECT_EQ(d.qydCount, c.expected);
    }
}

TEST(IdDecodeTemplate, RefusesBadHeadersAndHostileFields) {
    T04Spec spec;
    spec.minutiae = testkit::t04_random_minutiae(10, 3);
    const std::vector<uint8_t> good = testkit::t04_template(spec);
    struct Case {
        const char* what;
        int offset, value;
        bool reseal;
    } cases[] = {
        {"checksum", 3, -1, false},
        {"type byte", 0, 5, true},
        {"quality 101", 2, 101, true},
        {"width 1000", 52, 0x03, true},   // 0x03xx >= 1000 with the low byte 0xE8..
        {"height 65535", 54, 0xFF, true},
        {"angle 511", 56 + 2, 0xFF, true},  // sets bit 8 of the angle with the low byte
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> t = good;
        if (c.value < 0)
            t[c.offset] ^= 1;
        else
            t[c.offset] = static_cast<uint8_t>(c.value);
        // With byte 53 set to 0xE8, bytes 52..53 read 0x03E8 = 1000.
        if (c.offset == 52) t[53] = 0xE8;
        // Bytes 58 and 59 both 0xFF make the word's low nine bits 0x1FF, an angle of 511.
        if (c.offset == 56 + 2) t[59] = 0xFF;
        if (c.reseal) testkit::t04_seal(t);
        BufferRef r = ref(t);
        TzdStruct_ID d = zeroed();
        EXPECT_EQ(DecodeTemp_ID_AdjustSize(&r, &d), 0) << c.what;
        // The quick decoder applies the same refusals as the full one.
        EXPECT_EQ(Q_DecodeTemp_ID_AdjustSize(&r, &d), 0) << c.what;
    }
    // A count above 38 is cut to 38.
    spec.minutiae = testkit::t04_random_minutiae(45, 4, 400, 480, 4);
    ASSERT_EQ(spec.minutiae.size(), 45u);
    spec.width = 400;
    spec.height = 480;
    std::vector<uint8_t> t = testkit::t04_template(spec);
    BufferRef r = ref(t);
    TzdStruct_ID d = zeroed();
    ASSERT_EQ(DecodeTemp_ID_AdjustSize(&r, &d), 1);
    // The 45 minutiae written are cut to the capacity of 38, and the template is still accepted.
    EXPECT_EQ(d.count, 38);
    // Null pointers and short buffers are refused.
    EXPECT_EQ(DecodeTemp_ID(nullptr, &d), 0);
    EXPECT_EQ(DecodeTemp_ID(&r, nullptr), 0);
    BufferRef shortRef{t.data(), 100};
    // 100 bytes are too few for a template, so the decoder refuses instead of reading past the
    // end.
    EXPECT_EQ(DecodeTemp_ID(&shortRef, &d), 0);
}

TEST(IdDecodeIso, ResolutionOffsetsAngleAndQuality) {
    testkit::Iso2005Spec spec;
    spec.minutiae = {{400, 300, 2, 0, 50}, {10, 20, 1, 255, 50}, {30, 40, 0, 128, 50}};
    spec.quality = 60;
    std::vector<uint8_t> iso = testkit::iso2005_record(spec);
    TzdStruct_ID d = zeroed();
    // On success the decoder returns the output pointer; on a null record it returns nullptr.
    ASSERT_EQ(DecodeISO_T_PV(iso.data(), &d), &d);
    EXPECT_EQ(d.count, 3);
    // At the default resolution, positions are halved: (400, 300) becomes (200, 150).
    EXPECT_EQ(d.minutiae[0].x, 200);
    EXPECT_EQ(d.minutiae[0].y, 150);
    EXPECT_EQ(d.minutiae[0].angle, 0);    // byte 0: 359 mod 359
    EXPECT_EQ(d.minutiae[1].angle, 1);    // byte 255
    EXPECT_EQ(d.minutiae[2].angle, 179);  // byte 128: 359 - 180
    EXPECT_EQ(d.minutiae[0].quality, 4);  // floor(0.15 * 60) / 2
    EXPECT_EQ(d.width, 0);
    ASSERT_EQ(DecodeISO_T_PV_AdjustSize(iso.data(), &d, 8, 0), &d);
    // The x offset of 8 record pixels shows as 4 decoded units: 200 becomes 204.
    EXPECT_EQ(d.minutiae[0].x, 204);
    // Other resolutions scale to 500 units; 0 gives 0.
    spec.resX = spec.resY = 250;
    iso = testkit::iso2005_record(spec);
    DecodeISO_T_PV(iso.data(), &d);
    // At resolution 250 the same x of 400 is kept rather than halved.
    EXPECT_EQ(d.minutiae[0].x, 400);
    // More than 38 minutiae are cut; none gives an empty record.
    spec.minutiae = testkit::synthetic_minutiae(38, 5);
    spec.resX = spec.resY = 197;
    iso = testkit::iso2005_record(spec);
    // Byte 27 holds the record's minutia count. A claim of 60 is cut to 38, and 0 gives an empty
    // decode.
    iso[27] = 60;
    DecodeISO_T_PV(iso.data(), &d);
    EXPECT_EQ(d.count, 38);
    iso[27] = 0;
    DecodeISO_T_PV(iso.data(), &d);
    EXPECT_EQ(d.count, 0);
    EXPECT_EQ(DecodeISO_T_PV(nullptr, &d), nullptr);
}

TEST(IdTables, BoundingBoxClipsToFrame) {
    TzdStruct_ID t = zeroed();
    t.width = 100;
    t.height = 120;
    t.count = 3;
    t.minutiae[0] = {0, 10, 30, 1, 0, 0};
    t.minutiae[1] = {0, 150, 40, 1, 0, 0};
    t.minutiae[2] = {0, 20, 200, 1, 0, 0};
    int16_t box[4];
    // The box is {min x, max x, min y, max y}, with the maxima clipped to the frame. The x values
    // 10, 150, 20 give 10..99 (width 100), and the y values 30, 40, 200 give 30..119 (height 120).
    CalcEDFromTzd_ID(&t, box);
    EXPECT_EQ(box[0], 10);
    EXPECT_EQ(box[1], 99);
    EXPECT_EQ(box[2], 30);
    EXPECT_EQ(box[3], 119);
    t.count = 0;
    CalcEDFromTzd_ID(&t, box);
    // With no minutiae, the minimum stays above the maximum, so any in-box test fails.
    EXPECT_GT(box[0], box[1]);  // an empty box
}

TEST(IdTables, EdTableMarksBothBoxesInsideTheGrid) {
    TzdStruct_ID a = zeroed(), b = zeroed();
    a.width = b.width = 200;
    a.height = b.height = 250;
    a.count = b.count = 2;
    a.minutiae[0] = {0, 0, 0, 1, 0, 0};
    a.minutiae[1] = {0, 99, 99, 1, 0, 0};
    b.minutiae[0] = {0, 80, 80, 1, 0, 0};
    b.minutiae[1] = {0, 199, 249, 1, 0, 0};
    std::vector<uint8_t> grid(270 * 333 + 64, 0xEE);
    // Each grid byte covers 4x4 pixels. It holds 1 for cells in the first record's box, 2 for
    // cells in the second's, 3 for cells in both and 0 for cells in neither. Box a spans cells
    // 0..24 and box b spans 20..49 by 20..61.
    CalcEDTabelFromTzd_ID(&a, &b, grid.data());
    const int w = 50, h = 62;  // 200 / 4 by 250 / 4
    EXPECT_EQ(grid[0], 1);
    EXPECT_EQ(grid[15 * w + 15], 1);
    EXPECT_EQ(grid[22 * w + 22], 3);
    EXPECT_EQ(grid[(h - 1) * w + (w - 1)], 2);
    EXPECT_EQ(grid[40 * w + 10], 0);
    // The buffer is larger than the 50 x 62 grid, so a write past the grid would change the
    // sentinel byte right after it.
    EXPECT_EQ(grid[w * h], 0xEE);  // nothing written past the grid
    // A first frame not a multiple of 4: its box would reach column w.
    a.width = 203;
    // x = 202 falls in cell 50 of the 203-wide frame, one past the last column. The write must
    // still stay inside the grid.
    a.minutiae[1] = {0, 202, 99, 1, 0, 0};
    std::fill(grid.begin(), grid.end(), 0xEE);
    CalcEDTabelFromTzd_ID(&a, &b, grid.data());
    EXPECT_EQ(grid[w * h], 0xEE);
}

TEST(IdTables, YIndexKnownAnswerAndLimits) {
    TzdRecord_ID m[3] = {{0, 0, 10, 1, 0, 0}, {0, 0, 10, 1, 0, 0}, {0, 0, 20, 1, 0, 0}};
    std::vector<uint8_t> tab(40, 0xEE);
    // tab[y] is the index of the first minutia whose y is at least y, or 38 when there is none.
    // The minutiae are in y order: y 0..10 gives 0, 11..20 gives 2 and 21..29 gives 38.
    BuildYIndexTab_ID(tab.data(), 30, m, 3);
    for (int y = 0; y <= 10; ++y) EXPECT_EQ(tab[y], 0) << y;
    for (int y = 11; y <= 20; ++y) EXPECT_EQ(tab[y], 2) << y;
    for (int y = 21; y < 30; ++y) EXPECT_EQ(tab[y], 38) << y;
    EXPECT_EQ(tab[30], 0xEE);
    BuildYIndexTab_ID(tab.data(), 30, m, 0);
    EXPECT_EQ(tab[0], 38);
    // y values beyond the length write nothing past it.
    TzdRecord_ID far[2] = {{0, 0, 5, 1, 0, 0}, {0, 0, 900, 1, 0, 0}};
    std::fill(tab.begin(), tab.end(), 0xEE);
    // The quick variant has the same layout. A minutia at y 900 only fills entries up to the table
    // length of 30.
    Q_BuildYIndexTab_ID(tab.data(), 30, far, 2);
    EXPECT_EQ(tab[6], 1);
    EXPECT_EQ(tab[30], 0xEE);
}

TEST(IdTables, PreloadLayoutAndCopy) {
    std::vector<uint8_t> scratch(102400, 0);
    TzdStruct_ID* holder = nullptr;
    // The decoded struct is placed at the start of the scratch, and the other regions follow it in
    // a fixed order.
    ASSERT_EQ(Q_WriteFeaPointer_ID(&holder, scratch.data()), 1);
    ASSERT_EQ(reinterpret_cast<uint8_t*>(holder), scratch.data());
    const uint8_t* end = scratch.data() + scratch.size();
    const uint8_t* regions[] = {reinterpret_cast<uint8_t*>(holder->topGraph), holder->wholeTopIndex,
                                reinterpret_cast<uint8_t*>(holder->relation), holder->disIndex, holder->coverage};
    const uint8_t* last = scratch.data() + sizeof(TzdStruct_ID);
    for (const uint8_t* r : regions) {
        EXPECT_GE(r, last);
        EXPECT_LT(r, end);
        last = r;
    }
    EXPECT_GE(holder->wholeTopIndex - reinterpret_cast<uint8_t*>(holder->topGraph),
              static_cast<long>(38 * 38 * sizeof(TopCell)));
    // The index region before the coverage map spans at least 2000 bytes.
    EXPECT_GE(holder->coverage - holder->disIndex, 2000);
    holder->count = 7;
    TzdStruct_ID copy = zeroed();
    // Reading copies the struct out of the scratch, so the count set through the pointer shows up
    // in the copy.
    EXPECT_EQ(Q_ReadFeaPointer_ID(&copy, scratch.data()), 1);
    EXPECT_EQ(copy.count, 7);
    EXPECT_EQ(Q_ReadFeaPointer_ID(nullptr, scratch.data()), 0);
}

TEST(IdTables, CoverageMapAndTemplateType) {
    TzdStruct_ID t = zeroed();
    t.width = 41;  // stride 10
    t.height = 42;
    t.count = 2;
    t.minutiae[0] = {0, 8, 8, 1, 0, 0};
    t.minutiae[1] = {0, 40, 41, 1, 0, 0};
    std::vector<uint8_t> map(10 * 10 + 16, 0);
    // Minutiae are marked at (x/4, y/4) cells on a 10 x 10 map. (8, 8) sets cell (2, 2), and (40,
    // 41) is clipped to (9, 9).
    Q_RebuildGndTab_ID(&t, map.data());
    EXPECT_EQ(map[2 + 10 * 2], 1);
    EXPECT_EQ(map[9 + 10 * 9], 1);
    EXPECT_EQ(map[1 + 10 * 1], 0);
    for (std::size_t i = 100; i < map.size(); ++i) EXPECT_EQ(map[i], 0);  // clipped to 10 x 10
    uint8_t raw[1024] = {};
    raw[6] = 0x80;
    // The top bit of byte 6 picks the type: 0x80 gives 0 and 0x7F gives 1.
    EXPECT_EQ(Q_TemplateType_ID(raw), 0);
    raw[6] = 0x7F;
    EXPECT_EQ(Q_TemplateType_ID(raw), 1);
}

}  // namespace
