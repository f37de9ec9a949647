// Quick ID matcher: preload, histogram gate, candidate graphs, pair filter,
// rotation vote and similarity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fpalgo_engine.h"
#include "match/id_internal.h"
#include "testkit.h"
#include "testkit_t04.h"

namespace {

using testkit::T04Spec;

// Builds a zeroed ID record with room for 38 minutiae and a 200 by 250 frame; the memset clears
// every count, table pointer and singular-point slot, so each test sets only what it uses.
TzdStruct_ID record() {
    TzdStruct_ID t;
    std::memset(&t, 0, sizeof t);
    t.capacity = 38;
    t.width = 200;
    t.height = 250;
    return t;
}

// Appends one minutia (angle, x, y, then three fixed values) at the current count and advances the
// count; callers keep to at most 38 entries.
void add(TzdStruct_ID& t, int x, int y, int angle) {
    t.minutiae[t.count++] = TzdRecord_ID{static_cast<int16_t>(angle), static_cast<int16_t>(x),
                                         static_cast<int16_t>(y), 1, 8, 8};
}

TEST(IdQuickGate, HistogramKnownAnswers) {
    struct Case {
        std::vector<int> diffs;
        // The expected values fit 26000 minus half the sum of squared bin differences, floored at
        // 0: a difference of 10 costs 50, 40 costs 800, 51 costs 1300 (2601 / 2), {51, 1} costs
        // 1301, and two 255s cost far more than 26000, so they give 0.
        int expected;
    } cases[] = {{{10}, 25950}, {{40}, 25200}, {{51}, 24700}, {{51, 1}, 24699}, {{}, 26000}, {{255, 255}, 0}};
    for (const Case& c : cases) {
        // h1 stays all zero, so each difference is simply the value placed in h2.
        uint8_t h1[7] = {}, h2[7] = {};
        for (std::size_t i = 0; i < c.diffs.size(); ++i) h2[i] = static_cast<uint8_t>(c.diffs[i]);
        EXPECT_EQ(Q_HistogramMatch_ID(h1, h2, 7), c.expected);
    }
    uint8_t h[7] = {};
    // Comparing zero bins subtracts nothing and yields the full 26000.
    EXPECT_EQ(Q_HistogramMatch_ID(h, h, 0), 26000);
    // The wide form takes whole 1024-byte templates; a difference of 40 at byte 11 gives the same
    // 25200 as the plain form, so that byte lies inside the compared histogram.
    uint8_t a[1024] = {}, b[1024] = {};
    b[11] = 40;
    EXPECT_EQ(Q_WidHistMatch_ID(a, b), 25200);
}

TEST(IdQuickFilter, KnownListAndAbsAngle) {
    // The first two entries share candidate 1; the 60 entry overwrites slot 0 and the later slot
    // is dropped, leaving {2,1,60} then {3,4,40}.
    BasePair list[3] = {{0, 1, 50, 0}, {2, 1, 60, 0}, {3, 4, 40, 0}};
    uint16_t n = 3;
    EXPECT_EQ(Q_FilterBasePair_ID(list, &n), 2);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(list[0].probe, 2);
    EXPECT_EQ(list[0].score, 60);
    EXPECT_EQ(list[1].probe, 3);
    EXPECT_EQ(list[1].candidate, 4);
    int16_t n16 = 3;
    // Slot 0 first takes {0,1,20}, which shares probe 0; that copy then shares candidate 1 with
    // {1,1,30}, which wins although it never conflicted with the original {0,0,10}.
    BasePair same[3] = {{0, 0, 10, 0}, {0, 1, 20, 0}, {1, 1, 30, 0}};
    EXPECT_EQ(Q_FilterBasePair(same, &n16), 1);  // the replaced entry keeps absorbing conflicts
    EXPECT_EQ(same[0].score, 30);
    // The absolute difference is folded onto 0..180: 10 and 350 differ by 340, giving 20; 400 and
    // 10 differ by 390, giving 30; -200 and 100 differ by 300, giving 60.
    const int16_t angles[][3] = {{10, 350, 20}, {0, 180, 180}, {-30, 30, 60}, {400, 10, 30}, {-200, 100, 60}};
    for (const auto& a : angles) EXPECT_EQ(Q_CalAbsAngle_ID(a[0], a[1]), a[2]) << a[0] << "," << a[1];
}

TEST(IdQuickVote, RecoversATurnedAndShiftedCopy) {
    TzdStruct_ID probe = record(), cand = record();
    const auto ms = testkit::t04_random_minutiae(20, 5, 200, 250, 12);
    BasePair pairs[38];
    for (std::size_t i = 0; i < ms.size(); ++i) {
        add(cand, ms[i].x, ms[i].y, ms[i].angle);
        // Each candidate minutia is paired with the probe minutia of the same index, all with
        // score 90, so only the transform vote can go wrong.
        pairs[i] = BasePair{static_cast<uint8_t>(i), static_cast<uint8_t>(i), 90, 0};
    }
    // probe = candidate turned by 30 degrees about the origin, then moved by (40, -10).
    const double c = std::cos(M_PI / 6), sn = std::sin(M_PI / 6);
    for (std::size_t i = 0; i < ms.size(); ++i) {
        // Rounding to whole pixels is why the checks below allow 1 degree and 3 pixels of slack.
        const int x = static_cast<int>(std::lround(ms[i].x * c - ms[i].y * sn + 40));
        const int y = static_cast<int>(std::lround(ms[i].x * sn + ms[i].y * c - 10));
        // Minutia directions turn with the points, kept in 0..359.
        probe.minutiae[i] = TzdRecord_ID{static_cast<int16_t>((ms[i].angle + 30) % 360), static_cast<int16_t>(x),
                                         static_cast<int16_t>(y), 1, 8, 8};
    }
    // The probe minutiae were written by index rather than through add, so the count is copied
    // from the candidate.
    probe.count = cand.count;
    TrsPara para{};
    const int n = Q_CalRotatePara_ID(&probe, &cand, pairs, cand.count, &para);
    // At least 18 of the 20 pairs must agree with the recovered turn and shift.
    EXPECT_GE(n, 18);
    EXPECT_NEAR(para.angle, 30, 1);
    EXPECT_NEAR(para.dx, 40, 3);
    EXPECT_NEAR(para.dy, -10, 3);
    EXPECT_GE(Q_CalTrsSimDegree_ID(&probe, &cand, pairs, cand.count, &para), 90);
}

TEST(IdQuickSimilarity, PairContributions) {
    struct Case {
        int dx, dtheta;
        int expected;  // 16 such pairs: the per-pair contribution
    } cases[] = {{0, 0, 100}, {5, 0, 80}, {4, 9, 66}, {11, 0, 0}, {3, 31, 0}};
    for (const Case& c : cases) {
        TzdStruct_ID probe = record(), cand = record();
        BasePair pairs[16];
        for (int i = 0; i < 16; ++i) {
            add(probe, 10 + 12 * i, 20 + 10 * i, 40);
            // Each candidate minutia sits dx pixels left of its probe twin and dtheta degrees
            // lower, so under the identity transform every pair has exactly that error; the 12 by
            // 10 spacing keeps twins apart from other points.
            add(cand, 10 + 12 * i - c.dx, 20 + 10 * i, 40 - c.dtheta);
            pairs[i] = BasePair{static_cast<uint8_t>(i), static_cast<uint8_t>(i), 90, 0};
        }
        const TrsPara identity{0, 0, 0};
        EXPECT_EQ(Q_CalTrsSimDegree_ID(&probe, &cand, pairs, 16, &identity), c.expected) << c.dx << "," << c.dtheta;
        // With no pairs there is nothing to score, so the result is 0.
        EXPECT_EQ(Q_CalTrsSimDegree_ID(&probe, &cand, pairs, 0, &identity), 0);
    }
}

// Encodes minutiae into a 1024-byte T04 template with the given quality.
std::vector<uint8_t> t04(const std::vector<testkit::T04Minutia>& m, int quality = 60) {
    T04Spec spec;
    spec.minutiae = m;
    spec.quality = quality;
    return testkit::t04_template(spec);
}

TEST(IdQuickMatch, SelfMatchAndScoreBySize) {
    // Filling the scratch with 0xA5 checks that the preload does not depend on a zeroed buffer.
    std::vector<uint8_t> scratch(102400, 0xA5);
    for (int n : {8, 12, 20, 30}) {
        const auto ms = testkit::t04_random_minutiae(n, 40 + n, 200, 250, 14);
        std::vector<uint8_t> probe = t04(ms);
        // The quick match reads the probe from what this load left in the scratch, so the load
        // must succeed first.
        ASSERT_EQ(KVLoadFeature_ID(probe.data(), scratch.data()), 1);
        const int q = KVQuickMatch_ID(probe.data(), scratch.data());
        // Every pair is perfect: min(100, 100 * pairs / 16), pairs <= n.
        EXPECT_GE(q, std::min(100, 100 * (n - 2) / 16)) << n;
        EXPECT_LE(q, std::min(100, 100 * n / 16)) << n;
    }
    // A different finger scores low.
    std::vector<uint8_t> probe = t04(testkit::t04_random_minutiae(25, 1));
    std::vector<uint8_t> other = t04(testkit::t04_random_minutiae(25, 2));
    ASSERT_EQ(KVLoadFeature_ID(probe.data(), scratch.data()), 1);
    // Templates from different seeds stand for different fingers.
    EXPECT_LT(KVQuickMatch_ID(other.data(), scratch.data()), 40);
}

TEST(IdQuickMatch, ModesGateAndRefusals) {
    std::vector<uint8_t> scratch(102400, 0);
    const auto ms = testkit::t04_random_minutiae(20, 77, 200, 250, 14);
    T04Spec spec;
    spec.minutiae = ms;
    std::vector<uint8_t> probe = testkit::t04_template(spec);
    spec.histogram[0] = 60;  // S = 3600: below the gate
    std::vector<uint8_t> far = testkit::t04_template(spec);
    BufferRef rp{probe.data(), 1024}, rf{far.data(), 1024}, rs{scratch.data(), 102400};
    ASSERT_EQ(Q_LoadFeature_ID(&rp, &rs), 1);
    // Mode 1 applies the histogram gate and signals the refusal with -1.
    EXPECT_EQ(Q_QuickMatch_ID(&rf, &rs, 1), -1);
    // The KV wrapper reports the same gate refusal as 0.
    EXPECT_EQ(KVQuickMatch_ID(far.data(), scratch.data()), 0);
    EXPECT_GT(Q_QuickMatch_ID(&rf, &rs, 3), 0);  // mode 3 skips the gate
    EXPECT_EQ(Q_QuickMatch_ID(&rp, &rs, 4), 0);  // mode 4: no pairs on the quick road
    EXPECT_EQ(Q_QuickMatch_ID(&rp, &rs, 0), 0);  // no singular points: mode 0 finds nothing
    EXPECT_GT(Q_QuickMatch_ID(&rp, &rs, 2), 0);
    // A refused candidate scores 0; a refused probe leaves nothing to match.
    std::vector<uint8_t> bad = probe;
    // Flipping one bit of byte 3 makes the decoder refuse the template.
    bad[3] ^= 1;
    BufferRef rb{bad.data(), 1024};
    EXPECT_EQ(Q_QuickMatch_ID(&rb, &rs, 1), 0);
    // The failed load leaves no usable probe in the scratch, so the next match with the good probe
    // also gives 0.
    EXPECT_EQ(Q_LoadFeature_ID(&rb, &rs), 0);
    EXPECT_EQ(Q_QuickMatch_ID(&rp, &rs, 1), 0);
    EXPECT_EQ(KVLoadFeature_ID(nullptr, scratch.data()), 0);
    EXPECT_EQ(KVQuickMatch_ID(probe.data(), nullptr), 0);
    BufferRef shortScratch{scratch.data(), 1000};
    // A scratch of 1000 bytes is too small for the preload and is refused.
    EXPECT_EQ(Q_LoadFeature_ID(&rp, &shortScratch), 0);
}

TEST(IdQuickPreload, IndexesAndRelationRows) {
    std::vector<uint8_t> scratch(102400, 0);
    T04Spec spec;
    spec.minutiae = testkit::t04_random_minutiae(12, 9, 200, 250, 14);
    spec.singulars = {{100, 120, 0x84}};
    std::vector<uint8_t> probe = testkit::t04_template(spec);
    ASSERT_EQ(KVLoadFeature_ID(probe.data(), scratch.data()), 1);
    TzdStruct_ID* p = nullptr;
    // Gives a pointer to the probe record the preload built inside the scratch.
    Q_WriteFeaPointer_ID(&p, scratch.data());
    const int n = p->count;
    ASSERT_EQ(n, 12);
    for (int i = 0; i < n; ++i) {
        // The full graph is n by n, row i starting at i * n; the distance index uses a 1000-byte
        // row per minutia.
        const TopCell* row = p->topGraph + i * n;
        const uint8_t* idx = p->wholeTopIndex + 1000 * i;
        // Each row lists neighbours by falling distance up to its first zero cell and never names
        // its own minutia.
        for (int k = 1; k < n && row[k].distance; ++k) {
            EXPECT_LE(row[k].distance, row[k - 1].distance);
            EXPECT_NE(row[k].neighbour, i);
        }
        // Entry d is the first position whose distance is at most d.
        for (int d = 1; d < 300; ++d) {
            int first = 38;
            for (int k = 0; k < n && row[k].distance; ++k)
                if (row[k].distance <= d) {
                    first = k;
                    break;
                }
            // The scan above only skips row 0 when its distance is 0, and since 0 is at most d
            // such a row expects 0, not 38.
            if (first == 38 && row[0].distance <= d) first = 0;
            ASSERT_EQ(idx[d], first) << "row " << i << " d " << d;
        }
    }
    const TqrCell* rel = p->relation;
    // The relation list is also kept by falling distance, with angles in 0..359.
    for (int k = 1; k < n; ++k) EXPECT_LE(rel[k].distance, rel[k - 1].distance);
    for (int k = 0; k < n; ++k) {
        EXPECT_GE(rel[k].angle1, 0);
        EXPECT_LT(rel[k].angle1, 360);
    }
    // Mode 0 on a template with singular points pairs through them.
    BufferRef rp{probe.data(), 1024}, rs{scratch.data(), 102400};
    // Unlike the template without singular points, mode 0 now finds pairs.
    EXPECT_GT(Q_QuickMatch_ID(&rp, &rs, 0), 0);
}

TEST(IdQuickSingular, LocateChoosesTheClosestDirections) {
    TzdStruct_ID a = record(), b = record();
    a.qydCount = b.qydCount = 2;
    a.qyd[0] = {10, 10, 1, 0};
    a.qyd[1] = {20, 20, 9, 0};
    b.qyd[0] = {10, 10, 9, 0};
    b.qyd[1] = {20, 20, 16, 0};
    int i = -1, j = -1;
    // With equal weights the exact direction match, probe point 1 with candidate point 0 (both 9),
    // is chosen.
    Q_LocateMatchQyd_ID(&a, &b, &i, &j);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(j, 0);
    // L 1 and 16 are one step apart on the 16-step circle; with strong H
    // values the crossed pair wins.
    a.qyd[0].H = 15;
    b.qyd[1].H = 15;
    Q_LocateMatchQyd_ID(&a, &b, &i, &j);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(j, 1);
}

TEST(IdQuickGraph, CandidateGraphWrapsForShortLists) {
    TzdStruct_ID c = record();
    add(c, 10, 10, 0);
    add(c, 40, 10, 0);
    // Three cells per candidate minutia, for up to 38 minutiae.
    TopCell g[38 * 3];
    Q_BuildSimpTopGraph_ID(&c, g, 255, 1);
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_LT(g[3 * i + k].neighbour, 2);
    // The two minutiae lie 30 pixels apart on the x axis.
    EXPECT_EQ(g[0].distance, 30);
    EXPECT_EQ(g[1].distance, 0);  // itself
    EXPECT_EQ(g[6].distance, 0);  // rows past the count stay empty
}

}  // namespace

