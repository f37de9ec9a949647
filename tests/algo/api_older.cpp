// The older families: version texts and stubs, the quality of a 256 x 360
// image, the half-turn of an ID card, and matching through the ID matcher
// (every score is the matcher's own, times 0.01).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/older_deps.h"
#include "fpalgo.h"
#include "fpalgo_engine.h"
#include "testkit.h"
#include "testkit_extract.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(OlderFamily, DigitsVersionsAndStubs) {
    struct Case {
        int n;
        const char* text;
        int result;
    };
    for (const Case c : {Case{7, "07", 0}, Case{0, "00", 0}, Case{42, "42", 0}, Case{99, "99", 0},
                         Case{100, "00", 1}, Case{12345, "00", 1}, Case{-1, "00", 1}}) {
        // The third byte is a sentinel: its 'z' must survive, which shows int_ascii writes exactly
        // two bytes and adds no terminating zero.
        char out[3] = {'x', 'x', 'z'};
        // Values 0..99 return 0 with two zero-padded digits (7 gives "07"). Values outside that
        // range (100, 12345, -1) return 1 but still leave "00" in the buffer.
        EXPECT_EQ(int_ascii(c.n, out), c.result) << c.n;
        EXPECT_EQ(std::string(out, 2), c.text) << c.n;
        EXPECT_EQ(out[2], 'z');
    }
    EXPECT_EQ(int_ascii(5, nullptr), 1);

    // Both getters share one signature and must write the same four digits. They differ only in
    // the code returned for a null buffer: -2 for KV_FP_GetVersion and -9 for FP_GetVersion.
    for (auto get : {FP_GetVersion, KV_FP_GetVersion}) {
        char buf[5] = {'x', 'x', 'x', 'x', 'z'};
        EXPECT_EQ(get(buf), 1);
        EXPECT_EQ(std::string(buf, 4), "1401");
        EXPECT_EQ(buf[4], 'z');  // no terminating zero
    }
    EXPECT_EQ(KV_FP_GetVersion(nullptr), -2);
    EXPECT_EQ(FP_GetVersion(nullptr), -9);

    // No state: any order, any number of times.
    EXPECT_EQ(FP_End(), 1);
    // A second FP_Begin in a row still returns 1, so no started flag is checked.
    EXPECT_EQ(FP_Begin(), 1);
    EXPECT_EQ(FP_Begin(), 1);
    EXPECT_EQ(KV_FP_End(), 1);
    EXPECT_EQ(KV_FP_Begin(), 1);
    // The two families disagree here: FP_ImageMatch returns 0 while KV_FP_ImageMatch returns 1.
    EXPECT_EQ(FP_ImageMatch(), 0);
    EXPECT_EQ(KV_FP_ImageMatch(), 1);
}

// FP_GetQualityScore takes no size, so its result must equal KVGetQualityScore given 256 x 360
// explicitly. The 0xEE start values are above 100, so the bound check on qa also proves it was
// written.
TEST(OlderFamily, QualityOfA256x360Image) {
    const Bytes ridges = testkit::ridge_image(256, 360, 30.0, 9.0);
    Bytes a = ridges, b = ridges;
    uint8_t qa = 0xEE, qb = 0xEE;
    EXPECT_EQ(FP_GetQualityScore(a.data(), &qa), 1);
    ASSERT_EQ(KVGetQualityScore(b.data(), 256, 360, &qb), 1);
    EXPECT_EQ(qa, qb);
    // Both functions change the pixels in place, so equal buffers afterwards show they apply the
    // same processing before scoring.
    EXPECT_EQ(a, b);  // worked on in place the same way
    EXPECT_LE(qa, 100);
    // A null image or a null score pointer returns -2.
    EXPECT_EQ(FP_GetQualityScore(nullptr, &qa), -2);
    EXPECT_EQ(FP_GetQualityScore(a.data(), nullptr), -2);
}

