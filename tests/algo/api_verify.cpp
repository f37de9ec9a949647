// Verification and search entry points.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fpalgo_engine.h"
#include "testkit.h"
#include "testkit_idcard.h"
#include "testkit_iso.h"

namespace {

using Record = std::vector<uint8_t>;

// Builds an ISO 2005 record from n synthetic minutiae generated from seed. Tests pass different
// seeds when they need two prints that must not match, such as 5 against 6 in
// SelfMatchAcceptedAtEveryLevel.
Record synthetic_iso(uint32_t seed, int n = 30) {
    testkit::Iso2005Spec spec;
    spec.minutiae = testkit::synthetic_minutiae(n, seed, 256, 360);
    return testkit::iso2005_record(spec);
}

// The ISO 2005 record of one print of a data set (extracted once per run).
const Record& print_record(const std::string& set, const std::string& file) {
    // The cache is a function-local static keyed by "set/file", so each print is loaded and
    // extracted at most once per process. References handed out stay valid because std::map never
    // moves its elements when others are inserted.
    static std::map<std::string, Record> cache;
    const std::string key = set + "/" + file;
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    const imageio::GrayImage img = testkit::load_print(set, file);
    // The record starts as 1024 zero bytes, and that is what gets cached if the image is missing
    // or extraction fails. The EXPECTs record the failure, but the caller still receives a record.
    Record r(1024, 0);
    EXPECT_FALSE(img.empty()) << key;
    if (!img.empty()) {
        EXPECT_EQ(pvGetTz_ISO(img.pixels.data(), img.width, img.height, r.data(), 1), 0) << key;
    }
    // The key was not found above, so emplace always inserts here. The returned reference points
    // at the cached copy, not at the local r.
    return cache.emplace(key, r).first->second;
}

// The record in another form through the library's own converters.
Record convert(int format, const Record& iso) {
    // The output starts as 1024 zero bytes. A format outside the six cases falls through the
    // switch and comes back all zeros, while FP_FORMAT_ISO2005 returns an unchanged copy of the
    // input.
    Record out(1024, 0);
    switch (format) {
        case FP_FORMAT_IDCARD: pvTransISO2005_IDCard(iso.data(), out.data()); break;
        case FP_FORMAT_ANSI2004: pvTransISO2005_ANSI2004(iso.data(), out.data()); break;
        case FP_FORMAT_ANSI2009: pvTransISO2005_ANSI2009(iso.data(), out.data()); break;
        case FP_FORMAT_ISO2005: out = iso; break;
        case FP_FORMAT_ISO2011: pvTransISO2005_ISO2011(iso.data(), out.data()); break;
        case FP_FORMAT_ISOONCARD: pvTransISO2005_ISOonCard(iso.data(), out.data()); break;
    }
    return out;
}

const char* kDb1 = "fvc2002_db1_b";

}  // namespace

// All-zero records cannot be compared. The score entry gives 0, and the decision entry gives
// ALGO_ERR_MATCH whichever side is zero. The _Dev forms give -1 for a decision and -11 for a score
// at level 0.
TEST(VerifyEntry, NotComparableRecords) {
    const Record zeros(1024, 0);
    const Record good = synthetic_iso(3);
    EXPECT_EQ(pvVerifyFingerPrintByScore_ISO(zeros.data(), zeros.data(), 3), 0);
    EXPECT_EQ(pvVerifyFingerPrint_ISO(zeros.data(), zeros.data(), 3), ALGO_ERR_MATCH);
    EXPECT_EQ(pvVerifyFingerPrint_ISO(good.data(), zeros.data(), 3), ALGO_ERR_MATCH);
    std::vector<uint8_t> scratch(102400);
    EXPECT_EQ(pvVerifyFingerPrint_ISO_Dev(zeros.data(), good.data(), scratch.data(), 3), -1);
    EXPECT_EQ(pvVerifyFingerPrintByScore_ISO_Dev(zeros.data(), good.data(), scratch.data(), 0), -11);
    // The score is preset to a non-zero value, so the check below proves that the failed match
    // writes 0 into it.
    float score = 0.5f;
    EXPECT_EQ(FP_FeatureMatch_ISO(good.data(), zeros.data(), &score, nullptr), -1);
    EXPECT_EQ(score, 0.0f);
    // Null records or a null score pointer fail without a write.
    score = 0.5f;
    EXPECT_EQ(FP_FeatureMatch_ISO(good.data(), good.data(), nullptr, nullptr), -1);
    EXPECT_EQ(FP_FeatureMatch_ISO(nullptr, good.data(), &score, nullptr), -1);
    EXPECT_EQ(FP_FeatureMatch(nullptr, nullptr, &score), -1);
    EXPECT_EQ(FP_FeatureMatch(good.data(), good.data(), nullptr), -1);
    // The score is still 0.5: none of the four calls above wrote it, even the ones given a valid
    // score pointer.
    EXPECT_EQ(score, 0.5f);
}

