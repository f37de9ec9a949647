// Alignment search of one candidate rotation: the rotated copy of the other
// set, translation candidates from two shift histograms, the score of a
// translation and the one-to-one minutia pairs of the best one.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "match/kv_types.h"

namespace {

constexpr int kShiftBins = 1024;
constexpr int kShiftMask = kShiftBins - 1;
constexpr int kSumMargin = 10;  // windowed sums are read up to 10 bins around a peak

int cos16384(int r) { return sin_x16384[(r + 64) & 255]; }
int sin16384(int r) { return sin_x16384[r & 255]; }

int abs_i(int v) { return v < 0 ? -v : v; }

// Sum of H over the 21 bins around `centre`; bins outside the histogram count 0.
int32_t mass21(const int32_t* h, int centre) {
    int32_t a = 0;
    for (int i = centre - 10; i <= centre + 10; ++i)
        if (i >= 0 && i < kShiftBins) a += h[i];
    return a;
}

// The rules of the translation score: those of kvTestMEx, or those of its
// older form kvTestM, which takes the signed length difference (reference
// minus other), always the other pair's length, and matches the relative
// angles straight when the other pair was taken reversed.
enum class WeightRule { Current, Older };

// Weight 0..257 of one correspondence after the move: 0 unless both ends
// agree within 16 direction units and 15 pixels.
template <WeightRule Rule>
inline int translation_weight(const MinutiaEx* ref, const MinutiaEx* other, const PairEx* refPairs,
                              const PairEx* otherPairs, const PairMatchEx& c, const KvSquareDelta* windows) {
    auto agrees = [&](int o, int r) {
        const int dd = static_cast<uint8_t>(ref[r].direction - other[o].direction + 16);
        const int dx = ref[r].x - other[o].x, dy = ref[r].y - other[o].y;
        return dd <= 32 && dx * dx + dy * dy <= 225;
    };
    if (!agrees(c.otherI, c.refI) || !agrees(c.otherJ, c.refJ)) return 0;
    const PairEx& p = refPairs[c.refOffset / 16];
    const PairEx& q = otherPairs[c.otherOffset / 16];

    int32_t delta;
    int len;
    if (Rule == WeightRule::Current) {
        delta = abs_i(p.d2 - q.d2);
        len = p.d2 < q.d2 ? p.length : q.length;
    } else {
        delta = p.d2 - q.d2;
        len = q.length;
    }
    const int upper = windows[len].upper;
    int cl = upper ? (delta * 128) / upper : 0;
    if (cl > 128) cl = 128;
    // A signed difference below 0 (the other pair the longer) would index
    // before the table: it counts as lengths that agree.
    if (Rule == WeightRule::Older && cl < 0) cl = 0;

    // How far the two ends disagree on the rotation, and on the relative angles.
    const int d = static_cast<int8_t>(other[c.otherJ].direction + (ref[c.refI].direction - other[c.otherI].direction) -
                                      ref[c.refJ].direction);
    const uint8_t a0 = static_cast<uint8_t>(p.angles), a2 = static_cast<uint8_t>(p.angles >> 16);
    const uint8_t b0 = static_cast<uint8_t>(q.angles), b2 = static_cast<uint8_t>(q.angles >> 16);
    const bool straight = Rule == WeightRule::Current ? c.otherI < c.otherJ : c.otherI > c.otherJ;
    int e1, e2;
    if (straight) {
        e1 = static_cast<int8_t>(a0 - b0);
        e2 = static_cast<int8_t>(a2 - b2);
    } else {
        e1 = static_cast<int8_t>(a0 - b2);
        e2 = static_cast<int8_t>(a2 - b0);
    }
    const int sigma = d * d + e1 * e1 + e2 * e2;
    const int g = sigma <= 399 ? d3d[sigma] : 469 - sigma;
    if (g <= 0) return 0;

    const uint32_t good = (static_cast<uint32_t>(g) * l_GoodOnD[cl] * 2925u) >> 9;
    const uint32_t bad =
        ((static_cast<uint32_t>(len) * 13844u + 991043u) * static_cast<uint32_t>(64 - cl) + 0x35C00000u) >> 21;
    const uint32_t div = good + bad * static_cast<uint32_t>(wBadOnL[len]);
    return div ? static_cast<int>((258u * good) / div) : 0;
}

// Translation score: start plus the weight of every active correspondence,
// each stored as its verified weight (0 for the others), up to the end mark.
template <WeightRule Rule>
int translation_score(const MinutiaEx* ref, const MinutiaEx* other, const PairEx* refPairs,
                      const PairEx* otherPairs, PairMatchEx* matches, int start) {
    const KvSquareDelta* windows = kv_square_delta();
    int score = start;
    for (PairMatchEx* c = matches; c->active >= 0; ++c) {
        c->verified = 0;
        if (!c->active) continue;
        const int w = translation_weight<Rule>(ref, other, refPairs, otherPairs, *c, windows);
        if (w == 0) continue;
        c->verified = static_cast<uint8_t>(w);
        score += w;
    }
    return score;
}

}  // namespace

