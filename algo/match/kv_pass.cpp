// One matching pass: pair lists, correspondences, rotation candidates, then
// for each candidate rotation the alignment search, refinement and
// verification; the pass keeps the best verified result.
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

struct PassLists {
    const PairEx* refPairs;
    const PairEx* otherPairs;
    KvCorrespondenceArea* corr;
    int refCount;    // pairs of the reference list
    int otherCount;  // pairs of the other list that the search walks
    int pairLimit;
};

}  // namespace

extern "C" int Match1old_new(MatchingEx* st, int pass) {
    KvWorkArea* work = st->work;
    MinutiaSetEx& ref = st->first;
    MinutiaSetEx& oth = st->second;
    const int refCount = st->stashedCount;
    const int othCount = oth.count;

    PassLists lists{};
    if (pass == 1) {
        if (st->refPairCount <= 3) return 0;
        lists.refPairs = st->refPairs;
        lists.otherPairs = st->otherPairs;
        lists.corr = &work->corr;
        lists.refCount = st->refPairCount;
        lists.otherCount = kv_other_list_pass1(st);
        lists.pairLimit = st->pairLimit;
    } else {
        if (st->p2RefCount < 4) return 0;
        lists.refPairs = st->p2Ref;
        lists.otherPairs = st->p2Other;
        lists.corr = st->p2Corr;
        lists.refCount = st->p2RefCount;
        lists.otherCount = st->p2OtherCount;
        lists.pairLimit = st->p2Limit;
    }
    if (lists.otherCount <= 2) return 0;
    const int normOther = lists.otherCount < kKvPairLimit ? lists.otherCount : kKvPairLimit;
    const int normRef = lists.refCount < kKvPairLimit ? lists.refCount : kKvPairLimit;

    KvCorrespondenceArea* corr = lists.corr;
    const int nMatches = kvRemo6_New(st, lists.otherCount, oth.minutiae, corr, pass);

    int32_t rotations[kKvMaxCandidates + 1];
    kvG_12ExNew(corr, rotations, st);

    KvSingularSlots slots;
    int32_t best = -1;
    int bestRotation = 0;
    if (rotations[0] == -1) {
        kvCompareSingualarsEx(&slots, oth.singulars, oth.singularCount, ref.singulars,
                              ref.singularCount);
        best = kvSingualarsPoints(&slots, 0);
    } else {
        MinutiaEx* rotated = work->loop.rotated;
        SingularEx* rotSing = work->loop.rotatedSingular;
        TriedRotations tried;
        int nCand = 0;
        while (rotations[nCand] != -1) ++nCand;

        for (int ci = 0; ci < nCand; ++ci) {
            const bool lastCandidate = ci == nCand - 1;
            // Keeps the largest result; the earliest of equal results, except
            // that the last candidate wins a tie.
            auto keep = [&](int32_t result, int rotation) {
                if (result > best || (lastCandidate && result >= best)) {
                    best = result;
                    bestRotation = rotation;
                }
            };
            int r = rotations[ci] & 255;
            tried.add(r);
            bool retry = false;
            int32_t retryU = 0;
            for (;;) {
                // a. Rotate the other set about the frame centre.
                int32_t centre[2] = {0, 0};
                if (r == 0) {
                    std::memcpy(rotated, oth.minutiae, sizeof(MinutiaEx) * othCount);
                    std::memcpy(rotSing, oth.singulars, sizeof(SingularEx) * oth.singularCount);
                } else {
                    centre[0] = g_iImageSize / 2;
                    centre[1] = g_iImageSize / 2;
                    kvComp0(rotated, oth.minutiae, othCount, centre, r);
                    kvComp1Ex(rotSing, oth.singulars, oth.singularCount, r);
                }
                // b, c. Singular pairing and translation candidates.
                kvCompareSingualarsEx(&slots, rotSing, oth.singularCount, ref.singulars,
                                      ref.singularCount);
                int32_t cand[8] = {centre[0], centre[1], 0, 0, 0, 0, 0, 0};
                const int nShift = kvFindShiftsEx(rotated, othCount, ref.minutiae, refCount, &slots,
                                                  corr->list, nMatches, cand, r,
                                                  st->shiftTolerance, work);
                if (nShift <= 0) {
                    keep(kvSingualarsPoints(&slots, 0), r);
                    break;
                }
                // d. Score every translation; the first of equal scores wins.
                int32_t prevY = 0, prevX = 0, bestScore = -1;
                int bestShift = 0;
                for (int k = 0; k < nShift; ++k) {
                    kvAlloc1(rotated, othCount, cand[2 * k + 1] - prevX, cand[2 * k] - prevY);
                    prevY = cand[2 * k];
                    prevX = cand[2 * k + 1];
                    const int32_t score = kvTestMEx(ref.minutiae, rotated, lists.refPairs,
                                                    lists.otherPairs, corr->list, 0);
                    if (score > bestScore) {
                        bestScore = score;
                        bestShift = k;
                    }
                }
                // e. Too weak an alignment.
                if (bestScore < 192) {
                    keep(kvSingualarsPoints(&slots, 0), r);
                    break;
                }
                // f. Move to the best translation and resolve the minutia pairs.
                const int32_t dy = cand[2 * bestShift], dx = cand[2 * bestShift + 1];
                if (bestShift != nShift - 1) {
                    kvAlloc1(rotated, othCount, dx - prevX, dy - prevY);
                    kvTestMEx(ref.minutiae, rotated, lists.refPairs, lists.otherPairs, corr->list, 0);
                }
                int32_t partial = 0, pairCount = 0;
                int32_t total = kvNewPoints(&partial, &pairCount, work, refCount, othCount,
                                            lists.pairLimit, corr->list, nMatches);
                if (normOther > 64) partial = partial * 64 / normOther;
                if (normRef > 64) total = total * 64 / normRef;
                const int32_t u = partial + total;
                // g. Gate: implausible rotations need much stronger evidence.
                if (u < (rotation_range[r] != 0 ? 192 : 2816)) {
                    keep(kvSingualarsPoints(&slots, 0), r);
                    break;
                }
                // h. Refine the alignment from the paired minutiae.
                kvAlloc1(rotSing, oth.singularCount, dx, dy);
                const int c = kvCopyRS_New(rotated, othCount, ref.minutiae, refCount, rotSing,
                                           oth.singularCount, work->loop.paired, pairCount, st);
                // A retry that changes nothing is not verified and adds nothing.
                if (retry && c == 0 && u == retryU) break;
                // (The other set's remaining pair keys have a region of their
                // own, so the verification's tables cannot reach them.)
                // j. Verify.
                const int32_t g = kvFindNext4Ex_New(rotated, othCount, ref.minutiae, refCount,
                                                    rotSing, oth.singularCount, st, lists.refPairs,
                                                    work, u, r, c, 0, pass);
                keep(g, r);
                // k. Retry at the corrected rotation once.
                const int next = (r + c) & 255;
                if (g > 0 && !retry && std::abs(c) > 2 && !tried.has(next) &&
                    !near_waiting(rotations, ci + 1, next)) {
                    tried.add(next);
                    retry = true;
                    retryU = u;
                    r = next;
                    continue;
                }
                break;
            }
        }
    }
    if (best < 0) best = 0;
    st->bestRotation = bestRotation;

    if (pass == 1 && best >= st->bandLow * 32 && best <= st->bandHigh * 32) kv_prepare_pass2(st);
    return best;
}
