// Spectrum quick matcher with a prepared probe. The prepared form
// (idm::prepare + idm::quick_score), the exported functions and a plain
// transcription of the matcher's steps must give the same scores and pairs,
// on real prints and on records built to reach the edges; every form of the
// descriptor comparison (plain, SSE2, AVX2) must find the same first best
// candidate as matchSpectrumVector does.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "fpalgo.h"
#include "fpalgo_engine.h"
#include "match/id_descriptor_probe.h"
#include "print_records.h"
#include "testkit.h"
#include "testkit_iso.h"

namespace {

using printrec::Record;
using Descriptor = std::array<uint8_t, 19>;
namespace sd = idm::spectrum_detail;

constexpr int kStart = 302, kSize = 19;
const uint8_t* vec(const Record& r, int k) { return r.data() + kStart + kSize * k; }
bool has_vec(const Record& r, int k) { return vec(r, k)[12] != 0; }
int type_of(const Record& r, int k) { return r[28 + 6 * k] >> 6; }

// ---------------------------------------------------------------- reference

// The pairing step written out plainly: for each present probe descriptor,
// the first candidate descriptor of the same type with the highest
// matchSpectrumVector, kept when it reaches threshold; then the pair filter.
int reference_pairs(const Record& probe, const Record& cand, BasePair* out, int threshold) {
    const int np = probe[27], nc = cand[27];
    if (np > 38 || nc > 38) return 0;
    int16_t n = 0;
    for (int k = 0; k < np; ++k) {
        if (!has_vec(probe, k)) continue;
        int best = -1, bestI = 0;
        for (int i = 0; i < nc; ++i) {
            if (!has_vec(cand, i) || type_of(cand, i) != type_of(probe, k)) continue;
            const int s = matchSpectrumVector(vec(cand, i), vec(probe, k));
            if (s > best) best = s, bestI = i;
        }
        if (best >= threshold && best >= 0)
            out[n++] = BasePair{static_cast<uint8_t>(k), static_cast<uint8_t>(bestI), static_cast<int16_t>(best), 0};
    }
    return Q_FilterBasePair(out, &n);
}

int reference_score(const Record& cand, const Record& probe, const FrameOffsets& off) {
    TzdStruct_ID c, p;
    DecodeISO_T_PV_AdjustSize(cand.data(), &c, off.candidateX, off.candidateY);
    DecodeISO_T_PV_AdjustSize(probe.data(), &p, off.probeX, off.probeY);
    BasePair pairs[38];
    const int n = reference_pairs(probe, cand, pairs, 35);
    if (n < std::min<int>(p.count, 3)) return 0;
    TrsPara t{};
    if (Q_CalRotatePara_ID(&p, &c, pairs, static_cast<int16_t>(n), &t) == 0) return 0;
    return std::min(100, Q_CalTrsSimDegree_ID(&p, &c, pairs, static_cast<int16_t>(n), &t));
}

// best[k] as the comparison step defines it, from matchSpectrumVector.
std::vector<uint16_t> reference_best(const Record& probe, const Record& cand) {
    std::vector<uint16_t> best(38, sd::kNoCandidate);
    for (int k = 0; k < std::min<int>(probe[27], 38); ++k) {
        if (!has_vec(probe, k)) continue;
        int top = -1, topI = 0;
        for (int i = 0; i < std::min<int>(cand[27], 38); ++i) {
            if (!has_vec(cand, i) || type_of(cand, i) != type_of(probe, k)) continue;
            const int s = matchSpectrumVector(vec(cand, i), vec(probe, k));
            if (s > top) top = s, topI = i;
        }
        if (top >= 0) best[k] = static_cast<uint16_t>((100 - top) << 6 | topI);
    }
    return best;
}

std::string pairs_text(const BasePair* p, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "{" + std::to_string(p[i].probe) + "," + std::to_string(p[i].candidate) + "," +
             std::to_string(p[i].score) + "}";
    return s;
}

// Every form agrees on one ordered pair of records under one set of offsets.
void expect_same(const Record& probe, const Record& cand, const FrameOffsets& off, const std::string& what) {
    SCOPED_TRACE(what);
    idm::SpectrumProbe prepared;
    ASSERT_TRUE(idm::prepare(prepared, probe.data()));
    const int want = reference_score(cand, probe, off);
    EXPECT_EQ(idm::quick_score(prepared, cand.data(), off), want);
    EXPECT_EQ(QuickMatch_Spectrum_New_AdjustSize(cand.data(), probe.data(), &off), want);
    for (int threshold : {35, 70, 0, -1, 101}) {
        BasePair got[38], ref[38];
        const int n = FeatureMatchSpectrum(probe.data(), cand.data(), got, threshold);
        const int m = reference_pairs(probe, cand, ref, threshold);
        EXPECT_EQ(pairs_text(got, n), pairs_text(ref, m)) << "threshold " << threshold;
    }
}

// Every available form of the comparison step against reference_best.
void expect_kernels_agree(const Record& probe, const Record& cand, const std::string& what) {
    SCOPED_TRACE(what);
    idm::SpectrumDescriptors p;
    sd::CandidateDescriptors c;
    const bool packed = sd::pack_probe(p, probe.data()) & sd::pack_candidate(c, cand.data());
    if (!packed) return;  // a record claiming more than 38 minutiae is never compared
    const std::vector<uint16_t> want = reference_best(probe, cand);
    for (sd::Kernel k : {sd::Kernel::Plain, sd::Kernel::Sse2, sd::Kernel::Avx2}) {
        if (!sd::kernel_available(k)) continue;
        uint16_t best[38];
        sd::best_candidates(p, c, best, k);
        EXPECT_EQ(std::vector<uint16_t>(best, best + 38), want) << "kernel " << static_cast<int>(k);
    }
    uint16_t best[38];
    sd::best_candidates(p, c, best);
    EXPECT_EQ(std::vector<uint16_t>(best, best + 38), want) << "fastest kernel";
}

// ---------------------------------------------------------------- records

// An ISO 2005 record of the given minutiae with descriptor k for minutia k.
Record record(const std::vector<testkit::IsoMinutia>& m, const std::vector<Descriptor>& d, int res = 197) {
    testkit::Iso2005Spec spec;
    spec.minutiae = m;
    spec.resX = spec.resY = res;
    Record r = testkit::iso2005_record(spec);
    r[12] = 0x12;
    r[13] = 0x34;
    for (std::size_t k = 0; k < d.size() && k < 38; ++k)
        std::copy(d[k].begin(), d[k].end(), r.begin() + kStart + kSize * k);
    return r;
}

// Seeds spread over 32 bits (the test kit's generator starts poorly from
// small ones).
uint32_t mix(uint32_t a, uint32_t b) { return (a * 0x9E3779B1u) ^ (b * 0x85EBCA77u) ^ 0x5bd1e995u; }

Descriptor descriptor(uint32_t seed) {
    const std::vector<uint8_t> b = testkit::random_bytes(kSize, seed);
    Descriptor d;
    std::copy(b.begin(), b.end(), d.begin());
    d[12] |= 1;
    return d;
}

// A print-like pair: the candidate holds the probe's minutiae moved by
// (dx, dy) pixels with their descriptors perturbed by up to +-noise, every
// absentEvery-th descriptor of either record absent, types cycling through
// the given ones.
struct Synthetic {
    int n;
    std::vector<int> types;
    int absentEvery;
    int noise;
    int dx, dy;
    int res;
    uint32_t seed;
};

std::pair<Record, Record> synthetic(const Synthetic& s) {
    std::vector<testkit::IsoMinutia> m = testkit::synthetic_minutiae(s.n, mix(s.seed, 1));
    for (int i = 0; i < s.n; ++i) m[i].type = s.types[i % s.types.size()];
    std::vector<testkit::IsoMinutia> moved = m;
    for (auto& x : moved) x.x += s.dx, x.y += s.dy;
    std::vector<Descriptor> dp, dc;
    const std::vector<uint8_t> noise = testkit::random_bytes(static_cast<std::size_t>(kSize) * 38, mix(s.seed, 2));
    for (int k = 0; k < s.n; ++k) {
        Descriptor a = descriptor(mix(s.seed, 100 + k)), b = a;
        for (int i = 0; i < kSize; ++i) {
            const int v = a[i] + noise[kSize * k + i] % (2 * s.noise + 1) - s.noise;
            b[i] = static_cast<uint8_t>(std::clamp(v, 0, 255));
        }
        b[12] |= 1;
        if (s.absentEvery > 0 && k % s.absentEvery == 0) a[12] = 0;
        if (s.absentEvery > 0 && k % s.absentEvery == 1) b[12] = 0;
        dp.push_back(a);
        dc.push_back(b);
    }
    return {record(m, dp, s.res), record(moved, dc, s.res)};
}

const FrameOffsets kOffsets[] = {
    {0, 0, 0, 0}, {3, 0, 0, 5}, {0, 7, 11, 0}, {12, 9, 1, 1}, {40000, -3, 1, 1}, {-20000, 2, -7, 40000},
};

// ---------------------------------------------------------------- tests

TEST(SpectrumProbe, EqualsTheMatcherOnEveryPairOfThePrintPool) {
    const char* const sets[] = {"fvc2002_db1_b", "fvc2002_db2_b", "fvc2002_db3_b"};
    for (const char* s : sets)
        if (testkit::dataset(s).empty()) GTEST_SKIP() << "shared data sets not found";
    std::vector<Record> pool;
    for (const char* s : sets)
        for (Record& r : printrec::extract_records(s, printrec::print_names(4, 4))) pool.push_back(std::move(r));
    ASSERT_EQ(pool.size(), 48u);
    int scored = 0;
    for (std::size_t p = 0; p < pool.size(); ++p) {
        // As a search uses it: prepared once, before any framing.
        idm::SpectrumProbe unframed;
        ASSERT_TRUE(idm::prepare(unframed, pool[p].data()));
        for (std::size_t c = 0; c < pool.size(); ++c) {
            if (c == p) continue;
            const std::string what = "probe " + std::to_string(p) + ", candidate " + std::to_string(c);
            Record a = pool[p], b = pool[c];
            FrameOffsets off;
            AdjustImageSize(a.data(), b.data(), &off);
            expect_same(a, b, off, what + ", framed");
            const int framed = QuickMatch_Spectrum_New_AdjustSize(b.data(), a.data(), &off);
            EXPECT_EQ(idm::quick_score(unframed, b.data(), off), framed) << what << ", prepared before framing";
            expect_same(pool[p], pool[c], kOffsets[0], what + ", as extracted");
            expect_kernels_agree(pool[p], pool[c], what);
            scored += framed > 0;
        }
    }
    EXPECT_GT(scored, 200);  // the comparison is worth something only if scores vary
}

TEST(SpectrumProbe, EqualsTheMatcherOnRecordsAtTheEdges) {
    const std::vector<int> mixed = {0, 1, 2, 3, 1, 2, 1}, one = {1};
    const Synthetic cases[] = {
        {38, mixed, 5, 3, 7, -5, 197, 1},  // full record, every type, some absent
        {38, mixed, 0, 0, 0, 0, 197, 2},   // identical descriptors
        {38, one, 4, 12, -9, 4, 197, 3},   // one type only
        {37, {2, 1}, 3, 40, 20, 11, 197, 4},
        {2, one, 0, 2, 3, 3, 197, 5},  // two minutiae: both must pair
        {2, {1, 2}, 0, 0, 0, 0, 197, 6},
        {1, one, 0, 0, 1, 0, 197, 7},
        {0, one, 0, 0, 0, 0, 197, 8},      // no minutiae
        {20, mixed, 1, 3, 0, 0, 197, 9},   // every descriptor absent in one record
        {25, mixed, 2, 5, 5, 5, 500, 10},  // resolutions the decoder keeps or scales
        {25, mixed, 3, 5, 5, 5, 0, 11},
        {25, mixed, 3, 5, 5, 5, 250, 12},
        {25, mixed, 3, 5, 5, 5, 1000, 13},
        {30, {3, 0}, 6, 100, 2, -2, 197, 14},  // the two rarely written types, far apart
    };
    for (const Synthetic& s : cases) {
        const auto [a, b] = synthetic(s);
        const std::string what = std::to_string(s.n) + " minutiae, seed " + std::to_string(s.seed);
        for (const FrameOffsets& off : kOffsets) {
            expect_same(a, b, off, what);
            expect_same(b, a, off, what + ", swapped");
        }
        expect_kernels_agree(a, b, what);
        expect_kernels_agree(b, a, what + ", swapped");
        // A record claiming 39 minutiae pairs nothing and scores 0, either side.
        Record big = a;
        big[27] = 39;
        expect_same(big, b, kOffsets[1], what + ", probe claims 39");
        expect_same(b, big, kOffsets[1], what + ", candidate claims 39");
        idm::SpectrumProbe prepared;
        ASSERT_TRUE(idm::prepare(prepared, big.data()));
        EXPECT_EQ(idm::quick_score(prepared, b.data(), kOffsets[0]), 0);
    }
    // Probe and candidate of types that never meet.
    auto [a, b] = synthetic({20, {1}, 0, 0, 0, 0, 197, 15});
    for (int k = 0; k < 20; ++k) b[28 + 6 * k] = static_cast<uint8_t>((b[28 + 6 * k] & 0x3F) | 0x80);
    expect_same(a, b, kOffsets[0], "types apart");
    BasePair pairs[38];
    EXPECT_EQ(FeatureMatchSpectrum(a.data(), b.data(), pairs, 0), 0);
}

TEST(SpectrumProbe, RandomRecordsAgreeWithTheMatcher) {
    for (uint32_t seed = 100; seed < 300; ++seed) {
        const std::vector<uint8_t> r = testkit::random_bytes(8, mix(seed, 3));
        std::vector<int> types;
        for (int i = 0; i < 1 + r[1] % 4; ++i) types.push_back((r[2] >> (2 * i)) & 3);
        const Synthetic s{r[0] % 39, types, r[3] % 6, 1 + r[4] % 60, r[5] % 21 - 10, r[6] % 21 - 10, 197, seed};
        const auto [a, b] = synthetic(s);
        const std::string what = "seed " + std::to_string(seed);
        expect_same(a, b, kOffsets[seed % 6], what);
        expect_kernels_agree(a, b, what);
    }
}

// Sums that fall in the same similarity bucket tie: the first candidate
// wins even when a later one is closer, and past the cap every sum is 0.
TEST(SpectrumProbe, FirstCandidateOfTheBestSimilarityWins) {
    struct Case {
        std::vector<int> sums;  // the candidates' sums against the probe, in order
        int threshold;
        int candidate, score;  // the expected pair; candidate -1: none
    } cases[] = {
        {{37, 19}, 35, 0, 99},                                   // both 99
        {{38, 19}, 35, 1, 99},                                   // 98 then 99
        {{56, 38, 0}, 35, 2, 100},     {{1900, 4844}, 0, 0, 0},  // both 0, at and far past the cap
        {{4844, 1918, 1899}, 0, 2, 1}, {{4844, 1918, 1900}, 0, 0, 0},
        {{1254, 1253}, 35, 1, 35},  // 34, then 35 which just passes
        {{1254}, 35, -1, 0},        // 100 - 1254 / 19 = 34
    };
    const std::vector<testkit::IsoMinutia> m1 = {{100, 100, 1, 10, 50}};
    Descriptor base;
    base.fill(0);
    base[12] = 1;
    for (const Case& c : cases) {
        std::vector<testkit::IsoMinutia> m;
        std::vector<Descriptor> d;
        for (std::size_t i = 0; i < c.sums.size(); ++i) {
            m.push_back({50 + 20 * static_cast<int>(i), 60, 1, 10, 50});
            // Spread the sum over the bytes, none above 255.
            Descriptor v = base;
            int left = c.sums[i];
            for (int b = 0; b < kSize && left > 0; ++b) {
                const int add = std::min(left, 255 - v[b]);
                v[b] = static_cast<uint8_t>(v[b] + add);
                left -= add;
            }
            ASSERT_EQ(left, 0);
            d.push_back(v);
        }
        const Record probe = record(m1, {base}), cand = record(m, d);
        const std::string what = "sums " + ::testing::PrintToString(c.sums);
        BasePair pairs[38];
        const int n = FeatureMatchSpectrum(probe.data(), cand.data(), pairs, c.threshold);
        if (c.candidate < 0) {
            EXPECT_EQ(n, 0) << what;
        } else {
            ASSERT_EQ(n, 1) << what;
            EXPECT_EQ(pairs[0].candidate, c.candidate) << what;
            EXPECT_EQ(pairs[0].score, c.score) << what;
        }
        expect_kernels_agree(probe, cand, what);
    }
}

// The probe's decoded form under offsets, from one decode without them.
TEST(SpectrumProbe, DecodedProbeEqualsTheDecoderAtEveryOffset) {
    for (int res : {197, 500, 0, 250, 333, 1000}) {
        std::vector<testkit::IsoMinutia> m = testkit::synthetic_minutiae(38, 40 + res, 16000, 16000);
        m[0].x = 16383, m[1].y = 16383, m[2].x = m[2].y = 0;  // the 14-bit extremes
        const Record r = record(m, {}, res);
        idm::SpectrumProbe prepared;
        ASSERT_TRUE(idm::prepare(prepared, r.data()));
        for (const FrameOffsets& off : kOffsets) {
            TzdStruct_ID want, got;
            DecodeISO_T_PV_AdjustSize(r.data(), &want, off.probeX, off.probeY);
            idm::decoded_probe(prepared, off.probeX, off.probeY, &got);
            const std::string what = "resolution " + std::to_string(res) + ", offset " + std::to_string(off.probeX) +
                                     "," + std::to_string(off.probeY);
            ASSERT_EQ(got.count, want.count) << what;
            EXPECT_EQ(got.quality, want.quality) << what;
            for (int i = 0; i < 38; ++i) {
                const TzdRecord_ID &g = got.minutiae[i], &w = want.minutiae[i];
                EXPECT_TRUE(g.x == w.x && g.y == w.y && g.angle == w.angle && g.type == w.type &&
                            g.quality == w.quality && g.extra == w.extra)
                    << what << ", minutia " << i;
            }
        }
    }
}

TEST(SpectrumProbe, NullRecords) {
    idm::SpectrumProbe prepared;
    EXPECT_FALSE(idm::prepare(prepared, nullptr));
    const auto [a, b] = synthetic({20, {1, 2}, 0, 0, 0, 0, 197, 20});
    EXPECT_EQ(idm::quick_score(prepared, b.data(), kOffsets[0]), 0);
    ASSERT_TRUE(idm::prepare(prepared, a.data()));
    EXPECT_EQ(idm::quick_score(prepared, nullptr, kOffsets[0]), 0);
    EXPECT_GT(idm::quick_score(prepared, b.data(), kOffsets[0]), 0);
}

}  // namespace
