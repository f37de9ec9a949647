// Singular points of the kv matcher: rotated copies, pairing across the two
// sets, the small score they give when no minutia alignment is found, and the
// rotation they propose when the rotation histogram is weak.
#include <cstdlib>

#include "match/kv_types.h"

namespace {

inline int signed_byte(int v) { return static_cast<int8_t>(static_cast<uint8_t>(v)); }

inline uint32_t distance2(const SingularEx& a, const SingularEx& b) {
    const int dx = a.x - b.x, dy = a.y - b.y;
    return static_cast<uint32_t>(dx * dx + dy * dy);
}

}  // namespace

extern "C" {

void kvComp1Ex(SingularEx* out, const SingularEx* in, int count, int rotation) {
    if (!out || !in) return;
    const int32_t c = sin_x16384[(rotation + 64) & 255];
    const int32_t s = sin_x16384[rotation & 255];
    for (int k = 0; k < count; ++k) {
        const SingularEx p = in[k];
        const int32_t v = c * p.y - s * p.x;
        const int32_t w = c * p.x + s * p.y;
        int32_t y = v >> 14;
        if (y < 0) y += 1;
        out[k] = p;
        out[k].y = y;
        out[k].x = w / 16384;
        for (int d = 0; d < 3; ++d) out[k].dir[d] = static_cast<uint8_t>(p.dir[d] + rotation);
    }
}

int kvCompareSingualarsEx(KvSingularSlots* slots, const SingularEx* other, int otherCount,
                          const SingularEx* ref, int refCount) {
    if (!slots || (!other && otherCount > 0) || (!ref && refCount > 0)) return 0;
    *slots = KvSingularSlots{};
    if (refCount <= 0) return 0;
    int best = 15;
    for (int i = 0; i < refCount; ++i) {
        for (int j = 0; j < otherCount; ++j) {
            if (ref[i].type != other[j].type) continue;
            if (ref[i].type == 1) {
                const int d = std::abs(signed_byte(ref[i].dir[0] - other[j].dir[0]));
                if (d < best) {
                    best = d;
                    slots->slot[0] = KvSingularPair{&ref[i], &other[j]};
                }
            } else if (slots->slot[1].ref == nullptr) {
                slots->slot[1] = KvSingularPair{&ref[i], &other[j]};
            } else if (slots->slot[2].ref == nullptr) {
                slots->slot[2] = KvSingularPair{&ref[i], &other[j]};
            }
        }
    }
    return 0;
}

int kvSingualarsPoints(const KvSingularSlots* slots, int start) {
    if (!slots) return start;
    int a = start, base = 0;
    for (const KvSingularPair& pair : slots->slot) {
        if (pair.ref == nullptr) continue;
        base += 32;
        const uint32_t d2 = distance2(*pair.ref, *pair.other);
        if (d2 >= 530) continue;
        const int len = static_cast<int>(kvlsqrt(d2));
        if (pair.ref->type == 1) {
            const int delta = std::abs(signed_byte(pair.ref->dir[0] - pair.other->dir[0]));
            if (delta < 21) a += (24 - len) * (21 - delta);
        } else if (len < 16) {
            a += (24 - (len + len / 2)) * 21;
        }
    }
    return static_cast<uint32_t>(a) > static_cast<uint32_t>(base) ? a : base;
}

// Compares the lengths of a reference line and an other line. How a rotation
// would be derived from two accepted lines is not defined, so no pair of lines
// is accepted: best and rotation are left unchanged.
int kvSingualarLine(const SingularEx* a1, const SingularEx* a2, const SingularEx* b1,
                    const SingularEx* b2, int* best, int* rotation) {
    if (!a1 || !a2 || !b1 || !b2) return 0x7FFFFFFF;
    (void)best;
    (void)rotation;
    const int la = static_cast<int>(kvlsqrt(distance2(*a1, *a2)));
    const int lb = static_cast<int>(kvlsqrt(distance2(*b1, *b2)));
    return std::abs(la - lb);
}

int kvAlloc2New(int32_t* sums, MatchingEx* state, int32_t* value) {
    if (!sums || !state || !value) return -1;
    const MinutiaSetEx& refSet = state->first;
    const MinutiaSetEx& otherSet = state->second;
    const int nr = refSet.singularCount, no = otherSet.singularCount;
    if (nr <= 0 || no <= 0) return 0;
    const SingularEx* ref = refSet.singulars;
    const SingularEx* other = otherSet.singulars;

    // Lines through two points of each set (kvSingualarLine) would propose a
    // rotation here; no pair of lines is accepted, so the closest pair of
    // one-direction points decides.
    int bestMagnitude = 256, h = 0;
    for (int i = 0; i < nr; ++i)
        for (int k = 0; k < no; ++k)
            if (ref[i].type == 1 && other[k].type == 1) {
                const int d = signed_byte(ref[i].dir[0] - other[k].dir[0]);
                if (std::abs(d) < bestMagnitude) {
                    bestMagnitude = std::abs(d);
                    h = d;
                }
            }
    if (bestMagnitude >= 32) return -1;
    for (int k = -16; k <= 16; ++k) sums[(h + k) & 255] += 22;
    int at = 0;
    for (int i = 1; i < 256; ++i)
        if (sums[i] > sums[at]) at = i;
    *value = sums[at];
    return at;
}

}  // extern "C"