// Returns an empty vector when the print is missing or extraction does not return 1. Callers test
// empty() before using the 512-byte card.
Bytes real_card(const char* file) {
    auto img = testkit::load_print("fvc2002_db3_b", file);
    Bytes card(512, 0);
    if (img.empty() || FP_FeatureExtract(0, 0, img.pixels.data(), img.width, img.height, card.data()) != 1)
        return Bytes();
    return card;
}

TEST(RotateCard, TwiceGivesTheCardBack) {
    TESTKIT_REQUIRE_DATASET("fvc2002_db3_b");
    const Bytes card = real_card("101_1.tif");
    ASSERT_FALSE(card.empty());
    // Byte 19 is read as the minutia count. Minutiae follow from byte 31 as 4-byte records, and
    // byte 511 holds a CRC8 over bytes 0..510.
    const int n = card[19];
    ASSERT_GE(n, 7);

    Bytes once = card;
    ASSERT_EQ(RotateTZ(once.data()), 0);
    // Only bytes 0..21 are unchanged after one turn. Bytes 22..30 may change but must all be
    // restored by the second turn.
    EXPECT_EQ(Bytes(once.begin(), once.begin() + 22), Bytes(card.begin(), card.begin() + 22));
    // The half-turn rewrites minutiae, so the checksum in byte 511 must be recomputed over the new
    // first 511 bytes.
    EXPECT_EQ(once[511], CRC8_BlockChecksum(once.data(), 511));
    for (int i = 0; i < n; ++i) {
        const uint8_t* a = card.data() + 31 + 4 * i;
        const uint8_t* b = once.data() + 31 + 4 * i;
        // The first coordinate is mirrored within 0..255, for example 10 becomes 245.
        EXPECT_EQ(b[0], 255 - a[0]) << i;
        // The second coordinate has 9 bits: byte 1 plus bit 0 of byte 3. It is mirrored within
        // 0..359, for example 300 becomes 59.
        EXPECT_EQ((b[3] & 1) << 8 | b[1], 359 - ((a[3] & 1) << 8 | a[1])) << i;
        // The angle has 9 bits: byte 2 plus bit 1 of byte 3. The % 360 maps a stored 0 to 0
        // instead of 360. A half-turn adds 180, so 270 becomes 90.
        const int ta = (360 - ((a[3] >> 1 & 1) << 8 | a[2])) % 360;
        const int tb = (360 - ((b[3] >> 1 & 1) << 8 | b[2])) % 360;
        EXPECT_EQ((ta + 180) % 360, tb) << i;
    }

    // Twice: every minutia's position and angle come back; the card is then
    // in the dialect the half-turn writes, and from there twice is exact.
    Bytes twice = once;
    ASSERT_EQ(RotateTZ(twice.data()), 0);
    EXPECT_EQ(Bytes(twice.begin(), twice.begin() + 31), Bytes(card.begin(), card.begin() + 31));
    for (int i = 0; i < n; ++i) {
        const uint8_t* a = card.data() + 31 + 4 * i;
        const uint8_t* b = twice.data() + 31 + 4 * i;
        EXPECT_EQ(Bytes(b, b + 3), Bytes(a, a + 3)) << i;
        // Only the two low bits of byte 3 must return. Its higher bits may differ after the round
        // trip.
        EXPECT_EQ(b[3] & 3, a[3] & 3) << i;
    }
    // Bytes after the last minutia compare equal up to, but not including, the checksum. The
    // checksum can differ because the high bits of byte 3 may.
    EXPECT_EQ(Bytes(twice.begin() + 31 + 4 * n, twice.end() - 1),
              Bytes(card.begin() + 31 + 4 * n, card.end() - 1));
    // Starting from a once-turned card, two turns reproduce every byte, checksum included.
    Bytes back = once;
    ASSERT_EQ(RotateTZ(back.data()), 0);
    ASSERT_EQ(RotateTZ(back.data()), 0);
    EXPECT_EQ(back, once);
}