// A record matched with itself scores 100 and is accepted at every level listed, including -1. The
// _Dev form reports acceptance as 1 and rejection as 0, whereas pvVerifyFingerPrint_ISO gives 0
// and ALGO_ERR_MATCH.
TEST(VerifyEntry, SelfMatchAcceptedAtEveryLevel) {
    const Record a = synthetic_iso(5);
    EXPECT_EQ(pvVerifyFingerPrintByScore_ISO(a.data(), a.data(), 3), 100);
    for (int level : {-1, 0, 1, 2, 3, 4, 5, 6}) EXPECT_EQ(pvVerifyFingerPrint_ISO(a.data(), a.data(), level), 0);
    std::vector<uint8_t> scratch(102400);
    EXPECT_EQ(pvVerifyFingerPrint_ISO_Dev(a.data(), a.data(), scratch.data(), 5), 1);
    const Record b = synthetic_iso(6);
    EXPECT_EQ(pvVerifyFingerPrint_ISO_Dev(a.data(), b.data(), scratch.data(), 3), 0);
    EXPECT_EQ(pvVerifyFingerPrint_ISO(a.data(), b.data(), 3), ALGO_ERR_MATCH);
}

// The format check runs before any matching. An unknown format or mode gives ALGO_ERR_PARAM. A
// template that is not of the named format gives ALGO_ERR_FEATURE_FORMAT, whether it is the first
// or the second operand.
TEST(VerifyEntry, JudgeComesFirst) {
    const Record iso = synthetic_iso(7);
    const Record ansi = convert(FP_FORMAT_ANSI2004, iso);
    const Record zeros(1024, 0);
    // Format 7 lies past the identifiers 1..6, so the call fails on the parameter even though both
    // records are valid ISO.
    EXPECT_EQ(pvVerifyFingerPrint_Type(7, 21, iso.data(), iso.data(), 3), ALGO_ERR_PARAM);
    EXPECT_EQ(pvVerifyFingerPrint_Type(0, 22, iso.data(), iso.data(), 3), ALGO_ERR_PARAM);
    EXPECT_EQ(pvVerifyFingerPrint_Type(FP_FORMAT_ISO2005, 21, iso.data(), ansi.data(), 3), ALGO_ERR_FEATURE_FORMAT);
    EXPECT_EQ(pvVerifyFingerPrint_Type(FP_FORMAT_ISO2005, 22, ansi.data(), iso.data(), 3), ALGO_ERR_FEATURE_FORMAT);
    EXPECT_EQ(pvFingerprintFeatureMatchResult(FP_FORMAT_ANSI2004, ansi.data(), iso.data(), 3), ALGO_ERR_FEATURE_FORMAT);
    // Mode 21 decides, any other mode scores.
    EXPECT_EQ(pvVerifyFingerPrint_Type(FP_FORMAT_ISO2005, 21, iso.data(), iso.data(), 3), 0);
    EXPECT_EQ(pvVerifyFingerPrint_Type(FP_FORMAT_ISO2005, 0, iso.data(), iso.data(), 3), 100);
    EXPECT_EQ(pvFingerprintFeatureMatchScore(FP_FORMAT_ISO2005, iso.data(), iso.data(), 3), 100);
    EXPECT_EQ(pvVerifyFingerPrintByScore_ISO_V2005(iso.data(), iso.data(), 3), 100);
}

