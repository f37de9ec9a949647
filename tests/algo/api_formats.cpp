// The format judge and the exported conversions: the judge matrix, the
// header-layout test, and a realistic 38-minutia record through every form
// and back, compared within each form's quantisation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fpalgo.h"
#include "kit/bytes.h"
#include "testkit_iso.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds a 38-minutia ISO 2005 record with quality 72 and the marker set. The minutiae come from
// seed 2026 within the given frame, which is 400x500 unless stated.
testkit::Iso2005Spec realistic(int width = 400, int height = 500) {
    testkit::Iso2005Spec s;
    s.width = width;
    s.height = height;
    s.quality = 72;
    s.marker = true;
    s.minutiae = testkit::synthetic_minutiae(38, 2026, width, height);
    return s;
}

struct Minutia {
    int x, y, type, angle, quality;
    bool operator<(const Minutia& o) const { return std::tie(y, x) < std::tie(o.y, o.x); }
};

// Reads the count from byte 27 and 6-byte minutiae from byte 28 on. x and y are 14-bit big-endian
// values, the type is the top two bits of the first byte, and bytes 4 and 5 hold angle and
// quality.
std::vector<Minutia> minutiae_of(const Bytes& iso) {
    std::vector<Minutia> out;
    for (int i = 0; i < iso[27]; ++i) {
        const uint8_t* m = &iso[28 + 6 * i];
        out.push_back({((m[0] & 0x3F) << 8) | m[1], ((m[2] & 0x3F) << 8) | m[3], m[0] >> 6, m[4], m[5]});
    }
    return out;
}

// Gives the circular distance of two angle bytes on a 256-step turn. For 250 and 3, d = 247, which
// folds to 256 - 247 = 9.
int angle_distance(int a, int b) {
    const int d = ((a - b) % 256 + 256) % 256;
    return d > 128 ? 256 - d : d;
}

// Formats 0 and 7 reject every buffer with ALGO_ERR_PARAM. Format 6 accepts anything except the
// ANSI, ISO and FMR-headed buffers. Format 1 accepts the ID card and a lone 'C' followed by zeros.
TEST(FormatJudge, MatrixOfSamplesAndFormats) {
    const Bytes iso = testkit::iso2005_record(realistic());
    Bytes id(512), a4(1024), a9(1024), i11(1024), card(1024, 0);
    ASSERT_EQ(pvTransISO2005_IDCard(iso.data(), id.data()), 512);
    ASSERT_GT(pvTransISO2005_ANSI2004(iso.data(), a4.data()), 0);
    ASSERT_GT(pvTransISO2005_ANSI2009(iso.data(), a9.data()), 0);
    ASSERT_GT(pvTransISO2005_ISO2011(iso.data(), i11.data()), 0);
    ASSERT_EQ(pvTransISO2005_ISOonCard(iso.data(), card.data()), 0);
    // The zero buffer passes format 6, but the same zeros after an "FMR\0" header fail every
    // format.
    Bytes zeros(1024, 0), fmr(1024, 0);
    std::memcpy(fmr.data(), "FMR\0", 4);
    Bytes cee(1024, 0);
    cee[0] = 'C';

    const int ok = 0, no = ALGO_ERR_FEATURE_FORMAT, bad = ALGO_ERR_PARAM;
    const struct {
        const char* name;
        const Bytes* tz;
        int expect[8];  // formats 0..7
    } rows[] = {
        {"id card", &id, {bad, ok, no, no, no, no, ok, bad}},
        {"'C' then zeros", &cee, {bad, ok, no, no, no, no, ok, bad}},
        {"ansi 2004", &a4, {bad, no, ok, no, no, no, no, bad}},
        {"ansi 2009", &a9, {bad, no, no, ok, no, no, no, bad}},
        {"iso 2005", &iso, {bad, no, no, no, ok, no, no, bad}},
        {"iso 2011", &i11, {bad, no, no, no, no, ok, no, bad}},
        {"on-card", &card, {bad, no, no, no, no, no, ok, bad}},
        {"zeros", &zeros, {bad, no, no, no, no, no, ok, bad}},
        {"FMR only", &fmr, {bad, no, no, no, no, no, no, bad}},
    };
    for (const auto& r : rows)
        for (int f = 0; f < 8; ++f) EXPECT_EQ(pvFeatureFormatJudge(f, r.tz->data()), r.expect[f]) << r.name << " as " << f;
}

