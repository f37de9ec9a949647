// The rotation loop of a kv matching pass, driven by scripted stages: this
// test program supplies its own rotation candidates, alignment, refinement
// and verification (the library's calls to them resolve to the definitions
// below), so that the loop's choices can be checked one by one.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "match/kv_types.h"
#include "testkit_idcard.h"

namespace {

struct Stage {
    std::vector<std::pair<int, int>> shifts{{0, 0}};  // (y, x) candidates
    std::vector<int> scores{500};                     // kvTestMEx per shift
    int total = 3000;                                 // kvNewPoints
    int correction = 0;                               // kvCopyRS_New
    int verified = 0;                                 // kvFindNext4Ex_New
};

struct Verify {
    int pass, rotation, u, correction;
};

struct Script {
    std::vector<int> candidates;
    std::map<int, Stage> stages;  // by rotation
    // Observed.
    std::vector<Verify> verified;
    int rotation = 0;
    int lastShift = -1;
    int moveY = 0, moveX = 0;     // sum of the moves of the rotated minutiae
    int singularY = 0, singularX = 0;
    int othCount = -1;
    const KvWorkArea* work = nullptr;  // the area the pass hands its stages
    int pass = 1;
    Stage& stage() { return stages[rotation]; }
};

Script* g_script = nullptr;

}  // namespace

extern "C" {

int kvG_12ExNew(KvCorrespondenceArea*, int32_t* rotations, MatchingEx*) {
    int n = 0;
    for (int r : g_script->candidates) rotations[n++] = r;
    rotations[n] = -1;
    return n;
}

void kvComp0(MinutiaEx* out, const MinutiaEx* in, int n, int32_t centre[2], int rotation) {
    EXPECT_NE(rotation, 0);
    EXPECT_EQ(centre[0], 180);
    EXPECT_EQ(centre[1], 180);
    std::memcpy(out, in, sizeof(MinutiaEx) * n);
    centre[0] = centre[1] = 0;
}

int kvFindShiftsEx(const MinutiaEx*, int otherCount, const MinutiaEx*, int, const KvSingularSlots*,
                   PairMatchEx*, int, int32_t* cand, int rotation, int tolerance, KvWorkArea* work) {
    EXPECT_EQ(tolerance, 13);
    g_script->work = work;
    g_script->rotation = rotation;
    g_script->othCount = otherCount;
    g_script->lastShift = -1;
    g_script->moveY = g_script->moveX = 0;
    g_script->singularY = g_script->singularX = 0;
    const Stage& s = g_script->stage();
    for (std::size_t k = 0; k < s.shifts.size(); ++k) {
        cand[2 * k] = s.shifts[k].first;
        cand[2 * k + 1] = s.shifts[k].second;
    }
    return static_cast<int>(s.shifts.size());
}

void kvAlloc1(void* records, int n, int dx, int dy) {
    if (n == g_script->othCount && g_script->work != nullptr && records == g_script->work->loop.rotated) {
        g_script->moveY += dy;
        g_script->moveX += dx;
    } else {
        g_script->singularY += dy;
        g_script->singularX += dx;
    }
}

int kvTestMEx(const MinutiaEx*, const MinutiaEx*, const PairEx*, const PairEx*, PairMatchEx*, int start) {
    Stage& s = g_script->stage();
    g_script->lastShift = g_script->lastShift + 1 < static_cast<int>(s.scores.size()) ? g_script->lastShift + 1
                                                                                      : g_script->lastShift;
    return start + s.scores[g_script->lastShift];
}

int kvNewPoints(int32_t* partial, int32_t* pairCount, KvWorkArea*, int, int, int, const PairMatchEx*, int) {
    *partial = 0;
    *pairCount = 5;
    return g_script->stage().total;
}

int kvCopyRS_New(MinutiaEx*, int, const MinutiaEx*, int, SingularEx*, int, const KvPairedMinutia*, int,
                 MatchingEx*) {
    return g_script->stage().correction;
}

int kvFindNext4Ex_New(MinutiaEx*, int, MinutiaEx*, int, SingularEx*, int, MatchingEx*, const PairEx*,
                      KvWorkArea*, int u, int rotation, int correction, int, int pass) {
    g_script->verified.push_back(Verify{pass, rotation, u, correction});
    return g_script->stage().verified;
}

}  // extern "C"