namespace {

TEST(IdQuickDetail, FullGraphPairsSortAndBaseTransform) {
    TzdStruct_ID probe = record(), cand = record();
    const auto ms = testkit::t04_random_minutiae(15, 23, 200, 250, 12);
    for (const auto& m : ms) {
        add(probe, m.x, m.y, m.angle);
        add(cand, m.x - 7, m.y + 4, m.angle);  // the same finger moved
    }
    BasePair pairs[38];
    int16_t n = 0;
    // Builds full graphs for both records and collects base pairs into pairs and n without any
    // preload.
    Q_ExtrBasePairTopDetail_ID(&probe, &cand, pairs, &n);
    ASSERT_GE(n, 10);
    int self = 0;
    for (int k = 0; k < n; ++k) self += pairs[k].probe == pairs[k].candidate;
    // A plain shift keeps every pair on identical indices.
    EXPECT_EQ(self, n);
    Q_SortBasePair_ID(pairs, n);
    for (int k = 1; k < n; ++k) EXPECT_LE(pairs[k].score, pairs[k - 1].score);
    TrsPara t{};
    // The best pair's transform maps the candidate back onto the probe: the candidate was moved by
    // (-7, +4), so the result is (7, -4) with no turn.
    ASSERT_EQ(Q_CalBasePara_ID(&probe, &cand, &pairs[0], &t), 1);
    EXPECT_EQ(t.angle, 0);
    EXPECT_EQ(t.dx, 7);
    EXPECT_EQ(t.dy, -4);
    // Singular-point pairs without a preload.
    probe.qydCount = cand.qydCount = 1;
    // The singular points carry the same (-7, +4) offset as the minutiae.
    probe.qyd[0] = {100, 120, 3, 9};
    cand.qyd[0] = {93, 124, 3, 9};
    EXPECT_GE(Q_ExtrBasePairQydDetail_ID(&probe, &cand, pairs, &n), 10);
    EXPECT_EQ(pairs[0].probe, pairs[0].candidate);
}

}  // namespace

