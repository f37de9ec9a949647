// ID matcher entry points: version, thresholds, argument order, merge,
// common frame, the plain-packing bridge, and re-entrancy.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "fpalgo.h"
#include "fpalgo_engine.h"
#include "match/id_repack.h"
#include "testkit_iso.h"
#include "testkit_t04.h"

namespace {

using testkit::T04Spec;

// Builds a Template04 from 25 seeded random minutiae at the given quality. partial() draws from
// the same seed with the same count 25, so its minutiae are a shifted prefix of these; that is
// what makes the two a genuine pair.
std::vector<uint8_t> t04(uint32_t seed, int n = 25, int quality = 60) {
    T04Spec spec;
    spec.minutiae = testkit::t04_random_minutiae(n, seed);
    spec.quality = quality;
    return testkit::t04_template(spec);
}

// A partial copy of `base`: the first keep minutiae, shifted by (dx, dy).
std::vector<uint8_t> partial(uint32_t seed, int keep, int dx, int dy, int quality = 60) {
    T04Spec spec;
    spec.minutiae = testkit::t04_random_minutiae(25, seed);
    // keep must not exceed 25, so the result holds the first keep minutiae of the base set.
    spec.minutiae.resize(keep);
    // The comma operator applies the same (dx, dy) to every kept minutia, so the partial copy is a
    // rigid shift of the base.
    for (auto& m : spec.minutiae) m.x += dx, m.y += dy;
    spec.quality = quality;
    return testkit::t04_template(spec);
}

TEST(IdApi, VersionText) {
    char buf[100];
    // Filling with 0x55 makes untouched bytes visible. strlen then needs a terminator that the
    // call wrote, and bytes 52..99 must read zero, so the call clears the whole 100-byte area past
    // the text.
    std::memset(buf, 0x55, sizeof buf);
    KVVersion_ID(buf);
    const std::size_t len = std::strlen(buf);
    EXPECT_GT(len, 0u);
    EXPECT_LE(len, 52u);
    for (int i = 52; i < 100; ++i) EXPECT_EQ(buf[i], 0) << i;
    char iso[100] = {};
    pvGetFpVersion_ISO(iso);
    // The ISO entry point reports the same version text as the ID one.
    EXPECT_STREQ(iso, buf);
}

TEST(IdApi, LevelsAndArgumentOrder) {
    std::vector<uint8_t> scratch(102400, 0);
    std::vector<uint8_t> a = t04(5);
    // Accept thresholds per level. Level -1 is checked below against 34, the same as levels 0, 3
    // and 6. For example, a score of 30 passes levels 1 (14) and 2 (23) and fails the rest.
    const int thresholds[] = {34, 14, 23, 34, 48, 61, 34};  // levels 0..6
    for (int keep : {25, 16, 12, 9, 7}) {
        std::vector<uint8_t> b = partial(5, keep, 3, -2);
        BufferRef ra{a.data(), 1024}, rb{b.data(), 1024}, rs{scratch.data(), 102400};
        // Both argument orders are scored against one scratch, because the score may differ with
        // direction.
        const int ab = Match_ID(&ra, &rb, &rs), ba = Match_ID(&rb, &ra, &rs);
        // KVMatchScore_ID takes its two templates in the order opposite to Match_ID: (a, b) here
        // equals Match_ID(b, a). The level argument (3 here, 0 below) does not change the score.
        EXPECT_EQ(KVMatchScore_ID(a.data(), b.data(), scratch.data(), 3), ba);
        EXPECT_EQ(KVMatchScore_ID(b.data(), a.data(), scratch.data(), 0), ab);
        // KVMatch_ID keeps Match_ID's order: it compares Match_ID(a, b) with the level's threshold
        // and returns 1 or 0.
        for (int level = 0; level <= 6; ++level)
            EXPECT_EQ(KVMatch_ID(a.data(), b.data(), scratch.data(), level), ab >= thresholds[level] ? 1 : 0)
                << "keep " << keep << " level " << level << " score " << ab;
        EXPECT_EQ(KVMatch_ID(a.data(), b.data(), scratch.data(), -1), ab >= 34 ? 1 : 0);
    }
    // A null template or null scratch gives 0 rather than a score.
    EXPECT_EQ(KVMatchScore_ID(nullptr, a.data(), scratch.data(), 0), 0);
    EXPECT_EQ(KVMatch_ID(a.data(), a.data(), nullptr, 3), 0);
    EXPECT_EQ(KVDetailMatch_ID(), 0);
}

TEST(IdApi, FingerMerge) {
    std::vector<uint8_t> scratch(102400, 0);
    // Concatenates the 1024-byte templates back to back, the layout KVFingerMerge_ID reads for its
    // count argument.
    auto pack = [](const std::vector<std::vector<uint8_t>>& ts) {
        std::vector<uint8_t> all;
        for (const auto& t : ts) all.insert(all.end(), t.begin(), t.end());
        return all;
    };
    std::vector<uint8_t> out(1024, 0xCC);
    const std::vector<uint8_t> same = pack({t04(3, 25, 40), t04(3, 25, 60), t04(3, 25, 60)});
    EXPECT_EQ(KVFingerMerge_ID(same.data(), 3, out.data(), scratch.data()), 1);
    // The qualities are 40, 60 and 60. The merge copies the first template of the highest quality,
    // the one at offset 1024, and returns 1.
    EXPECT_EQ(0, std::memcmp(out.data(), same.data() + 1024, 1024));  // the first of the best quality
    // Count outside 2..10: out untouched.
    std::vector<uint8_t> untouched(1024, 0xCC);
    EXPECT_EQ(KVFingerMerge_ID(same.data(), 1, untouched.data(), scratch.data()), 0);
    EXPECT_EQ(KVFingerMerge_ID(same.data(), 11, untouched.data(), scratch.data()), 0);
    EXPECT_EQ(untouched, std::vector<uint8_t>(1024, 0xCC));
    // The chosen template has 5 minutiae: copied, then 0.
    const std::vector<uint8_t> few = pack({t04(3, 25, 40), t04(3, 5, 70)});
    EXPECT_EQ(KVFingerMerge_ID(few.data(), 2, out.data(), scratch.data()), 0);
    EXPECT_EQ(0, std::memcmp(out.data(), few.data() + 1024, 1024));
    // Quality below 20 everywhere, or a template of another finger: 0.
    const std::vector<uint8_t> low = pack({t04(3, 25, 19), t04(3, 25, 10)});
    EXPECT_EQ(KVFingerMerge_ID(low.data(), 2, out.data(), scratch.data()), 0);
    // The seed-9 template's minutiae differ from the two seed-3 ones, so the set is refused even
    // though every quality is at least 20.
    const std::vector<uint8_t> mixed = pack({t04(3, 25, 60), t04(3, 25, 50), t04(9, 25, 50)});
    EXPECT_EQ(KVFingerMerge_ID(mixed.data(), 3, out.data(), scratch.data()), 0);
}

// An ISO 2005 record with a frame of width by height and n synthetic minutiae placed inside it.
std::vector<uint8_t> iso(int width, int height, uint32_t seed = 1, int n = 20) {
    testkit::Iso2005Spec spec;
    spec.width = width;
    spec.height = height;
    spec.minutiae = testkit::synthetic_minutiae(n, seed, width, height);
    return testkit::iso2005_record(spec);
}

// Reads a big-endian 16-bit field. In these records bytes 14 and 16 hold the frame width and
// height.
int be16(const std::vector<uint8_t>& r, int at) { return r[at] << 8 | r[at + 1]; }

TEST(IdApi, CommonFrame) {
    std::vector<uint8_t> a = iso(250, 360), b = iso(256, 300);
    FrameOffsets off{};
    // The frames are 250x360 and 256x300. Both are rewritten to 256x360, and each record's offset
    // is half its growth: probeX = (256 - 250) / 2 = 3 and candidateY = (360 - 300) / 2 = 30.
    EXPECT_EQ(AdjustImageSize(a.data(), b.data(), &off), 1);
    EXPECT_EQ(off.probeX, 3);
    EXPECT_EQ(off.probeY, 0);
    EXPECT_EQ(off.candidateX, 0);
    EXPECT_EQ(off.candidateY, 30);
    for (const auto* r : {&a, &b}) {
        EXPECT_EQ(be16(*r, 14), 256);
        EXPECT_EQ(be16(*r, 16), 360);
    }
    // Rounded up to 8.
    std::vector<uint8_t> c = iso(301, 297), d = iso(300, 290);
    AdjustImageSize(c.data(), d.data(), &off);
    EXPECT_EQ(be16(c, 14), 304);
    EXPECT_EQ(be16(c, 16), 304);
    EXPECT_EQ(off.probeX, 1);
    EXPECT_EQ(off.candidateY, 7);
    EXPECT_EQ(AdjustImageSize(nullptr, d.data(), &off), 0);
}

TEST(IdApi, GetNewDecodeTz) {
    // Sentinel fills show whether the call writes probe04 or the scratch at all.
    std::vector<uint8_t> scratch(102400, 0x5A), probe04(1024, 0x77);
    std::vector<uint8_t> p = iso(256, 360), c = iso(256, 360, 2);
    // Nonzero start values show that the call overwrites the offsets.
    FrameOffsets off{9, 9, 9, 9};
    // Both frames are already 256x360. The offsets come back zero, and neither the 04-form output
    // nor the scratch is touched.
    EXPECT_EQ(KVGetNewDecodeTz(p.data(), c.data(), &off, probe04.data(), scratch.data(), 1), 1);
    EXPECT_EQ(off.probeX, 0);
    EXPECT_EQ(probe04, std::vector<uint8_t>(1024, 0x77));
    EXPECT_EQ(scratch, std::vector<uint8_t>(102400, 0x5A));
    // The probe must grow: it is re-encoded at its offsets and preloaded.
    std::vector<uint8_t> small = iso(200, 300), big = iso(256, 360, 2);
    // From 200x300 to 256x360 the probe grows by (56, 60), so its offsets are half that: 28 and
    // 30.
    EXPECT_EQ(KVGetNewDecodeTz(small.data(), big.data(), &off, probe04.data(), scratch.data(), 1), 1);
    EXPECT_EQ(off.probeX, 28);
    EXPECT_EQ(off.probeY, 30);
    std::vector<uint8_t> expected(1024, 0);
    ASSERT_EQ(TransTempletISOT04_AdjustSize(small.data(), expected.data(), 28, 30), 0);
    EXPECT_EQ(probe04, expected);
    // The scratch now holds the preloaded re-encoded probe. Quick-matching either equal copy
    // against it gives the same positive score.
    EXPECT_EQ(KVQuickMatch_ID(probe04.data(), scratch.data()), KVQuickMatch_ID(expected.data(), scratch.data()));
    EXPECT_GT(KVQuickMatch_ID(expected.data(), scratch.data()), 0);
    // A probe that cannot be converted.
    std::vector<uint8_t> broken = iso(200, 300);
    // Damaging the first byte of the record stops the conversion, and the call reports -9.
    broken[0] = 'X';
    EXPECT_EQ(KVGetNewDecodeTz(broken.data(), big.data(), &off, probe04.data(), scratch.data(), 0), -9);
}

// The plain-packed road (ID-card and plain ISO converters) reaches the
// detailed match through the 9-bit re-packing.
TEST(IdApi, PlainTemplatesScoreAfterRepacking) {
    std::vector<uint8_t> scratch(102400, 0);
    testkit::Iso2005Spec spec;
    spec.minutiae = testkit::synthetic_minutiae(25, 31, 400, 500);
    const std::vector<uint8_t> rec = testkit::iso2005_record(spec);
    std::vector<uint8_t> plain(1024, 0), adjusted(1024, 0);
    ASSERT_EQ(TransTempletISOT04(rec.data(), plain.data()), 0);
    // As converted, the plain-packed template carries a 0 x 104 frame, and it scores 0 even
    // against itself.
    EXPECT_EQ(KVMatchScore_ID(plain.data(), plain.data(), scratch.data(), 3), 0);  // frame 0 x 104 as written
    ASSERT_TRUE(idm::plain_to_adjust(plain.data(), adjusted.data()));
    // After re-packing, bytes 52..55 hold the frame 256 x 360 in big-endian order, the same place
    // the decoder reads width and height.
    EXPECT_EQ(adjusted[52] << 8 | adjusted[53], 256);
    EXPECT_EQ(adjusted[54] << 8 | adjusted[55], 360);
    // The same template against itself now reaches the maximum score of 100.
    EXPECT_EQ(KVMatchScore_ID(adjusted.data(), adjusted.data(), scratch.data(), 3), 100);
    std::vector<uint8_t> bad = plain;
    // Byte 3 is the checksum byte the decoder tests rely on. Flipping one bit there makes the
    // re-packing refuse the template.
    bad[3] ^= 1;
    EXPECT_FALSE(idm::plain_to_adjust(bad.data(), adjusted.data()));
}

TEST(IdApi, ThreadsWithTheirOwnScratchMatchSerialCalls) {
    std::vector<std::vector<uint8_t>> ts;
    for (uint32_t s = 1; s <= 6; ++s) {
        ts.push_back(t04(s));
        ts.push_back(partial(s, 18, 4, 3));
    }
    auto run = [&](std::vector<int>& out) {
        std::vector<uint8_t> scratch(102400, 0);
        out.clear();
        for (std::size_t i = 0; i < ts.size(); ++i) {
            // KVLoadFeature_ID must come first. Each KVQuickMatch_ID below compares its template
            // with the one preloaded into this scratch.
            KVLoadFeature_ID(ts[i].data(), scratch.data());
            for (std::size_t j = 0; j < ts.size(); ++j) out.push_back(KVQuickMatch_ID(ts[j].data(), scratch.data()));
            for (std::size_t j = 0; j < ts.size(); ++j)
                out.push_back(KVMatchScore_ID(ts[i].data(), ts[j].data(), scratch.data(), 3));
        }
    };
    std::vector<int> serial, t1, t2;
    run(serial);
    // Each thread builds its own scratch inside run. Two concurrent runs must then give exactly
    // the serial sequence of scores.
    std::thread a([&] { run(t1); }), b([&] { run(t2); });
    a.join();
    b.join();
    EXPECT_EQ(t1, serial);
    EXPECT_EQ(t2, serial);
    int high = 0;
    // Of the 288 scores (12 loads times 12 quick plus 12 full), the self-pairs and the
    // base/partial pairs of each seed are expected to reach 50.
    for (int s : serial) high += s >= 50;
    EXPECT_GE(high, 24);  // the genuine pairs do score
}

}  // namespace
