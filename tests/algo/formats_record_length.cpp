// Records whose length field contradicts their header: the ISO and ANSI
// readers (converters and verification) refuse them, writing nothing, while
// the library's own records and correct records of the standards' layouts,
// extended data included, are still read.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fpalgo_engine.h"
#include "print_records.h"
#include "testkit.h"
#include "testkit_iso.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Fill byte for output buffers: expect_refused requires all 1024 bytes to still hold it.
constexpr uint8_t kUntouched = 0xEE;

// Big-endian helpers for header fields: the 32-bit record length sits at byte 8, and put_be16
// writes the extended data block length.
void put_be16(Bytes& b, size_t at, int v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}
void put_be32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
uint32_t be32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// The ISO 2005 record of a real print, as pvGetTz_ISO writes it.
const Bytes& own_iso() {
    // Extracted once and cached in a function-local static; with no record it falls back to 1024
    // zero bytes, and the tests that use it first call TESTKIT_REQUIRE_DATASET.
    static const Bytes r = [] {
        const auto recs = printrec::extract_records("fvc2002_db1_b", {"101_1.tif"});
        return recs.empty() ? Bytes(1024, 0) : recs[0];
    }();
    return r;
}

Bytes synthetic_iso(int n) {
    testkit::Iso2005Spec spec;
    spec.minutiae = testkit::synthetic_minutiae(n, 77, 256, 360);
    return testkit::iso2005_record(spec);
}

// An ISO 2005 record of n minutiae followed by an extended data block of
// `ext` bytes, as the standard lays it out: the block length after the
// minutiae, the data, and a record length that covers both.
Bytes iso_with_extended_data(int n, int ext) {
    Bytes r = synthetic_iso(n);
    // Worked: a 28-byte header plus 6 bytes per minutia; for n = 30 and ext = 20 the block length
    // is at 208, the data at 210..229, and the record length 230 = 30 + 180 + 20.
    const size_t at = 28 + 6 * static_cast<size_t>(n);
    put_be16(r, at, ext);
    for (int i = 0; i < ext; ++i) r[at + 2 + i] = static_cast<uint8_t>(0x40 + i);
    put_be32(r, 8, static_cast<uint32_t>(30 + 6 * n + ext));
    return r;
}

// One reader: its result on a record, with its output buffer first filled
// with kUntouched; `ok` tells a result that read the record.
struct Reader {
    const char* name;
    std::function<int(const Bytes&, Bytes&)> run;
    // Converters to other formats succeed with a positive result, while pvTransISO2005_ISOonCard
    // and TransTempletISOT04 return zero, so each reader carries its own success test.
    std::function<bool(int)> ok;
};

bool positive(int r) { return r > 0; }
bool zero(int r) { return r == 0; }

const std::vector<Reader>& iso2005_readers() {
    static const std::vector<Reader> r = {
        {"pvTransISO2005_IDCard", [](const Bytes& in, Bytes& out) { return pvTransISO2005_IDCard(in.data(), out.data()); }, positive},
        {"pvTransISO2005_ANSI2004", [](const Bytes& in, Bytes& out) { return pvTransISO2005_ANSI2004(in.data(), out.data()); }, positive},
        {"pvTransISO2005_ANSI2009", [](const Bytes& in, Bytes& out) { return pvTransISO2005_ANSI2009(in.data(), out.data()); }, positive},
        {"pvTransISO2005_ISO2011", [](const Bytes& in, Bytes& out) { return pvTransISO2005_ISO2011(in.data(), out.data()); }, positive},
        {"pvTransISO2005_ISOonCard", [](const Bytes& in, Bytes& out) { return pvTransISO2005_ISOonCard(in.data(), out.data()); }, zero},
        {"TransTempletISOT04", [](const Bytes& in, Bytes& out) { return TransTempletISOT04(in.data(), out.data()); }, zero},
    };
    return r;
}

void expect_read(const Reader& rd, const Bytes& rec, const std::string& what) {
    Bytes out(1024, kUntouched);
    // Only the result is checked here; the output buffer is given for the reader to write into.
    EXPECT_TRUE(rd.ok(rd.run(rec, out))) << rd.name << " refused " << what;
}

void expect_refused(const Reader& rd, const Bytes& rec, const std::string& what) {
    Bytes out(1024, kUntouched);
    const int r = rd.run(rec, out);
    EXPECT_FALSE(rd.ok(r)) << rd.name << " read " << what << " (result " << r << ")";
    // A refusal must leave every output byte at kUntouched, not merely report failure.
    EXPECT_EQ(out, Bytes(1024, kUntouched)) << rd.name << " wrote output for " << what;
}

}  // namespace