namespace {

// The graph comparison equals the Part-by-Part reading: for every probe row
// the first candidate row with the best vertex score (Q_Cmpr2Vertex_ID), kept
// when it reaches 70.
TEST(IdQuickGraph, GraphComparisonEqualsVertexByVertex) {
    std::vector<uint8_t> scratch(102400, 0);
    for (uint32_t seed : {3u, 4u, 5u}) {
        const auto ms = testkit::t04_random_minutiae(30, seed, 200, 250, 10);
        auto moved = ms;
        // x moves 3 pixels right, clamped to 199 so it stays inside the frame, and each direction
        // turns 2 degrees.
        for (auto& m : moved) m.x = std::min(m.x + 3, 199), m.angle = (m.angle + 2) % 360;
        std::vector<uint8_t> probe = t04(ms), cand = t04(moved);
        ASSERT_EQ(KVLoadFeature_ID(probe.data(), scratch.data()), 1);
        TzdStruct_ID* p = nullptr;
        Q_WriteFeaPointer_ID(&p, scratch.data());
        TzdStruct_ID c;
        std::memset(&c, 0, sizeof c);
        BufferRef rc{cand.data(), 1024};
        ASSERT_EQ(Q_DecodeTemp_ID_AdjustSize(&rc, &c), 1);
        for (int16_t mode : {1, 2}) {
            TopCell graph[38 * 3];
            // The candidate graph is attached to c because the comparison reads it from the
            // record.
            Q_BuildSimpTopGraph_ID(&c, graph, 255, mode);
            c.topGraph = graph;
            BasePair fast[38];
            const int n = Q_Cmpr2TopGraph_ID(p, &c, fast, mode);
            std::vector<BasePair> slow;
            const int np = p->count, nc = c.count;
            // Mode 2 keeps only the middle 16 probe rows when there are more: for 30 minutiae it
            // skips 7 at each end and compares rows 7 to 22.
            const int first = (mode == 2 && np > 16) ? (np - 16) / 2 : 0;
            for (int i = first; i < np - first; ++i) {
                int best = -1, bestJ = 0;
                // Mode 1 compares every candidate row with 3 cells each; mode 2 drops a sixth at
                // each end and compares one cell: for 30 candidates, rows 5 to 24.
                const int j0 = mode == 1 ? 0 : nc / 6, j1 = mode == 1 ? nc : nc - nc / 6;
                for (int j = j0; j < j1; ++j) {
                    const int v = Q_Cmpr2Vertex_ID(p->topGraph + i * np, graph + 3 * j, np, mode == 1 ? 3 : 1,
                                                   p->wholeTopIndex + 1000 * i, p->minutiae, c.minutiae, 4, 30, 0);
                    // The strict comparison keeps the first candidate row on ties.
                    if (v > best) best = v, bestJ = j;
                }
                if (best >= 70)
                    slow.push_back(BasePair{static_cast<uint8_t>(i), static_cast<uint8_t>(bestJ),
                                            static_cast<int16_t>(best), 0});
            }
            // The fast comparison must give the same pairs in the same order, probe rows
            // ascending.
            ASSERT_EQ(n, static_cast<int>(slow.size())) << "seed " << seed << " mode " << mode;
            EXPECT_GT(n, 5);
            for (int k = 0; k < n; ++k) {
                EXPECT_EQ(fast[k].probe, slow[k].probe);
                EXPECT_EQ(fast[k].candidate, slow[k].candidate);
                EXPECT_EQ(fast[k].score, slow[k].score);
            }
        }
    }
}

// Q_QuickMatch_ID compares through tables the preload derives from the
// probe's graph; it must give what the exported steps give on the same
// scratch: random probes and candidates of every size, near copies and
// strangers, a frame too large for the tables, and a scratch whose probe
// record a detailed match has overwritten since the preload.
void tables_against_plain_steps();

// Rebuilds the quick match from exported steps on the same scratch: 0 when the candidate will not
// decode, -1 below the histogram gate except in mode 3, then quick pair extraction, a rotation
// vote that needs enough pairs, and the similarity under the voted transform.
int plain_quick(uint8_t* scratch, std::vector<uint8_t>& cand04, int16_t mode) {
    TzdStruct_ID* p = nullptr;
    Q_WriteFeaPointer_ID(&p, scratch);
    TzdStruct_ID c;
    std::memset(&c, 0, sizeof c);
    BufferRef rc{cand04.data(), 1024};
    if (!Q_DecodeTemp_ID_AdjustSize(&rc, &c)) return 0;
    // 24700 is exactly the score of one bin differing by 51, which passes; one more unit of
    // difference fails.
    if (mode != 3 && Q_HistogramMatch_ID(p->histogram, c.histogram, 7) < 24700) return -1;
    BasePair pairs[38];
    int16_t n = 0;
    Q_ExtrBasePairTopQuick_ID(p, &c, pairs, &n, mode);
    TrsPara para{};
    // Probes with one or two minutiae need only that many pairs; larger probes need three.
    const int need = p->count < 3 ? p->count : 3;
    if (n >= need && Q_CalRotatePara_ID(p, &c, pairs, n, &para) > 0) return Q_CalTrsSimDegree_ID(p, &c, pairs, n, &para);
    return 0;
}

TEST(IdQuickMatch, TablesGiveThePlainStepsResult) {
    // Every table scan the processor runs (the base one and the AVX2 one).
    for (int level = 0; level < idm::quick_scan_levels(); ++level) {
        SCOPED_TRACE("scan level " + std::to_string(level));
        idm::set_quick_scan(level);
        tables_against_plain_steps();
    }
    idm::set_quick_scan(-1);
}

void tables_against_plain_steps() {
    std::vector<uint8_t> scratch(102400, 0);
    const BufferRef sref{scratch.data(), 102400};
    int compared = 0, scored = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        // Since 7 and 38 share no factor, seeds 1 to 38 give every size from 1 to 38: seed 5 gives
        // 36, seed 6 gives 5.
        const int n = 1 + static_cast<int>(seed * 7 % 38);
        const int w = seed % 10 == 0 ? 900 : 200, h = seed % 10 == 0 ? 900 : 250;
        T04Spec ps;
        ps.minutiae = testkit::t04_random_minutiae(n, seed, w, h, seed % 3 == 0 ? 3 : 10);
        ps.width = w;
        ps.height = h;
        std::vector<uint8_t> probe = testkit::t04_template(ps);
        ASSERT_EQ(KVLoadFeature_ID(probe.data(), scratch.data()), 1) << seed;
        for (int k = 0; k < 6; ++k) {
            T04Spec cs = ps;
            // Candidates 0 to 2 are near copies turned by -4, 0 and 4 degrees about the centre and
            // shifted by (0,2), (1,1) and (2,0); candidates 3 to 5 are random strangers of varied
            // sizes.
            if (k < 3)
                cs.minutiae = testkit::t04_transform(ps.minutiae, 4 * k - 4, w / 2, h / 2, k, 2 - k, w, h);
            else
                cs.minutiae =
                    testkit::t04_random_minutiae(1 + static_cast<int>((seed + 5 * k) % 38), seed * 100 + k, w, h);
            std::vector<uint8_t> cand = testkit::t04_template(cs);
            BufferRef rc{cand.data(), 1024};
            for (int16_t mode : {1, 2, 3}) {
                const int fast = Q_QuickMatch_ID(&rc, &sref, mode);
                EXPECT_EQ(fast, plain_quick(scratch.data(), cand, mode))
                    << "seed " << seed << " cand " << k << " mode " << mode;
                ++compared;
                scored += fast > 0;
            }
        }
        // A detailed match lays its graphs over the preload: the quick match
        // then reads what the scratch holds, as the plain steps do.
        if (seed % 7 == 0) {
            std::vector<uint8_t> other = testkit::t04_template(ps);
            // The detailed match writes into the same scratch the preload filled; its score is not
            // used.
            KVMatchScore_ID(probe.data(), other.data(), scratch.data(), 3);
            BufferRef rc{probe.data(), 1024};
            EXPECT_EQ(Q_QuickMatch_ID(&rc, &sref, 1), plain_quick(scratch.data(), probe, 1)) << "seed " << seed;
        }
    }
    // More than a quarter of the comparisons must score above zero, so the agreement is not only
    // on empty results.
    EXPECT_GT(scored, compared / 4);
}

