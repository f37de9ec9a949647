// The older forms of the kv matcher's translation score and refinement,
// compared with the forms the matcher uses on the alignments of real prints:
// pass 1 of each comparison is run up to every translation candidate of
// every rotation candidate.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "match_kv_fixture.h"
#include "print_records.h"
#include "testkit.h"

namespace {

const char* kSet = "fvc2002_db1_b";

using Cards = std::vector<std::vector<uint8_t>>;

// Fingers 101 and 102, impressions 1..3, in the ID-card form of a verification.
const Cards& cards() {
    static const Cards c = [] {
        Cards out;
        for (const auto& r : printrec::extract_records(kSet, printrec::print_names(2, 3)))
            out.push_back(printrec::verification_card(r));
        return out;
    }();
    return c;
}

// Genuine pairs of both fingers in both orders, and two impostor pairs.
const std::pair<int, int> kPairs[] = {{0, 1}, {1, 0}, {0, 2}, {3, 4}, {5, 3}, {0, 3}, {4, 1}};

// Pass 1 of one comparison, up to its correspondences and rotation candidates.
struct Pass1 {
    KvFixture f;
    int matchCount = 0;
    std::vector<int> rotations;

    Pass1(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) : f(a, b) {
        MatchingEx& st = f.st;
        const int h = kv_other_list_pass1(&st);
        matchCount = kvRemo6_New(&st, h, st.second.minutiae, &st.work->corr, 1);
        int32_t rot[kKvMaxCandidates + 1];
        const int n = kvG_12ExNew(&st.work->corr, rot, &st);
        rotations.assign(rot, rot + n);
    }
    const MinutiaEx* ref() const { return f.st.first.minutiae; }
    PairMatchEx* matches() { return f.st.work->corr.list; }
    // The matches with their end record.
    std::vector<PairMatchEx> copy_of_matches() { return {matches(), matches() + matchCount + 1}; }

    // Calls visit(rotated, count) with the other set rotated by r and moved
    // to each of its translation candidates in turn.
    template <class Visit>
    void each_translation(int r, Visit visit) {
        MatchingEx& st = f.st;
        MinutiaEx* rotated = st.work->loop.rotated;
        const int n = st.second.count;
        int32_t centre[2] = {0, 0};
        if (r == 0) {
            std::memcpy(rotated, st.second.minutiae, sizeof(MinutiaEx) * n);
        } else {
            centre[0] = centre[1] = 180;
            kvComp0(rotated, st.second.minutiae, n, centre, r);
        }
        KvSingularSlots slots;
        kvCompareSingualarsEx(&slots, st.second.singulars, st.second.singularCount, st.first.singulars,
                              st.first.singularCount);
        int32_t cand[8] = {centre[0], centre[1], 0, 0, 0, 0, 0, 0};
        const int shifts = kvFindShiftsEx(rotated, n, ref(), st.stashedCount, &slots, matches(), matchCount, cand,
                                          r, st.shiftTolerance, st.work);
        int32_t atY = 0, atX = 0;
        for (int k = 0; k < shifts; ++k) {
            kvAlloc1(rotated, n, cand[2 * k + 1] - atX, cand[2 * k] - atY);
            atY = cand[2 * k];
            atX = cand[2 * k + 1];
            visit(rotated, n);
        }
    }
};

// Calls visit(pass, rotated, count) at every translation candidate of every
// rotation candidate of pass 1 of every pair.
template <class Visit>
void each_alignment(Visit visit) {
    for (const auto& [a, b] : kPairs) {
        Pass1 p(cards()[a], cards()[b]);
        for (int r : p.rotations)
            p.each_translation(r, [&](const MinutiaEx* rotated, int n) { visit(p, rotated, n); });
    }
}

}  // namespace

TEST(KvOlderForms, OlderWalkGivesTheSameWeightsAndScore) {
    TESTKIT_REQUIRE_DATASET(kSet);
    ASSERT_EQ(cards().size(), 6u);
    int translations = 0, weighed = 0;
    each_alignment([&](Pass1& p, const MinutiaEx* rotated, int) {
        std::vector<PairMatchEx> older = p.copy_of_matches();
        for (PairMatchEx& m : older) m.verified = 0xA5;  // every weight is written
        const int current = kvTestMEx(p.ref(), rotated, p.f.st.refPairs, p.f.st.otherPairs, p.matches(), 3);
        EXPECT_EQ(kvTestMEx_bk(p.ref(), rotated, p.f.st.refPairs, p.f.st.otherPairs, older.data(), 3), current);
        for (int k = 0; k < p.matchCount; ++k) {
            ASSERT_EQ(older[k].verified, p.matches()[k].verified) << "correspondence " << k;
            weighed += older[k].verified != 0;
        }
        ++translations;
    });
    EXPECT_GT(translations, 10);
    EXPECT_GT(weighed, 1000);
}