namespace {

using testkit::IdCardSpec;

// Two small sets (fewer than 64 pairs each, so the search scores are not
// normalised), matched through kvMatchEx with the script.
struct PassRun {
    MatchingEx st;
    int result;
    explicit PassRun(Script& script, int minutiae = 10) {
        g_script = &script;
        const std::vector<testkit::IdMinutia> a = testkit::idcard_random_minutiae(minutiae, 91);
        IdCardSpec spec;
        spec.minutiae = a;
        const std::vector<uint8_t> t = testkit::idcard_template(spec);
        std::memset(&st, 0, sizeof st);
        kvDefaultHMEx(&st);
        kvUnpackMinutiaesEx_U(&st.first, t.data());
        kvUnpackMinutiaesEx_U(&st.second, t.data());
        result = kvMatchEx(&st);
        kvDeleteMatchingEx(&st);
        g_script = nullptr;
    }
    int32_t raw() const { return st.rawScore; }
};

std::vector<int> rotations_verified(const Script& s, int pass = 1) {
    std::vector<int> out;
    for (const Verify& v : s.verified)
        if (v.pass == pass) out.push_back(v.rotation);
    return out;
}

Stage verified_as(int v, int total = 3000, int correction = 0) {
    Stage s;
    s.verified = v;
    s.total = total;
    s.correction = correction;
    return s;
}

TEST(KvPass, KeepsTheLargestResultWithTheTieRules) {
    struct Case {
        const char* name;
        std::vector<int> results;  // verified result of candidates 10, 20, 30
        int want, wantRotation;
    };
    const Case cases[] = {
        {"largest", {100, 9000, 200}, 9000, 20},
        {"earliest of equal", {9000, 9000, 100}, 9000, 10},
        {"the last candidate wins a tie", {9000, 100, 9000}, 9000, 30},
    };
    for (const Case& c : cases) {
        Script s;
        s.candidates = {10, 20, 30};
        for (int k = 0; k < 3; ++k) s.stages[s.candidates[k]] = verified_as(c.results[k]);
        PassRun run(s);
        EXPECT_EQ(run.raw(), c.want) << c.name;  // above the band: pass 1 only
        EXPECT_EQ(run.st.bestRotation, c.wantRotation) << c.name;
        EXPECT_EQ(rotations_verified(s), (std::vector<int>{10, 20, 30})) << c.name;
    }
}

TEST(KvPass, GatesBeforeVerification) {
    struct Case {
        const char* name;
        int rotation;
        Stage stage;
        bool verified;
    };
    Stage noShift;
    noShift.shifts.clear();
    Stage weakShift;
    weakShift.scores = {191};
    const Case cases[] = {
        {"no translation", 10, noShift, false},
        {"translation score below 192", 10, weakShift, false},
        {"plausible rotation, u 192", 10, verified_as(9000, 192), true},
        {"plausible rotation, u 191", 10, verified_as(9000, 191), false},
        {"implausible rotation, u 2816", 64, verified_as(9000, 2816), true},
        {"implausible rotation, u 2815", 64, verified_as(9000, 2815), false},
    };
    for (const Case& c : cases) {
        Script s;
        s.candidates = {c.rotation};
        s.stages[c.rotation] = c.stage;
        PassRun run(s);
        EXPECT_EQ(!s.verified.empty(), c.verified) << c.name;
        // Without singular points a candidate that fails a gate scores 0.
        EXPECT_EQ(run.raw(), c.verified ? 9000 : 0) << c.name;
    }
}

TEST(KvPass, MovesToTheBestTranslation) {
    Script s;
    s.candidates = {10};
    Stage st = verified_as(9000);
    st.shifts = {{1, 2}, {5, 5}, {-3, 0}};
    st.scores = {300, 500, 400};
    s.stages[10] = st;
    PassRun run(s);
    ASSERT_EQ(s.verified.size(), 1u);
    // Moved through every candidate, then back to the best one (5, 5).
    EXPECT_EQ(s.moveY, 5);
    EXPECT_EQ(s.moveX, 5);
    EXPECT_EQ(s.singularY, 5);
    EXPECT_EQ(s.singularX, 5);
}

TEST(KvPass, RetriesAtTheCorrectedRotation) {
    struct Case {
        const char* name;
        std::vector<int> candidates;
        int correction;
        std::vector<int> wantVerified;
    };
    const Case cases[] = {
        {"correction 5: retry at 15", {10}, 5, {10, 15}},
        {"correction -3 wraps below 0", {1}, -3, {1, 254}},
        {"correction 2: no retry", {10}, 2, {10}},
        {"next to a waiting candidate: no retry", {10, 16}, 5, {10, 16}},
        {"already tried: no retry", {15, 10}, 5, {15, 10}},
    };
    for (const Case& c : cases) {
        Script s;
        s.candidates = c.candidates;
        for (int r : c.candidates) s.stages[r] = verified_as(9000, 3000, c.correction);
        // The retried rotation verifies (a new search score) without a further correction.
        for (int r : c.wantVerified)
            if (!s.stages.count(r)) s.stages[r] = verified_as(9500, 3100, 0);
        PassRun run(s);
        EXPECT_EQ(rotations_verified(s), c.wantVerified) << c.name;
        // A verified retry competes like any candidate.
        const bool retried = c.wantVerified.size() == 2 && c.candidates.size() == 1;
        EXPECT_EQ(run.raw(), retried ? 9500 : 9000) << c.name;
    }
}

TEST(KvPass, RetryThatChangesNothingAddsNothing) {
    // Candidate 10 verifies at 1000 and asks for 15; at 15 the refinement
    // gives no correction and the same search score, so 15 is not verified and
    // its search score (much larger) does not become the result.
    Script s;
    s.candidates = {10};
    s.stages[10] = verified_as(1000, 20000, 5);
    s.stages[15] = verified_as(7777, 20000, 0);
    PassRun run(s, 10);
    EXPECT_EQ(rotations_verified(s), (std::vector<int>{10}));
    // Pass 1 gave 1000 (in the band), so pass 2 ran with the same script.
    EXPECT_EQ(rotations_verified(s, 2), (std::vector<int>{10}));
    EXPECT_EQ(run.raw(), 1000);
    EXPECT_EQ(run.result, 1000 >> 5);
}

TEST(KvPass, SecondPassRunsInsideTheBand) {
    struct Case {
        int r1;
        bool pass2;
    };
    const Case cases[] = {{767, false}, {768, true}, {8000, true}, {8001, false}};
    for (const Case& c : cases) {
        Script s;
        s.candidates = {10};
        s.stages[10] = verified_as(c.r1);
        PassRun run(s);
        EXPECT_EQ(!rotations_verified(s, 2).empty(), c.pass2) << c.r1;
        // Pass 2 sees the same script, so the mean equals the first result.
        EXPECT_EQ(run.raw(), c.r1);
        // The descriptors are back in their places, the first count stashed.
        EXPECT_EQ(run.st.first.minutiae, run.st.store1);
        EXPECT_EQ(run.st.second.minutiae, run.st.store2);
        EXPECT_EQ(run.st.first.count, 0);
        EXPECT_EQ(run.st.stashedCount, 10);
    }
}

}  // namespace