TEST(RotateCard, ACardThatDoesNotDecodeIsLeftAlone) {
    Bytes card(512, 0);
    // With a null source this writes a 512-byte card. Flipping bits of byte 511 then breaks its
    // checksum, so RotateTZ must return -1 without touching any byte.
    ASSERT_EQ(TransTemplet04TX2(nullptr, card.data(), 18, 99, 1), 0);
    card[511] ^= 0x5A;
    const Bytes before = card;
    EXPECT_EQ(RotateTZ(card.data()), -1);
    EXPECT_EQ(card, before);
    EXPECT_EQ(RotateTZ(nullptr), -1);
}

// The matcher's form of a plain native template, written here from the
// packing tables: every field moved to the size-keeping packing, the plain
// frame 256 x 360 in bytes 52..55.
Bytes matcher_form(const Bytes& plain) {
    // The count is in byte 1 and records start at byte 56. The source word holds x in bits 24..31,
    // y in 16..23, type in bit 15, q in 12..14, extra in bit 9 and angle in 0..8; bits 10..11 are
    // dropped. The repacked word holds x from bit 23, y from 14, type at 13, q from 10, extra at 9
    // and angle from 0.
    Bytes t = plain;
    for (int i = 0; i < t[1]; ++i) {
        uint8_t* p = t.data() + 56 + 4 * i;
        const uint32_t w = static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
        const uint32_t x = w >> 24, y = w >> 16 & 0xFF, type = w >> 15 & 1, q = w >> 12 & 7,
                       extra = w >> 9 & 1, angle = w & 0x1FF;
        const uint32_t v = x << 23 | y << 14 | type << 13 | q << 10 | extra << 9 | angle;
        for (int b = 0; b < 4; ++b) p[b] = static_cast<uint8_t>(v >> (24 - 8 * b));
    }
    // The frame is written big-endian: 256 as 01 00, 360 as 01 68.
    t[52] = 256 >> 8;
    t[53] = 256 & 0xFF;
    t[54] = 360 >> 8;
    t[55] = 360 & 0xFF;
    // Byte 3 is zeroed first so the old checksum is left out of the sum. The new value is the low
    // 8 bits of the sum of all bytes: a sum of 0x1234 stores 0x34.
    t[3] = 0;
    unsigned sum = 0;
    for (uint8_t v : t) sum += v;
    t[3] = static_cast<uint8_t>(sum);
    return t;
}

float direct_score(const Bytes& a, const Bytes& b) {
    Bytes scratch(102400, 0);
    // The float cast of the matcher's value times 0.01 must match the API result exactly, because
    // the tests compare with EXPECT_EQ.
    return static_cast<float>(KVMatchScore_ID(a.data(), b.data(), scratch.data(), 3) * 0.01);
}

TEST(OlderMatch, CardScoresAreTheIdMatchersTimesAHundredth) {
    TESTKIT_REQUIRE_DATASET("fvc2002_db3_b");
    const Bytes a = real_card("101_1.tif"), b = real_card("101_2.tif");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    Bytes na(1024, 0), nb(1024, 0);
    // Each card is converted to a 1024-byte native template and then to the matcher form. Scoring
    // those directly must equal what KV_FP_FeatureMatch reports.
    ASSERT_EQ(TransTempletXT04(a.data(), na.data()), 0);
    ASSERT_EQ(TransTempletXT04(b.data(), nb.data()), 0);
    const Bytes ma = matcher_form(na), mb = matcher_form(nb);

    const Bytes ca = a, cb = b;
    float score = -1;
    ASSERT_EQ(KV_FP_FeatureMatch(a.data(), a.data(), &score), 1);
    EXPECT_EQ(score, direct_score(ma, ma));
    ASSERT_EQ(KV_FP_FeatureMatch(a.data(), b.data(), &score), 1);
    EXPECT_EQ(score, direct_score(ma, mb));
    EXPECT_GE(score, 0.0f);
    EXPECT_LE(score, 1.0f);
    // Matching must not modify either input card.
    EXPECT_EQ(a, ca);
    EXPECT_EQ(b, cb);

    // A template that cannot be converted: -9 with the score cleared.
    Bytes empty(512, 0);
    ASSERT_EQ(TransTemplet04TX2(nullptr, empty.data(), 18, 99, 1), 0);
    score = 0.5f;
    // A template that fails conversion (an empty card, or 512 bytes of 0x43) returns -9 and zeroes
    // the score.
    EXPECT_EQ(KV_FP_FeatureMatch(a.data(), empty.data(), &score), -9);
    EXPECT_EQ(score, 0.0f);
    score = 0.5f;
    EXPECT_EQ(KV_FP_FeatureMatch(Bytes(512, 0x43).data(), a.data(), &score), -9);
    EXPECT_EQ(score, 0.0f);
    score = 0.5f;
    // A null template also returns -9 but leaves the score at 0.5.
    EXPECT_EQ(KV_FP_FeatureMatch(nullptr, a.data(), &score), -9);
    EXPECT_EQ(score, 0.5f);
    EXPECT_EQ(KV_FP_FeatureMatch(a.data(), a.data(), nullptr), -9);
}

