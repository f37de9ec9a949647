// One matching pass: pair lists, correspondences, rotation candidates, then
// for each candidate rotation the alignment search, refinement and
// verification; the pass keeps the best result.
#include <cstdlib>
#include <cstring>

#include "match/kv_types.h"

namespace {

inline int signed_byte(int v) { return static_cast<int8_t>(static_cast<uint8_t>(v)); }

// Rotations tried in this pass, compared as bytes.
struct TriedRotations {
    int rot[kKvMaxTried];
    int n = 0;
    void add(int r) {
        if (n < kKvMaxTried) rot[n++] = r & 255;
    }
    bool has(int r) const {
        for (int k = 0; k < n; ++k)
            if (rot[k] == (r & 255)) return true;
        return false;
    }
};

// True when r lies within +-1 of a rotation still waiting in the list.
bool near_waiting(const int32_t* rotations, int from, int r) {
    for (int k = from; rotations[k] != -1; ++k)
        if (std::abs(signed_byte(rotations[k] - r)) <= 1) return true;
    return false;
}

// What the rotation loop of one pass works on.
struct PassContext {
    MatchingEx* st;
    int pass;
    const PairEx* refPairs;
    const PairEx* otherPairs;
    KvCorrespondenceArea* corr;
    int matchCount;
    int refPairCount;    // pairs of the reference list
    int otherPairCount;  // pairs of the other list that the search walks
    int pairLimit;
};

struct RotationResult {
    int32_t result = 0;     // verified result, or the singular-point score
    bool verified = false;  // the alignment passed every gate and was verified
    bool skipped = false;   // a retry that changed nothing: no result at all
    int correction = 0;     // rotation correction of the refinement
    int32_t u = 0;          // search score the verification was entered with
};

// Steps a to j for rotation r. retryOf is the search score of the verification
// that asked for this rotation, or null for a rotation from the list.
RotationResult try_rotation(const PassContext& p, int r, const int32_t* retryOf) {
    MatchingEx* st = p.st;
    KvWorkArea* work = st->work;
    const MinutiaSetEx& ref = st->first;
    const MinutiaSetEx& oth = st->second;
    const int refCount = st->stashedCount;
    const int n = oth.count;
    MinutiaEx* rotated = work->loop.rotated;
    SingularEx* rotSing = work->loop.rotatedSingular;
    RotationResult out;

    // a. Rotate the other set about the frame centre.
    int32_t centre[2] = {0, 0};
    if (r == 0) {
        std::memcpy(rotated, oth.minutiae, sizeof(MinutiaEx) * n);
        std::memcpy(rotSing, oth.singulars, sizeof(SingularEx) * oth.singularCount);
    } else {
        centre[0] = g_iImageSize / 2;
        centre[1] = g_iImageSize / 2;
        kvComp0(rotated, oth.minutiae, n, centre, r);
        kvComp1Ex(rotSing, oth.singulars, oth.singularCount, r);
    }
    // b. Singular pairing; its score stands in when an alignment fails.
    KvSingularSlots slots;
    kvCompareSingualarsEx(&slots, rotSing, oth.singularCount, ref.singulars, ref.singularCount);
    out.result = kvSingualarsPoints(&slots, 0);

    // c. Translation candidates.
    int32_t cand[8] = {centre[0], centre[1], 0, 0, 0, 0, 0, 0};
    const int shifts = kvFindShiftsEx(rotated, n, ref.minutiae, refCount, &slots, p.corr->list,
                                      p.matchCount, cand, r, st->shiftTolerance, work);
    if (shifts <= 0) return out;

    // d. Score every translation; the first of equal scores wins.
    int32_t atY = 0, atX = 0, bestScore = -1;
    int best = 0;
    for (int k = 0; k < shifts; ++k) {
        kvAlloc1(rotated, n, cand[2 * k + 1] - atX, cand[2 * k] - atY);
        atY = cand[2 * k];
        atX = cand[2 * k + 1];
        const int32_t score = kvTestMEx(ref.minutiae, rotated, p.refPairs, p.otherPairs, p.corr->list, 0);
        if (score > bestScore) {
            bestScore = score;
            best = k;
        }
    }
    // e. Too weak an alignment.
    if (bestScore < 192) return out;

    // f. Move to the best translation and resolve the minutia pairs.
    const int32_t dy = cand[2 * best], dx = cand[2 * best + 1];
    if (best != shifts - 1) {
        kvAlloc1(rotated, n, dx - atX, dy - atY);
        kvTestMEx(ref.minutiae, rotated, p.refPairs, p.otherPairs, p.corr->list, 0);
    }
    int32_t partial = 0, pairCount = 0;
    int32_t total = kvNewPoints(&partial, &pairCount, work, refCount, n, p.pairLimit, p.corr->list,
                                p.matchCount);
    const int normOther = p.otherPairCount < kKvPairLimit ? p.otherPairCount : kKvPairLimit;
    const int normRef = p.refPairCount < kKvPairLimit ? p.refPairCount : kKvPairLimit;
    if (normOther > 64) partial = partial * 64 / normOther;
    if (normRef > 64) total = total * 64 / normRef;
    const int32_t u = partial + total;

    // g. Implausible rotations need much stronger evidence.
    if (u < (rotation_range[r] != 0 ? 192 : 2816)) return out;

    // h. Refine the alignment from the paired minutiae.
    kvAlloc1(rotSing, oth.singularCount, dx, dy);
    const int c = kvCopyRS_New(rotated, n, ref.minutiae, refCount, rotSing, oth.singularCount,
                               work->loop.paired, pairCount, st);
    if (retryOf != nullptr && c == 0 && u == *retryOf) {
        // A retry that moved nothing: its search score u is on another scale
        // than verified results, so it contributes nothing.
        out.skipped = true;
        return out;
    }
    // i. The other set's remaining pair keys have a region of their own, so
    //    the verification's work tables cannot reach them.
    // j. Verify.
    out.result = kvFindNext4Ex_New(rotated, n, ref.minutiae, refCount, rotSing, oth.singularCount,
                                   st, p.refPairs, work, u, r, c, 0, p.pass);
    out.verified = true;
    out.correction = c;
    out.u = u;
    return out;
}

}  // namespace