TEST(RecordLength, Iso2005ContradictionsAreRefusedEverywhere) {
    TESTKIT_REQUIRE_DATASET("fvc2002_db1_b");
    const Bytes good = own_iso();
    // Byte 27 is the minutia count the cases spoil; n places the extended data length right after
    // the minutiae.
    const int n = good[27];
    ASSERT_GE(n, 7);
    struct Case {
        const char* name;
        std::function<void(Bytes&)> spoil;
    } cases[] = {
        {"count 255 against the length of the true count", [](Bytes& r) { r[27] = 255; }},
        {"one minutia more than the length holds", [](Bytes& r) { r[27] = static_cast<uint8_t>(r[27] + 1); }},
        {"length one byte short", [](Bytes& r) { put_be32(r, 8, be32(r, 8) - 1); }},
        {"length beyond the 1024-byte buffer", [](Bytes& r) { put_be32(r, 8, 1025); }},
        {"length zero", [](Bytes& r) { put_be32(r, 8, 0); }},
        {"extended data the length does not cover",
         [n](Bytes& r) { put_be16(r, 28 + 6 * static_cast<size_t>(n), 40); }},
    };
    // The unspoilt record must pass every reader and score 100 against itself, so a refusal below
    // can only come from the spoilt field.
    for (const Reader& rd : iso2005_readers()) expect_read(rd, good, "the library's own record");
    EXPECT_EQ(pvVerifyFingerPrintByScore_ISO(good.data(), good.data(), 3), 100);
    for (const Case& c : cases) {
        Bytes bad = good;
        // Each case spoils a fresh copy, so the cases never add up.
        c.spoil(bad);
        for (const Reader& rd : iso2005_readers()) expect_refused(rd, bad, c.name);
        // Verification: not comparable, whichever side is spoilt.
        EXPECT_EQ(pvVerifyFingerPrintByScore_ISO(bad.data(), good.data(), 3), 0) << c.name;
        EXPECT_EQ(pvVerifyFingerPrintByScore_ISO(good.data(), bad.data(), 3), 0) << c.name;
        EXPECT_EQ(pvVerifyFingerPrint_ISO(bad.data(), good.data(), 1), ALGO_ERR_MATCH) << c.name;
        // The score is preset to 0.5 so the check sees FP_FeatureMatch_ISO write 0 on refusal.
        float score = 0.5f;
        EXPECT_EQ(FP_FeatureMatch_ISO(bad.data(), good.data(), &score, nullptr), -1) << c.name;
        EXPECT_EQ(score, 0.0f) << c.name;
        // The format-dispatching match entry point must refuse the record too.
        EXPECT_EQ(pvFingerprintFeatureMatchScore(FP_FORMAT_ISO2005, bad.data(), good.data(), 3), 0) << c.name;
    }
}

TEST(RecordLength, CorrectIso2005RecordsAreStillRead) {
    struct Case {
        const char* name;
        Bytes record;
    } cases[] = {
        {"plain record", synthetic_iso(30)},
        {"extended data block of 20 bytes", iso_with_extended_data(30, 20)},
        {"extended data block with an empty length", iso_with_extended_data(12, 0)},
        {"more than 38 minutiae", synthetic_iso(60)},
        {"length covering a second view", [] {
             // The length 30 + 120 + 40 = 190 runs past the first view, and byte 22, the view
             // count, is set to 2 to match.
             Bytes r = synthetic_iso(20);
             put_be32(r, 8, 30 + 6 * 20 + 40);  // the first view, then 40 bytes of another
             r[22] = 2;
             return r;
         }()},
    };
    for (const Case& c : cases) {
        for (const Reader& rd : iso2005_readers()) expect_read(rd, c.record, c.name);
        // A record read correctly scores 100 against itself.
        EXPECT_EQ(pvVerifyFingerPrintByScore_ISO(c.record.data(), c.record.data(), 3), 100) << c.name;
    }
    // The extended data changes nothing of the minutiae.
    EXPECT_EQ(pvVerifyFingerPrintByScore_ISO(iso_with_extended_data(30, 20).data(), synthetic_iso(30).data(), 3), 100);
}