extern "C" {

void kvComp0(MinutiaEx* out, const MinutiaEx* in, int n, int32_t centre[2], int rotation) {
    if (!out || !in || !centre) return;
    const int32_t c = cos16384(rotation), s = sin16384(rotation);
    for (int i = 0; i < n; ++i) {
        const MinutiaEx& p = in[i];
        MinutiaEx q = p;
        // Rounded to nearest, halves upwards; the bias keeps the shifted value positive.
        q.y = ((c * p.y - s * p.x + 0x40002000) >> 14) - 65536;
        q.x = ((c * p.x + s * p.y + 0x40002000) >> 14) - 65536;
        q.direction = static_cast<uint8_t>(p.direction + rotation);
        q.flags[0] = q.flags[1] = q.flags[2] = 0;
        out[i] = q;
    }
    // Offset that turns the rotation about the origin into one about the centre.
    const int32_t c0 = centre[0], c1 = centre[1];
    const int32_t ry = (c * c0 - s * c1) >> 14;
    const int32_t vx = c * c1 + s * c0;
    int32_t rx = vx >= 0 ? vx / 16384 : -((-vx + 16383) / 16384);  // floor
    if (rx < 0) rx -= 1;
    centre[0] = c0 - ry;
    centre[1] = c1 - rx;
}

int kvWeightHistogram(int32_t* centre, int32_t* lowest, int32_t* highest, int threshold) {
    if (!centre || !lowest || !highest) return 0;
    // Sums outside the occupied range take no part in the centroid.
    for (int k = -10; k <= 10; ++k) {
        int32_t* p = centre + k;
        if (p < lowest || p > highest) *p = 0;
    }
    int32_t h = 0, moment = 0;
    for (int k = -10; k <= 10; ++k) {
        const int32_t v = centre[k] - threshold;
        if (v > 0) {
            h += v;
            moment += k * v;
        }
    }
    if (h <= 0) return 0;  // an empty window has no centroid: no shift
    int32_t m = moment + 64 * h + h / 2;
    while (h > 2048) {
        m >>= 1;
        h >>= 1;
    }
    const uint32_t q = static_cast<uint32_t>(m) * dwMulMap24[h];
    return static_cast<int32_t>(q >> 24) - 64;
}

int kvComp2(int32_t* hist, int32_t* peaks) {
    if (!hist || !peaks) return 0;
    return kv_shift_peaks(hist, peaks, 0, kShiftBins - 1);
}

}  // extern "C"

int kv_shift_peaks(int32_t* hist, int32_t* peaks, int lowest, int highest) {
    hist[1014] = 1;  // end guard of the search below
    // Bins below `lowest` and above `highest` are known to be 0.
    int first = lowest > 10 ? (lowest < 1014 ? lowest : 1014) : 10;
    while (first < 1014 && hist[first] == 0) ++first;
    int last = highest < 1013 ? highest : 1013;
    while (last >= first && hist[last] == 0) --last;
    if (last < first) return 0;  // empty histogram
    for (int i = first - 5; i < first; ++i)
        if (i < 10) hist[i] = 0;
    for (int i = last + 1; i <= last + 5; ++i)
        if (i > 1013) hist[i] = 0;

    // Windowed sums over first..last (with room for the centroid window on
    // both sides). Sums outside first..last are never read before the
    // centroid step sets them to 0, so the array is not cleared.
    int32_t sums[kShiftBins + 2 * kSumMargin];
    int32_t* S = sums + kSumMargin;
    int32_t total = 0, window = 0;
    for (int i = first - 5; i <= first + 4; ++i)
        if (i >= 0) window += hist[i];
    int P = first;
    for (int i = first; i <= last; ++i) {
        if (i + 5 < kShiftBins) window += hist[i + 5];
        S[i] = window;
        if (i - 5 >= 0) window -= hist[i - 5];
        total += hist[i];
        if (S[i] > S[P]) P = i;
    }

    const int P1 = P + kvWeightHistogram(S + P, S + first, S + last, 2 * S[P] / 3);
    const int32_t a1 = mass21(hist, P1);
    if (a1 <= 128) return 0;
    peaks[0] = P1;
    peaks[1] = a1;
    if (a1 > 896 && 2 * a1 < total) {
        int Q = -1;
        for (int i = first + 1; i <= P1 - 13; ++i)
            if (Q < 0 || S[i] > S[Q]) Q = i;
        for (int i = P1 + 13; i <= last - 2; ++i)
            if (Q < 0 || S[i] > S[Q]) Q = i;
        if (Q >= 0 && S[Q] >= S[Q - 1] && S[Q] >= S[Q + 1] && 3 * S[Q] > 2 * S[P]) {
            const int Q1 = Q + kvWeightHistogram(S + Q, S + first, S + last, 2 * S[Q] / 3);
            const int32_t a2 = mass21(hist, Q1);
            if (3 * a2 > 2 * a1 && abs_i(Q1 - P1) > 10) {
                peaks[2] = Q1;
                peaks[3] = a2;
                return 2;
            }
        }
    }
    return 1;
}