// kvTestM weighs a correspondence as kvTestMEx weighs it against an other
// pair whose relative angles are exchanged and whose squared length is cut to
// the reference pair's when it is longer (so that its length counts as the
// same and it is the shorter pair whose length is taken).
TEST(KvOlderForms, OlderScoreDiffersByItsThreeRulesOnly) {
    TESTKIT_REQUIRE_DATASET(kSet);
    ASSERT_EQ(cards().size(), 6u);
    int compared = 0, otherLonger = 0, totalsDiffer = 0, translations = 0;
    each_alignment([&](Pass1& p, const MinutiaEx* rotated, int) {
        const PairEx* refPairs = p.f.st.refPairs;
        const PairEx* otherPairs = p.f.st.otherPairs;
        std::vector<PairMatchEx> older = p.copy_of_matches();
        const int current = kvTestMEx(p.ref(), rotated, refPairs, otherPairs, p.matches(), 0);
        const int old = kvTestM(p.ref(), rotated, refPairs, otherPairs, older.data(), 0);
        totalsDiffer += old != current;
        ++translations;
        for (int k = 0; k < p.matchCount; ++k) {
            const PairMatchEx& c = p.matches()[k];
            if (!c.active) continue;
            const PairEx& ref = refPairs[c.refOffset / 16];
            PairEx q = otherPairs[c.otherOffset / 16];
            otherLonger += q.d2 > ref.d2;
            if (q.d2 > ref.d2) q.d2 = ref.d2;
            q.angles = (q.angles & 0xFF00FF00u) | ((q.angles & 0xFFu) << 16) | ((q.angles >> 16) & 0xFFu);
            PairMatchEx one[2] = {c, PairMatchEx{}};
            one[0].otherOffset = 0;
            one[1].active = kKvMatchEnd;
            const int want = kvTestMEx(p.ref(), rotated, refPairs, &q, one, 0);
            ASSERT_EQ(older[k].verified, static_cast<uint8_t>(want)) << "correspondence " << k;
            ++compared;
        }
    });
    EXPECT_GT(compared, 1000);
    EXPECT_GT(otherLonger, 100);  // the signed difference below 0 is met often
    EXPECT_GT(totalsDiffer, translations / 2);
}

TEST(KvOlderForms, OlderRefinementGivesTheSameFit) {
    TESTKIT_REQUIRE_DATASET(kSet);
    ASSERT_EQ(cards().size(), 6u);
    int fits = 0, accepted = 0;
    each_alignment([&](Pass1& p, const MinutiaEx* rotated, int n) {
        MatchingEx& st = p.f.st;
        KvWorkArea* work = st.work;
        kvTestMEx(p.ref(), rotated, st.refPairs, st.otherPairs, p.matches(), 0);
        int32_t partial = 0, pairCount = 0;
        kvNewPoints(&partial, &pairCount, work, st.stashedCount, n, st.pairLimit, p.matches(), p.matchCount);
        const std::vector<KvPairedMinutia> paired(work->loop.paired, work->loop.paired + pairCount);
        std::vector<MinutiaEx> current(rotated, rotated + n), older(rotated, rotated + n);
        SingularEx singCurrent[1] = {}, singOlder[1] = {};
        singCurrent[0].y = singOlder[0].y = 150;
        singCurrent[0].x = singOlder[0].x = 120;
        singCurrent[0].type = singOlder[0].type = 0xFF;

        const int c1 = kvCopyRS_New(current.data(), n, p.ref(), st.stashedCount, singCurrent, 1, paired.data(),
                                    pairCount, &st);
        const std::vector<int32_t> map1(work->loop.affine, work->loop.affine + 6);
        const int c2 = kvCopyRS_New_old(older.data(), n, p.ref(), st.stashedCount, singOlder, 1, paired.data(),
                                        pairCount, &st);
        const std::vector<int32_t> map2(work->loop.affine, work->loop.affine + 6);
        EXPECT_EQ(c2, c1);
        EXPECT_EQ(map2, map1);
        EXPECT_EQ(std::memcmp(older.data(), current.data(), sizeof(MinutiaEx) * n), 0);
        EXPECT_EQ(std::memcmp(singOlder, singCurrent, sizeof singOlder), 0);
        ++fits;
        accepted += map1 != std::vector<int32_t>{65536, 0, 0, 0, 65536, 0};
    });
    EXPECT_GT(fits, 10);
    EXPECT_GT(accepted, 3);
}