// pvJudgeISO returns 1 only when the ISO header states the given 256x360 size. It returns 0 for
// the ANSI record of that size, and -1 for a size mismatch or an ID card.
TEST(FormatJudge, HeaderLayoutBySize) {
    testkit::Iso2005Spec s = realistic(256, 360);
    const Bytes iso = testkit::iso2005_record(s);
    Bytes ansi(1024);
    pvTransISO2005_ANSI2004(iso.data(), ansi.data());
    EXPECT_EQ(pvJudgeISO(iso.data(), 256, 360), 1);
    EXPECT_EQ(pvJudgeISO(ansi.data(), 256, 360), 0);
    EXPECT_EQ(pvJudgeISO(iso.data(), 300, 360), -1);
    Bytes id(512);
    pvTransISO2005_IDCard(iso.data(), id.data());
    EXPECT_EQ(pvJudgeISO(id.data(), 256, 360), -1);
}

TEST(FormatConversions, JudgeFailureLeavesOutputUntouched) {
    const Bytes iso = testkit::iso2005_record(realistic());
    using Fn = int (*)(const uint8_t*, uint8_t*);
    // Every converter into ISO 2005 or to an ID card must refuse an ISO 2005 source and leave its
    // 0xAA-filled output intact.
    const std::map<std::string, Fn> notIso = {
        {"2011->2005", pvTransISO2011_ISO2005}, {"2011->id", pvTransISO2011_IDCard},
        {"2004->2005", pvTransANSI2004_ISO2005}, {"2004->id", pvTransANSI2004_IDCard},
        {"2009->2005", pvTransANSI2009_ISO2005}, {"2009->id", pvTransANSI2009_IDCard},
        {"id->2005", pvTransIDCard_ISO2005}};
    for (const auto& [name, fn] : notIso) {
        Bytes out(1024, 0xAA);
        EXPECT_EQ(fn(iso.data(), out.data()), ALGO_ERR_FEATURE_FORMAT) << name;
        EXPECT_EQ(out, Bytes(1024, 0xAA)) << name;
    }
    Bytes id(512);
    pvTransISO2005_IDCard(iso.data(), id.data());
    // Each converter from ISO 2005 must refuse an ID card in the same way.
    const Fn fromIso[] = {pvTransISO2005_ISO2011, pvTransISO2005_ISOonCard, pvTransISO2005_ANSI2004,
                          pvTransISO2005_ANSI2009, pvTransISO2005_IDCard};
    for (Fn fn : fromIso) {
        Bytes out(1024, 0xAA);
        EXPECT_EQ(fn(id.data(), out.data()), ALGO_ERR_FEATURE_FORMAT);
        EXPECT_EQ(out, Bytes(1024, 0xAA));
    }
}