extern "C" {

int kvFindShiftsEx(const MinutiaEx* other, int otherCount, const MinutiaEx* ref, int refCount,
                   const KvSingularSlots* slots, PairMatchEx* matches, int matchCount,
                   int32_t* cand, int rotation, int tolerance, KvWorkArea* work) {
    if (!other || !ref || !matches || !cand || !work) return 0;
    (void)otherCount;
    (void)refCount;
    int32_t* hx = work->loop.shiftX;
    int32_t* hy = work->loop.shiftY;
    std::memset(hx, 0, sizeof work->loop.shiftX);
    std::memset(hy, 0, sizeof work->loop.shiftY);
    // The centre offset lands in the middle of the histograms.
    const int ey = cand[0] - 512, ex = cand[1] - 512;
    // Range of the bins that received votes; all others stay 0.
    int loX = kShiftBins, hiX = -1, loY = kShiftBins, hiY = -1;

    for (int k = 0; k < matchCount; ++k) {
        PairMatchEx& c = matches[k];
        const int implied = static_cast<uint8_t>(c.refDir - c.otherDir);
        c.active = static_cast<uint8_t>(implied - rotation + 9) < 19 ? 1 : 0;
        if (!c.active) continue;
        const int dx1 = ref[c.refI].x - other[c.otherI].x, dx2 = ref[c.refJ].x - other[c.otherJ].x;
        const int dy1 = ref[c.refI].y - other[c.otherI].y, dy2 = ref[c.refJ].y - other[c.otherJ].y;
        if (abs_i(dx1 - dx2) > tolerance || abs_i(dy1 - dy2) > tolerance) continue;
        const int v = byte_127[c.weight1] + byte_127[c.weight2];
        const int bx = ((dx1 + dx2) / 2 - ex) & kShiftMask, by = ((dy1 + dy2) / 2 - ey) & kShiftMask;
        hx[bx] += v;
        hy[by] += v;
        loX = std::min(loX, bx), hiX = std::max(hiX, bx);
        loY = std::min(loY, by), hiY = std::max(hiY, by);
    }
    matches[matchCount].active = kKvMatchEnd;

    if (slots) {
        for (const KvSingularPair& sp : slots->slot) {
            if (!sp.ref || !sp.other) continue;
            for (int u = -10; u <= 10; ++u) {
                const int bx = (sp.ref->x - sp.other->x - ex + u) & kShiftMask;
                const int by = (sp.ref->y - sp.other->y - ey + u) & kShiftMask;
                hx[bx] += 4;
                hy[by] += 4;
                loX = std::min(loX, bx), hiX = std::max(hiX, bx);
                loY = std::min(loY, by), hiY = std::max(hiY, by);
            }
        }
    }

    int32_t px[4], py[4];
    const int nx = kv_shift_peaks(hx, px, loX, hiX);
    const int ny = kv_shift_peaks(hy, py, loY, hiY);
    if (nx == 0 || ny == 0) return 0;
    // With two peaks the second one is tried first.
    const int xs[2] = {nx == 2 ? px[2] : px[0], px[0]};
    const int ys[2] = {ny == 2 ? py[2] : py[0], py[0]};
    int n = 0;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            cand[2 * n] = ey + ys[j];
            cand[2 * n + 1] = ex + xs[i];
            ++n;
        }
    return n;
}

void kvAlloc1(void* records, int n, int dx, int dy) {
    if (!records) return;
    // MinutiaEx and SingularEx both begin with int32 y, int32 x in 16 bytes.
    auto* p = static_cast<uint8_t*>(records);
    for (int i = 0; i < n; ++i, p += 16) {
        int32_t yx[2];
        std::memcpy(yx, p, sizeof yx);
        yx[0] += dy;
        yx[1] += dx;
        std::memcpy(p, yx, sizeof yx);
    }
}

int kvTestMEx(const MinutiaEx* ref, const MinutiaEx* other, const PairEx* refPairs,
              const PairEx* otherPairs, PairMatchEx* matches, int start) {
    if (!ref || !other || !refPairs || !otherPairs || !matches) return start;
    return translation_score<WeightRule::Current>(ref, other, refPairs, otherPairs, matches, start);
}

