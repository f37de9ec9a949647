// Placeholders for the alignment, refinement and verification stages of the
// kv matcher, so that the library links before those stages exist. They find
// no translation, so every rotation candidate falls back to the singular-point
// score. The files of those stages replace this one.
#include <cstring>

#include "match/kv_types.h"

extern "C" {

void kvComp0(MinutiaEx* out, const MinutiaEx* in, int n, int32_t centre[2], int) {
    if (n > 0) std::memcpy(out, in, sizeof(MinutiaEx) * static_cast<std::size_t>(n));
    centre[0] = 0;
    centre[1] = 0;
}

int kvFindShiftsEx(const MinutiaEx*, int, const MinutiaEx*, int, const KvSingularSlots*,
                   PairMatchEx*, int, int32_t*, int, int, KvWorkArea*) {
    return 0;
}

void kvAlloc1(void*, int, int, int) {}

int kvTestMEx(const MinutiaEx*, const MinutiaEx*, const PairEx*, const PairEx*, PairMatchEx*,
              int start) {
    return start;
}

int kvNewPoints(int32_t* partial, int32_t* pairCount, KvWorkArea*, int, int, int,
                const PairMatchEx*, int) {
    *partial = 0;
    *pairCount = 0;
    return 0;
}

int kvCopyRS_New(MinutiaEx*, int, const MinutiaEx*, int, SingularEx*, int,
                 const KvPairedMinutia*, int, MatchingEx*) {
    return 0;
}

int kvFindNext4Ex_New(MinutiaEx*, int, MinutiaEx*, int, SingularEx*, int, MatchingEx*,
                      const PairEx*, KvWorkArea*, int, int, int, int, int) {
    return 0;
}

}  // extern "C"