Bytes real_iso(const char* file) {
    auto img = testkit::load_print("fvc2002_db1_b", file);
    Bytes iso(1024, 0);
    // pvGetTz_ISO signals success with 0, unlike the card extractor's 1.
    if (img.empty() || pvGetTz_ISO(img.pixels.data(), img.width, img.height, iso.data(), 1) != 0) return Bytes();
    return iso;
}

TEST(OlderMatch, IsoScoresAreTheIdMatchersTimesAHundredth) {
    TESTKIT_REQUIRE_DATASET("fvc2002_db1_b");
    const Bytes a = real_iso("101_1.tif"), b = real_iso("101_2.tif");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    const Bytes ca = a, cb = b;
    Bytes scratch(102400, 0);

    Bytes na(1024, 0), nb(1024, 0);
    ASSERT_EQ(TransTempletISOT04(a.data(), na.data()), 0);
    ASSERT_EQ(TransTempletISOT04(b.data(), nb.data()), 0);
    float score = -1;
    ASSERT_EQ(KV_FP_FeatureMatch_ISO(a.data(), b.data(), &score, scratch.data()), 1);
    EXPECT_EQ(score, direct_score(matcher_form(na), matcher_form(nb)));
    ASSERT_EQ(KV_FP_FeatureMatch_ISO(a.data(), a.data(), &score, scratch.data()), 1);
    EXPECT_EQ(score, direct_score(matcher_form(na), matcher_form(na)));

    // The size-aware form: both records brought to one frame, converted with
    // their offsets, the caller's records untouched.
    Bytes fa = a, fb = b;
    // The offsets are zeroed before AdjustImageSize fills them, and it works on the copies fa and
    // fb.
    FrameOffsets off;
    std::memset(&off, 0, sizeof off);
    AdjustImageSize(fa.data(), fb.data(), &off);
    Bytes sa(1024, 0), sb(1024, 0);
    ASSERT_EQ(TransTempletISOT04_AdjustSize(fa.data(), sa.data(), off.probeX, off.probeY), 0);
    ASSERT_EQ(TransTempletISOT04_AdjustSize(fb.data(), sb.data(), off.candidateX, off.candidateY), 0);
    ASSERT_EQ(KV_FP_FeatureMatch_ISO_AdjustSize(a.data(), b.data(), &score, scratch.data()), 1);
    // The size-aware path is scored on its converted templates as they stand, without
    // matcher_form.
    EXPECT_EQ(score, direct_score(sa, sb));
    EXPECT_EQ(a, ca);
    EXPECT_EQ(b, cb);

    Bytes bad = a;
    // Changing byte 0 makes the record fail conversion: -9 with the score cleared. A null scratch
    // buffer also gives -9, but leaves the score at 0.5.
    bad[0] = 'X';
    for (auto match : {KV_FP_FeatureMatch_ISO, KV_FP_FeatureMatch_ISO_AdjustSize}) {
        score = 0.5f;
        EXPECT_EQ(match(a.data(), bad.data(), &score, scratch.data()), -9);
        EXPECT_EQ(score, 0.0f);
        score = 0.5f;
        EXPECT_EQ(match(a.data(), b.data(), &score, nullptr), -9);
        EXPECT_EQ(score, 0.5f);
    }
}

}  // namespace