int kvTestM(const MinutiaEx* ref, const MinutiaEx* other, const PairEx* refPairs,
            const PairEx* otherPairs, PairMatchEx* matches, int start) {
    if (!ref || !other || !refPairs || !otherPairs || !matches) return start;
    return translation_score<WeightRule::Older>(ref, other, refPairs, otherPairs, matches, start);
}

// The older walk: every verified weight is cleared first, then the active
// correspondences are weighed. Same weights and score as kvTestMEx.
int kvTestMEx_bk(const MinutiaEx* ref, const MinutiaEx* other, const PairEx* refPairs,
                 const PairEx* otherPairs, PairMatchEx* matches, int start) {
    if (!ref || !other || !refPairs || !otherPairs || !matches) return start;
    const KvSquareDelta* windows = kv_square_delta();
    int n = 0;
    for (; matches[n].active >= 0; ++n) matches[n].verified = 0;
    int score = start;
    for (int k = 0; k < n; ++k) {
        PairMatchEx& c = matches[k];
        if (!c.active) continue;
        const int w = translation_weight<WeightRule::Current>(ref, other, refPairs, otherPairs, c, windows);
        c.verified = static_cast<uint8_t>(w);
        score += w;
    }
    return score;
}

int kvNewPoints(int32_t* partial, int32_t* pairCount, KvWorkArea* work, int refCount,
                int otherCount, int pairLimit, const PairMatchEx* matches, int matchCount) {
    if (!partial || !pairCount || !work || (!matches && matchCount > 0)) return 0;
    KvPairSlot* slots = work->loop.slots;
    KvOtherEntry* others = work->loop.others;
    constexpr int kSlotCap = static_cast<int>(sizeof work->loop.slots / sizeof(KvPairSlot));
    for (int r = 0; r < refCount; ++r) slots[r] = {0, 0xFFFF, 0};
    int next = refCount;

    // 1. Chains of (other minutia, accumulated weight) under each reference minutia.
    auto add = [&](int r, int o, int e) {
        int s = r;
        if (slots[s].other == 0xFFFF) {
            slots[s] = {e, static_cast<uint16_t>(o), 0};
            return;
        }
        for (;;) {
            if (slots[s].other == o) {
                slots[s].weight += e;
                return;
            }
            if (!slots[s].link) break;
            s = slots[s].link;
        }
        if (next >= kSlotCap) return;  // cannot happen: two ends per correspondence
        slots[next] = {e, static_cast<uint16_t>(o), 0};
        slots[s].link = static_cast<uint16_t>(next++);
    };
    for (int k = 0; k < matchCount; ++k) {
        const PairMatchEx& c = matches[k];
        if (c.verified == 0) continue;
        add(c.refI, c.otherI, c.verified);
        add(c.refJ, c.otherJ, c.verified);
    }

    // 2. Every other minutia takes the reference minutia that weighs most for it.
    int32_t weight[kKvMaxMinutiae];
    for (int o = 0; o < otherCount; ++o) {
        others[o] = {static_cast<uint8_t>(o), 0xFF, 0};
        weight[o] = 0;
    }
    for (int r = 0; r < refCount; ++r) {
        if (slots[r].other == 0xFFFF) continue;
        int best = r;
        for (int s = slots[r].link; s; s = slots[s].link)
            if (slots[s].weight > slots[best].weight) best = s;
        const int o = slots[best].other;
        if (o < otherCount && slots[best].weight > weight[o]) {
            others[o].ref = static_cast<uint8_t>(r);
            weight[o] = slots[best].weight;
        }
    }

    // 3. Only correspondences whose both ends agree with that choice count.
    for (int o = 0; o < otherCount; ++o) weight[o] = 0;
    int32_t total = 0;
    bool limit_seen = false;
    for (int k = 0; k < matchCount; ++k) {
        const PairMatchEx& c = matches[k];
        if (!limit_seen && c.otherOffset / 16 >= pairLimit) {
            *partial = total;
            limit_seen = true;
        }
        if (c.verified == 0) continue;
        if (others[c.otherI].ref != c.refI || others[c.otherJ].ref != c.refJ) continue;
        total += c.verified;
        weight[c.otherI] += c.verified;
        weight[c.otherJ] += c.verified;
    }
    if (!limit_seen) *partial = total;

    // 4. The paired minutiae in other-index order.
    int n = 0;
    for (int o = 0; o < otherCount; ++o) {
        const uint16_t w = static_cast<uint16_t>(weight[o] > 0xFFFF ? 0xFFFF : weight[o]);
        others[o].weight = w;
        if (weight[o] > 0) work->loop.paired[n++] = {static_cast<uint8_t>(o), others[o].ref, w};
    }
    *pairCount = n;
    return total;
}

}  // extern "C"