extern "C" int Match1old_new(MatchingEx* st, int pass) {
    if (!st) return 0;
    // 1. Pair lists.
    PassContext p{};
    p.st = st;
    p.pass = pass;
    if (pass == 1) {
        if (st->refPairCount <= 3) return 0;
        p.refPairs = st->refPairs;
        p.otherPairs = st->otherPairs;
        p.corr = &st->work->corr;
        p.refPairCount = st->refPairCount;
        p.otherPairCount = kv_other_list_pass1(st);
        p.pairLimit = st->pairLimit;
    } else {
        if (st->p2RefCount < 4) return 0;
        p.refPairs = st->p2Ref;
        p.otherPairs = st->p2Other;
        p.corr = st->p2Corr;
        p.refPairCount = st->p2RefCount;
        p.otherPairCount = st->p2OtherCount;
        p.pairLimit = st->p2Limit;
    }
    if (p.otherPairCount <= 2) return 0;

    // 2, 3. Correspondences and rotation candidates.
    p.matchCount = kvRemo6_New(st, p.otherPairCount, st->second.minutiae, p.corr, pass);
    int32_t rotations[kKvMaxCandidates + 1];
    const int candidates = kvG_12ExNew(p.corr, rotations, st);

    int32_t best = 0;
    int bestRotation = 0;
    if (candidates == 0) {
        // 4. No candidate: the singular-point score of the unrotated sets.
        KvSingularSlots slots;
        kvCompareSingualarsEx(&slots, st->second.singulars, st->second.singularCount,
                              st->first.singulars, st->first.singularCount);
        best = kvSingualarsPoints(&slots, 0);
    } else {
        // 5, 6. Every candidate, with at most one retry each; the largest result
        // wins, the earliest of equal ones except that the last candidate wins a tie.
        best = -1;
        TriedRotations tried;
        for (int ci = 0; ci < candidates; ++ci) {
            const bool last = ci == candidates - 1;
            const auto keep = [&](int32_t result, int rotation) {
                if (result > best || (last && result >= best)) {
                    best = result;
                    bestRotation = rotation;
                }
            };
            const int r = rotations[ci] & 255;
            tried.add(r);
            const RotationResult first = try_rotation(p, r, nullptr);
            keep(first.result, r);
            // k. Retry once at the corrected rotation.
            const int next = (r + first.correction) & 255;
            if (!first.verified || first.result <= 0 || std::abs(first.correction) <= 2 ||
                tried.has(next) || near_waiting(rotations, ci + 1, next))
                continue;
            tried.add(next);
            const RotationResult retry = try_rotation(p, next, &first.u);
            if (!retry.skipped) keep(retry.result, next);
        }
    }
    st->bestRotation = bestRotation;

    // 7. Pass 1 prepares pass 2 for results inside the exchange band.
    if (pass == 1 && best >= st->bandLow * 32 && best <= st->bandHigh * 32) kv_prepare_pass2(st);
    return best;
}