TEST(RecordLength, AnsiAndIso2011ContradictionsAreRefused) {
    TESTKIT_REQUIRE_DATASET("fvc2002_db1_b");
    const Bytes iso = own_iso();
    // The library's own record converted to each other format; the positive results below confirm
    // they were written.
    Bytes a2004(1024, 0), a2009(1024, 0), i2011(1024, 0);
    ASSERT_GT(pvTransISO2005_ANSI2004(iso.data(), a2004.data()), 0);
    ASSERT_GT(pvTransISO2005_ANSI2009(iso.data(), a2009.data()), 0);
    ASSERT_GT(pvTransISO2005_ISO2011(iso.data(), i2011.data()), 0);

    struct Form {
        const char* name;
        int format;
        const Bytes* own;
        // countByte is the offset of the minutia count; 0 marks ISO 2011, whose offset depends on
        // the number of quality blocks and is computed below.
        size_t countByte;
        std::vector<Reader> readers;
    } forms[] = {
        {"ANSI 2004", FP_FORMAT_ANSI2004, &a2004, 29,
         {{"pvTransANSI2004_ISO2005", [](const Bytes& in, Bytes& out) { return pvTransANSI2004_ISO2005(in.data(), out.data()); }, positive},
          {"pvTransANSI2004_IDCard", [](const Bytes& in, Bytes& out) { return pvTransANSI2004_IDCard(in.data(), out.data()); }, positive}}},
        {"ANSI 2009", FP_FORMAT_ANSI2009, &a2009, 37,
         {{"pvTransANSI2009_ISO2005", [](const Bytes& in, Bytes& out) { return pvTransANSI2009_ISO2005(in.data(), out.data()); }, positive},
          {"pvTransANSI2009_IDCard", [](const Bytes& in, Bytes& out) { return pvTransANSI2009_IDCard(in.data(), out.data()); }, positive}}},
        {"ISO 2011", FP_FORMAT_ISO2011, &i2011, 0,
         {{"pvTransISO2011_ISO2005", [](const Bytes& in, Bytes& out) { return pvTransISO2011_ISO2005(in.data(), out.data()); }, positive},
          {"pvTransISO2011_IDCard", [](const Bytes& in, Bytes& out) { return pvTransISO2011_IDCard(in.data(), out.data()); }, positive}}},
    };
    for (const Form& f : forms) {
        const Bytes& own = *f.own;
        for (const Reader& rd : f.readers) expect_read(rd, own, std::string(f.name) + " as the library writes it");
        EXPECT_EQ(pvFingerprintFeatureMatchScore(f.format, own.data(), own.data(), 3), 100) << f.name;

        Bytes inflated = own;
        // The ISO 2011 count lies after one quality block: f = 34 + 5, count at f + 12.
        const size_t count = f.countByte ? f.countByte : 34 + 5 * own[33] + 12;
        inflated[count] = 255;
        for (const Reader& rd : f.readers) expect_refused(rd, inflated, std::string(f.name) + " with count 255");
        // An inflated record must not match even the record it came from.
        EXPECT_EQ(pvFingerprintFeatureMatchScore(f.format, inflated.data(), own.data(), 3), 0) << f.name;
    }

    // An ANSI 2004 header followed by random bytes is no record.
    Bytes noise = testkit::random_bytes(1024, 2004);
    // Only the first 26 bytes of the ANSI 2004 record survive over the seeded random bytes.
    std::copy(a2004.begin(), a2004.begin() + 26, noise.begin());
    for (const Reader& rd : forms[0].readers) expect_refused(rd, noise, "an ANSI 2004 header over random bytes");
}

TEST(RecordLength, CorrectIso2011RecordsOfTheStandardLayoutAreStillRead) {
    struct Case {
        const char* name;
        testkit::Iso2011Spec spec;
    };
    std::vector<Case> cases;
    testkit::Iso2011Spec plain;
    plain.minutiae = testkit::synthetic_minutiae(25, 9, 256, 360);
    cases.push_back({"one quality block", plain});
    testkit::Iso2011Spec blocks = plain;
    blocks.qualityBlocks = 3;
    blocks.certification = true;
    blocks.certBlocks = 2;
    cases.push_back({"three quality blocks and two certification blocks", blocks});
    testkit::Iso2011Spec five = plain;
    // Minutiae stored in 5 bytes instead of the usual 6.
    five.fieldLength = 5;
    cases.push_back({"5-byte minutiae", five});
    for (const Case& c : cases) {
        const Bytes r = testkit::iso2011_record(c.spec);
        Bytes out(1024, kUntouched);
        // Each layout must convert to the ISO 2005 length of 25 minutiae, 30 + 6 * 25 = 180,
        // whatever its blocks or field length.
        EXPECT_EQ(pvTransISO2011_ISO2005(r.data(), out.data()), 30 + 6 * 25) << c.name;
        EXPECT_EQ(pvFingerprintFeatureMatchScore(FP_FORMAT_ISO2011, r.data(), r.data(), 3), 100) << c.name;
    }
}
