// Spectrum quick matcher: descriptor similarity, pairing and quick score.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fpalgo_engine.h"
#include "testkit_iso.h"

namespace {

// Each minutia's descriptor is kSize bytes, placed in the record at kStart + kSize * k; minutia 37
// (the last of 38) ends at byte 302 + 19 * 38 = 1024.
constexpr int kStart = 302, kSize = 19;

std::vector<uint8_t> vec(int k) {
    std::vector<uint8_t> v(kSize);
    // The modulo keeps every byte in 20..169, so it fits in uint8_t. For k = 0, i = 0 the byte is
    // 20.
    for (int i = 0; i < kSize; ++i) v[i] = static_cast<uint8_t>(20 + (k * 37 + i * 11 + (k * i) % 7) % 150);
    // Setting the low bit makes byte 12 nonzero, which the pairing test treats as the mark of a
    // present descriptor.
    v[12] = static_cast<uint8_t>(v[12] | 1);
    return v;
}

// An ISO 2005 record of the given minutiae, descriptor k of minutia k set
// (absent where present[k] is false).
std::vector<uint8_t> record(const std::vector<testkit::IsoMinutia>& m, const std::vector<std::vector<uint8_t>>& d) {
    testkit::Iso2005Spec spec;
    spec.minutiae = m;
    std::vector<uint8_t> r = testkit::iso2005_record(spec);
    // These are the same two header bytes that unmarked() in the pinned search test clears for an
    // ISO 2005 probe.
    r[12] = 0x12;
    r[13] = 0x34;
    // At most 38 descriptors are written; any entries of d beyond that are ignored.
    for (std::size_t k = 0; k < d.size() && k < 38; ++k) std::copy(d[k].begin(), d[k].end(), r.begin() + kStart + kSize * k);
    return r;
}

std::vector<testkit::IsoMinutia> same_type(int n, uint32_t seed) {
    auto m = testkit::synthetic_minutiae(n, seed);
    // A single shared type keeps type mismatch out of the result, since the pairing test shows
    // that differing types never pair.
    for (auto& x : m) x.type = 1;
    return m;
}

TEST(IdSpectrumVector, Similarity) {
    const std::vector<uint8_t> a = vec(1);
    std::vector<uint8_t> b = a;
    EXPECT_EQ(matchSpectrumVector(a.data(), b.data()), 100);
    for (auto& x : b) ++x;
    // Raising every byte by one still scores 99 rather than 100.
    EXPECT_EQ(matchSpectrumVector(a.data(), b.data()), 99);
    std::vector<uint8_t> z(kSize, 0), h(kSize, 100);
    EXPECT_EQ(matchSpectrumVector(z.data(), h.data()), 0);  // S = 1900
    // Even a larger total difference stays at 0, so the score does not go below zero.
    h[0] = 118;                                              // S = 1918
    EXPECT_EQ(matchSpectrumVector(z.data(), h.data()), 0);
    EXPECT_EQ(matchSpectrumVector(nullptr, h.data()), 0);
}

TEST(IdSpectrumPairing, ThresholdTypesAndAbsentVectors) {
    const auto m = same_type(1, 3);
    std::vector<uint8_t> base(kSize, 100);
    // Every byte differs by delta. At 65 the sum over 19 bytes is 1235, which pairs with score
    // exactly 35; at 66 the sum is 1254, which gives no pair.
    for (int delta : {65, 66}) {
        std::vector<uint8_t> other(kSize, static_cast<uint8_t>(100 + delta));
        const std::vector<uint8_t> p = record(m, {base}), c = record(m, {other});
        BasePair pairs[38];
        EXPECT_EQ(FeatureMatchSpectrum(p.data(), c.data(), pairs, 35), delta == 65 ? 1 : 0) << delta;
        if (delta == 65) {
            EXPECT_EQ(pairs[0].score, 35);
        }
    }
    // Absent descriptors (byte 12 zero) and other types never pair.
    std::vector<uint8_t> absent = base;
    absent[12] = 0;
    BasePair pairs[38];
    const std::vector<uint8_t> p = record(m, {base});
    EXPECT_EQ(FeatureMatchSpectrum(p.data(), record(m, {absent}).data(), pairs, 0), 0);
    auto bif = m;
    bif[0].type = 2;
    EXPECT_EQ(FeatureMatchSpectrum(p.data(), record(bif, {base}).data(), pairs, 0), 0);
    // A count above 38 scores nothing.
    std::vector<uint8_t> big = p;
    // Byte 27 of the probe record is set past the 38 limit.
    big[27] = 39;
    EXPECT_EQ(FeatureMatchSpectrum(big.data(), p.data(), pairs, 0), 0);
}

TEST(IdSpectrumScore, NeedsMinThreePairsAndScalesWithPairs) {
    const FrameOffsets none{0, 0, 0, 0};
    struct Case {
        int n, described;
        bool scores;
    } cases[] = {{2, 1, false}, {2, 2, true}, {10, 2, false}, {10, 3, true}};
    for (const Case& c : cases) {
        const auto m = same_type(c.n, 10 + c.n);
        std::vector<std::vector<uint8_t>> all, some;
        for (int k = 0; k < c.n; ++k) {
            all.push_back(vec(k));
            std::vector<uint8_t> v = vec(k);
            // Only the candidate's descriptor is cleared, so minutia k stays described in the
            // probe.
            if (k >= c.described) v[12] = 0;
            some.push_back(v);
        }
        const std::vector<uint8_t> probe = record(m, all), cand = record(m, some);
        const int q = QuickMatch_Spectrum_New_AdjustSize(cand.data(), probe.data(), &none);
        EXPECT_EQ(q > 0, c.scores) << c.n << " minutiae, " << c.described << " described: " << q;
    }
    for (int n : {8, 16, 30}) {
        const auto m = same_type(n, 50 + n);
        std::vector<std::vector<uint8_t>> d;
        for (int k = 0; k < n; ++k) d.push_back(vec(k));
        const std::vector<uint8_t> r = record(m, d);
        // A self-match scales with the minutia count and caps at 100. For n = 8 the score is 50;
        // for 16 it is 100; for 30 it is 187, capped to 100.
        EXPECT_EQ(QuickMatch_Spectrum_New_AdjustSize(r.data(), r.data(), &none), std::min(100, 100 * n / 16)) << n;
        EXPECT_EQ(QuickMatch_Spectrum_New(r.data(), r.data()), std::min(100, 100 * n / 16)) << n;
    }
    EXPECT_EQ(QuickMatch_Spectrum_New_AdjustSize(nullptr, nullptr, &none), 0);
}

TEST(IdSpectrumScore, OffsetsMoveBothRecordsAlike) {
    const auto m = same_type(20, 5);
    std::vector<std::vector<uint8_t>> d;
    for (int k = 0; k < 20; ++k) d.push_back(vec(k));
    const std::vector<uint8_t> r = record(m, d);
    // The equal offsets move both records by the same amount, while apart moves only the first
    // coordinate.
    const FrameOffsets equal{10, 6, 10, 6}, apart{40, 0, 0, 0};
    EXPECT_EQ(QuickMatch_Spectrum_New_AdjustSize(r.data(), r.data(), &equal), 100);
    // A uniform shift of one record is absorbed by the vote.
    EXPECT_EQ(QuickMatch_Spectrum_New_AdjustSize(r.data(), r.data(), &apart), 100);
    // Through Template04 (threshold 70): identical records still agree.
    EXPECT_GT(QuickMatch_Spectrum(r.data(), r.data()), 50);
    std::vector<uint8_t> notIso = r;
    notIso[0] = 'X';
    // Changing the first byte makes the record fail as ISO, and the call returns -9 rather than a
    // score.
    EXPECT_EQ(QuickMatch_Spectrum(notIso.data(), r.data()), -9);
}

TEST(IdSpectrumScore, ByteSum) {
    const uint8_t zero[4] = {0, 0, 0, 0}, one[4] = {0, 0, 1, 0};
    EXPECT_EQ(pv_sum(zero, 4), 0);
    EXPECT_EQ(pv_sum(one, 4), 1);
    // A zero length or a null pointer both give a sum of 0.
    EXPECT_EQ(pv_sum(one, 0), 0);
    EXPECT_EQ(pv_sum(nullptr, 4), 0);
}

}  // namespace