// The gallery is four 1024-byte records back to back, with the third in ANSI 2004 form.
TEST(VerifyEntry, SearchJudgesTheGalleryFirst) {
    const Record iso = synthetic_iso(8);
    const Record ansi = convert(FP_FORMAT_ANSI2004, iso);
    std::vector<uint8_t> gallery;
    for (const Record* r : {&iso, &iso, &ansi, &iso}) gallery.insert(gallery.end(), r->begin(), r->end());
    EXPECT_EQ(pvFingerprintFeatureSearch(9, gallery.data(), 4, iso.data()), ALGO_ERR_PARAM);
    // With a gallery count of 0 the call returns 0 even though the probe is ANSI, so nothing is
    // judged when there is nothing to search.
    EXPECT_EQ(pvFingerprintFeatureSearch(FP_FORMAT_ISO2005, gallery.data(), 0, ansi.data()), 0);
    EXPECT_EQ(pvFingerprintFeatureSearch(FP_FORMAT_ISO2005, gallery.data(), 4, ansi.data()), ALGO_ERR_FEATURE_FORMAT);
    // Only the first two gallery records are counted here and both are ISO, so this failure comes
    // from the ANSI probe.
    EXPECT_EQ(pvKVSearch_ISO_V2005(gallery.data(), 2, ansi.data()), ALGO_ERR_FEATURE_FORMAT);
}

TEST(VerifyEntry, ForeignIdCardsLoseTheirSingularPoints) {
    // A weak genuine pair (8 shared minutiae) whose kv score the singular
    // points change; templates of another producer are matched without them.
    testkit::IdCardSpec a_spec, b_spec;
    a_spec.minutiae = testkit::idcard_random_minutiae(30, 21);
    // The first 8 of a's 30 minutiae form the genuine overlap. b gets them moved by the testkit
    // transform, plus 22 unrelated ones, so both sides hold 30.
    const std::vector<testkit::IdMinutia> shared(a_spec.minutiae.begin(), a_spec.minutiae.begin() + 8);
    b_spec.minutiae = testkit::idcard_transform(shared, 6, 8, -4);
    const auto extra = testkit::idcard_random_minutiae(22, 77);
    b_spec.minutiae.insert(b_spec.minutiae.end(), extra.begin(), extra.end());
    const Record a_plain = testkit::idcard_template(a_spec), b_plain = testkit::idcard_template(b_spec);
    a_spec.singulars = {{120, 150}, {90, 260}};
    b_spec.singulars = {{122, 140}, {30, 40}};
    Record a_with = testkit::idcard_template(a_spec), b_with = testkit::idcard_template(b_spec);
    float kv_with = -1, kv_plain = -1;
    kvP_FeatureMatch(a_with.data(), b_with.data(), &kv_with);
    kvP_FeatureMatch(a_plain.data(), b_plain.data(), &kv_plain);
    // This guards the premise: if the singular points did not change the kv score, the equal
    // scores checked below would prove nothing.
    ASSERT_NE(kv_with, kv_plain);

    Record af = a_with, bf = b_with, ap = a_plain, bp = b_plain;
    for (Record* r : {&af, &bf, &ap, &bp}) (*r)[2] = 99;  // a foreign producer code
    float with_score = -1, plain_score = -1;
    ASSERT_EQ(FP_FeatureMatch(af.data(), bf.data(), &with_score), 1);
    ASSERT_EQ(FP_FeatureMatch(ap.data(), bp.data(), &plain_score), 1);
    // Equal scores with and without singular points show that they are left out for a foreign
    // producer code. The score is also checked to lie strictly between 0 and 1.
    EXPECT_EQ(with_score, plain_score);
    EXPECT_GT(plain_score, 0.0f);
    EXPECT_LT(plain_score, 1.0f);
    EXPECT_EQ(af[22], 120);  // the caller's templates are not written

    Record not_card = ap;
    // Byte 0 carries the ID card marker ('C' passes the format judge in c_link.c). With 'D' the
    // first template is not a card, so the call fails and zeroes the score.
    not_card[0] = 'D';
    EXPECT_EQ(FP_FeatureMatch(not_card.data(), ap.data(), &with_score), -1);
    EXPECT_EQ(with_score, 0.0f);
}