TEST(FormatConversions, RealisticRecordThroughEveryFormAndBack) {
    const testkit::Iso2005Spec s = realistic();
    const Bytes iso = testkit::iso2005_record(s);
    const std::vector<Minutia> orig = minutiae_of(iso);

    // ISO 2011 and both ANSI editions: minutiae exact but for the ANSI angle.
    struct Road {
        const char* name;
        int (*to)(const uint8_t*, uint8_t*);
        int (*back)(const uint8_t*, uint8_t*);
        int length, angleTolerance;
    } roads[] = {
        {"iso 2011", pvTransISO2005_ISO2011, pvTransISO2011_ISO2005, 54 + 6 * 38, 0},
        {"ansi 2004", pvTransISO2005_ANSI2004, pvTransANSI2004_ISO2005, 32 + 6 * 38, 1},
        {"ansi 2009", pvTransISO2005_ANSI2009, pvTransANSI2009_ISO2005, 40 + 6 * 38, 1},
    };
    for (const Road& r : roads) {
        Bytes mid(1024, 0), back(1024, 0xAA);
        ASSERT_EQ(r.to(iso.data(), mid.data()), r.length) << r.name;
        ASSERT_EQ(r.back(mid.data(), back.data()), 30 + 6 * 38) << r.name;
        EXPECT_EQ(0, std::memcmp(&back[14], &iso[14], 8)) << r.name;  // size, resolutions
        EXPECT_EQ(back[12], 0x12) << r.name;
        EXPECT_EQ(0, std::memcmp(&back[301], &iso[301], 723)) << r.name;
        const std::vector<Minutia> got = minutiae_of(back);
        ASSERT_EQ(got.size(), orig.size()) << r.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].x, orig[i].x) << r.name << i;
            EXPECT_EQ(got[i].y, orig[i].y) << r.name << i;
            EXPECT_EQ(got[i].type, orig[i].type) << r.name << i;
            EXPECT_LE(angle_distance(got[i].angle, orig[i].angle), r.angleTolerance) << r.name << i;
            EXPECT_EQ(got[i].quality, orig[i].quality) << r.name << i;
        }
    }

    // On-card: sorted, half pixels, 64ths of a turn, quality 80.
    Bytes card(114, 0), back(1024);
    ASSERT_EQ(pvTransISO2005_ISOonCard(iso.data(), card.data()), 0);
    card.push_back(0);  // the reader stops at a zero x after the last minutia
    card.push_back(0);
    card.push_back(0);
    ASSERT_EQ(pvTransISOonCard_ISO2005(card.data(), back.data()), 30 + 6 * 38);
    std::vector<Minutia> sorted = orig;
    // The card orders minutiae by half-pixel (y, x). The stable sort keeps the source order where
    // two minutiae share a half-pixel cell.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Minutia& a, const Minutia& b) {
        return std::make_pair(a.y / 2, a.x / 2) < std::make_pair(b.y / 2, b.x / 2);
    });
    const std::vector<Minutia> got = minutiae_of(back);
    for (size_t i = 0; i < got.size(); ++i) {
        // Dropping the low bit gives the half-pixel position back in pixels: 201 becomes 200.
        EXPECT_EQ(got[i].x, sorted[i].x & ~1) << i;
        EXPECT_EQ(got[i].y, sorted[i].y & ~1) << i;
        EXPECT_EQ(got[i].type, sorted[i].type) << i;
        // A 64th of a turn spans 4 angle steps, so rounding may move an angle by up to 3.
        EXPECT_LE(angle_distance(got[i].angle, sorted[i].angle), 3) << i;
        EXPECT_EQ(got[i].quality, 80);
    }

    // ID card: re-centred into its frame, angles exact, quality to 8k + 4;
    // the way back states the card's 256 x 360 frame.
    Bytes id(512);
    ASSERT_EQ(pvTransISO2005_IDCard(iso.data(), id.data()), 512);
    // id[19] holds the card's minutia count, so the ISO record is 30 bytes plus 6 per kept
    // minutia.
    ASSERT_EQ(pvTransIDCard_ISO2005(id.data(), back.data()), 30 + 6 * id[19]);
    EXPECT_EQ(kit::get_be16(&back[14]), 256);
    EXPECT_EQ(kit::get_be16(&back[16]), 360);
    const std::vector<Minutia> fromCard = minutiae_of(back);
    ASSERT_GE(fromCard.size(), 20u);
    // Re-centring shifts x only. Each card minutia must match the next source minutia at that
    // shift with an unchanged y, so the card keeps a subset in source order.
    const int dx = orig[0].x - fromCard[0].x;  // first minutia kept (near the middle)
    size_t j = 0;
    for (const Minutia& o : orig) {
        if (j == fromCard.size()) break;
        const Minutia& c = fromCard[j];
        if (o.x - dx != c.x || o.y != c.y) continue;  // left out of the frame
        EXPECT_EQ(c.type, o.type);
        EXPECT_EQ(c.angle, o.angle);
        // Quality 72 becomes 9 * 8 + 4 = 76, and 70 becomes 8 * 8 + 4 = 68.
        EXPECT_EQ(c.quality, (o.quality / 8) * 8 + 4);
        ++j;
    }
    EXPECT_EQ(j, fromCard.size());

    // Native template.
    Bytes t04(1024);
    EXPECT_EQ(pvTransTempletXT04_ISO(iso.data(), t04.data()), 0);
    EXPECT_EQ(t04[0], 4);
}

TEST(FormatConversions, EmptyRecordsAndTheirResults) {
    testkit::Iso2005Spec s;
    // A default spec holds no minutiae. ISO 2011 and on-card give 0, and ANSI 2004 gives its
    // 32-byte header alone.
    const Bytes iso = testkit::iso2005_record(s);
    Bytes a4(1024), out(1024, 0xAA), id(512, 0xAA);
    EXPECT_EQ(pvTransISO2005_ISO2011(iso.data(), out.data()), 0);
    ASSERT_EQ(pvTransISO2005_ANSI2004(iso.data(), a4.data()), 32);
    // The intermediate ISO record has no minutiae, which the card refuses.
    EXPECT_EQ(pvTransANSI2004_IDCard(a4.data(), id.data()), 0);
    // The refusal still clears all 512 output bytes from 0xAA to zero.
    EXPECT_EQ(id, Bytes(512, 0));
    EXPECT_EQ(pvTransISO2005_ISOonCard(iso.data(), out.data()), 0);
}

}  // namespace