// The pair filter on random lists, with every probe minutia once (the quick
// matchers' lists) and with repeats, against the exchange it is defined by.
TEST(IdQuickFilter, RandomListsEqualTheExchange) {
    // Reference filter: for each live entry, every later live entry sharing its probe or candidate
    // is removed, and if it scores higher it first overwrites the earlier slot, whose new indices
    // then govern later conflicts; score -1 marks removed entries, including ones that arrive with
    // -1.
    auto exchange = [](std::vector<BasePair> l) {
        for (std::size_t i = 0; i + 1 < l.size(); ++i) {
            if (l[i].score == -1) continue;
            for (std::size_t j = i + 1; j < l.size(); ++j) {
                if (l[j].score == -1) continue;
                if (l[j].probe != l[i].probe && l[j].candidate != l[i].candidate) continue;
                if (l[j].score > l[i].score) l[i] = l[j];
                l[j].score = -1;
            }
        }
        std::vector<BasePair> kept;
        for (const BasePair& p : l)
            if (p.score != -1) kept.push_back(p);
        return kept;
    };
    // Four random bytes per entry, for 38 entries in each of 500 lists.
    const auto r = testkit::random_bytes(38 * 4 * 500, 9);
    for (int t = 0; t < 500; ++t) {
        const int n = 1 + t % 38;
        std::vector<BasePair> list(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const uint8_t* b = &r[static_cast<std::size_t>((t * 38 + i) * 4)];
            // Odd lists use each probe index once, as the quick matchers' lists do; even lists
            // repeat probe indices drawn from 12.
            const int probe = t % 2 ? i : b[0] % 12;
            list[static_cast<std::size_t>(i)] =
                BasePair{static_cast<uint8_t>(probe), static_cast<uint8_t>(b[1] % (4 + t % 30)),
                         static_cast<int16_t>(b[2] % 7 == 0 ? -1 : b[3] % 9), static_cast<int16_t>(i)};
        }
        const std::vector<BasePair> want = exchange(list);
        uint16_t count = static_cast<uint16_t>(n);
        ASSERT_EQ(Q_FilterBasePair_ID(list.data(), &count), static_cast<int>(want.size())) << t;
        ASSERT_EQ(count, want.size());
        for (std::size_t k = 0; k < want.size(); ++k)
            ASSERT_EQ(std::memcmp(&list[k], &want[k], sizeof(BasePair)), 0) << "list " << t << " entry " << k;
    }
}

}  // namespace