// Genuine pairs share a finger number (101_1 with 101_2), while impostor pairs differ. On a
// genuine failure the message also prints the pair's score.
TEST(VerifyEntry, RealPrintsGenuineAcceptedImpostorsRejected) {
    TESTKIT_REQUIRE_DATASET(kDb1);
    const std::pair<const char*, const char*> genuine[] = {
        {"101_1.tif", "101_2.tif"}, {"102_1.tif", "102_3.tif"}, {"104_2.tif", "104_4.tif"}};
    const std::pair<const char*, const char*> impostor[] = {
        {"101_1.tif", "102_1.tif"}, {"102_3.tif", "104_2.tif"}, {"101_2.tif", "104_4.tif"}};
    for (auto& p : genuine)
        EXPECT_EQ(pvVerifyFingerPrint_ISO(print_record(kDb1, p.first).data(), print_record(kDb1, p.second).data(), 3), 0)
            << p.first << " " << p.second << " score "
            << pvVerifyFingerPrintByScore_ISO(print_record(kDb1, p.first).data(), print_record(kDb1, p.second).data(), 3);
    for (auto& p : impostor)
        EXPECT_EQ(pvVerifyFingerPrint_ISO(print_record(kDb1, p.first).data(), print_record(kDb1, p.second).data(), 3),
                  ALGO_ERR_MATCH)
            << p.first << " " << p.second;
}

TEST(VerifyEntry, EveryFormatRoadDecidesAlike) {
    TESTKIT_REQUIRE_DATASET(kDb1);
    const Record& a = print_record(kDb1, "101_1.tif");
    const Record& b = print_record(kDb1, "101_2.tif");
    const Record& c = print_record(kDb1, "102_1.tif");
    // The identifiers run 1..6 from FP_FORMAT_IDCARD to FP_FORMAT_ISOONCARD, so this loop visits
    // every format, each built by convert from the same ISO records.
    for (int format = FP_FORMAT_IDCARD; format <= FP_FORMAT_ISOONCARD; ++format) {
        const Record fa = convert(format, a), fb = convert(format, b), fc = convert(format, c);
        EXPECT_EQ(pvFingerprintFeatureMatchResult(format, fa.data(), fb.data(), 3), 0) << "format " << format;
        EXPECT_EQ(pvFingerprintFeatureMatchResult(format, fa.data(), fc.data(), 3), ALGO_ERR_MATCH)
            << "format " << format;
        // 34 is the level-3 threshold from verify::level_threshold, and acceptance needs a percent
        // above it.
        EXPECT_GT(pvFingerprintFeatureMatchScore(format, fa.data(), fb.data(), 3), 34) << "format " << format;
    }
    // The fixed-format forms are the same roads.
    const Record ia = convert(FP_FORMAT_IDCARD, a), ib = convert(FP_FORMAT_IDCARD, b);
    EXPECT_EQ(pvVerifyFingerPrint_ID(ia.data(), ib.data(), 3), 0);
    const Record na = convert(FP_FORMAT_ISOONCARD, a), nc = convert(FP_FORMAT_ISOONCARD, c);
    EXPECT_EQ(pvVerifyFingerPrint_ISO_OnCard(na.data(), nc.data(), 3), ALGO_ERR_MATCH);
}
