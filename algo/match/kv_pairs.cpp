// Pair lists of the kv matcher. A pair (i, j) of one set is described by its
// squared length and by the angles of both minutiae relative to the line that
// joins them, which do not change under rotation and translation. Pairs are
// packed into 32-bit keys (d2 << 14 | i << 7 | j) so that one integer sort
// orders them by length, then i, then j.
#include "match/kv_types.h"

namespace {

inline bool is_end(const PairEx& r) { return r.d2 == kKvEndMark; }
inline uint32_t d2_of(const PairEx& r) { return static_cast<uint32_t>(r.d2); }

// Angle word and direction of a reference-list record.
inline void complete_reference(PairEx& r, const MinutiaEx* m, int dir) {
    const uint8_t a0 = static_cast<uint8_t>(m[r.i].direction - dir + 12);
    const uint8_t a2 = static_cast<uint8_t>(m[r.j].direction - dir - 116);
    r.angles = a0 | (0x0Fu << 8) | (static_cast<uint32_t>(a2) << 16) | (0x0Fu << 24);
    r.relJ = a2;
    r.direction = static_cast<uint8_t>(dir);
}

inline int pair_dx(const PairEx& r, const MinutiaEx* m) { return m[r.j].x - m[r.i].x; }
inline int pair_dy(const PairEx& r, const MinutiaEx* m) { return m[r.j].y - m[r.i].y; }

inline void decode_key(PairEx& r, uint32_t key) {
    r.d2 = static_cast<int32_t>(key >> 14);
    r.i = static_cast<uint8_t>((key >> 7) & 127);
    r.j = static_cast<uint8_t>(key & 127);
    r.length = 0;
    r.spare = 0;
    r.angles = 0;
    r.relJ = 0;
    r.direction = 0;
}

inline void end_list(PairEx* records, int at) {
    records[at] = PairEx{};
    records[at].d2 = kKvEndMark;
}

// Keys of keys[from..count) at or below the squared length d2 are moved first
// and sorted; returns their number.
int take_up_to(uint32_t* keys, int from, int count, uint32_t d2) {
    const int n = kvsplit_int(keys + from, count - from, (d2 << 14) | 16383u);
    kvqsort_int(keys + from, static_cast<unsigned>(n));
    return n;
}

inline uint32_t upper_cut(const PairEx& r, const KvSquareDelta* windows) {
    return d2_of(r) + windows[r.length].upper;
}

void record_box(KvBox& box, const MinutiaSetEx& set, int count) {
    box = KvBox{10000, 0, 10000, 0};
    if (count <= 0) return;
    box.firstY = set.minutiae[0].y;
    box.lastY = set.minutiae[count - 1].y;
    for (int i = 0; i < count; ++i) {
        if (set.minutiae[i].x < box.minX) box.minX = set.minutiae[i].x;
        if (set.minutiae[i].x > box.maxX) box.maxX = set.minutiae[i].x;
    }
}

}  // namespace

extern "C" {

int kvRemove2(uint32_t* keys, const MinutiaEx* m, int n, uint32_t cut) {
    if (!keys || !m) return 0;
    if (n > kKvPairMinutiae) n = kKvPairMinutiae;
    int k = 0;
    for (int i = 0; i + 1 < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            const int dx = m[j].x - m[i].x, dy = m[j].y - m[i].y;
            const uint32_t d2 = static_cast<uint32_t>(dx * dx + dy * dy);
            if (d2 <= cut)
                keys[k++] = (d2 << 14) | (static_cast<uint32_t>(i) << 7) | static_cast<uint32_t>(j);
        }
    }
    return k;
}

void kvGCC_4(PairEx* out, const uint32_t* keys, int n) {
    if (!out || !keys) return;
    for (int k = 0; k < n; ++k) decode_key(out[k], keys[k]);
}

void kvGCC_2(PairEx* records, const uint32_t* keys, int from, int to) {
    if (!records || !keys) return;
    int root = 35;
    if (from > 0 && records[from - 1].length > root) root = records[from - 1].length;
    for (int k = from; k < to; ++k) {
        decode_key(records[k], keys[k]);
        const uint32_t d2 = d2_of(records[k]);
        if (d2 < 1225) {
            records[k].length = sqrt35Smap[d2];
        } else {
            while (static_cast<uint32_t>(root * root) < d2) ++root;
            records[k].length = static_cast<uint16_t>(root);
        }
    }
    end_list(records, to);
}

int kvRemove0(PairEx* records, const MinutiaEx* m) {
    if (!records || !m) return 0;
    int root = 2, k = 0;
    for (; !is_end(records[k]) && d2_of(records[k]) <= 4095; ++k) {
        PairEx& r = records[k];
        while (static_cast<uint32_t>(root * root) < d2_of(r)) ++root;
        r.length = static_cast<uint16_t>(root);
        complete_reference(r, m, kvGetPixelDirectionShort(pair_dx(r, m), pair_dy(r, m)));
    }
    return k;
}

int kvG_10(PairEx* records, const MinutiaEx* m) {
    if (!records || !m) return 0;
    int root = 64, k = 0;
    for (; !is_end(records[k]); ++k) {
        PairEx& r = records[k];
        while (static_cast<uint32_t>(root * root) < d2_of(r)) ++root;
        r.length = static_cast<uint16_t>(root);
        complete_reference(r, m, kvGetPixelDirectionDown(pair_dx(r, m), pair_dy(r, m)) & 255);
    }
    return k;
}

int kvRemo3(const PairEx* records, int n, uint32_t value) {
    if (!records) return 0;
    int lo = 0, hi = n;  // first record above value in [lo, hi]
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (d2_of(records[mid]) <= value)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

int kvAlloc3(PairEx* records, const MinutiaEx* m) {
    if (!records || !m) return 0;
    int k = 0;
    for (; !is_end(records[k]) && d2_of(records[k]) <= 4095; ++k)
        complete_reference(records[k], m,
                           kvGetPixelDirectionShort(pair_dx(records[k], m), pair_dy(records[k], m)));
    return k;
}

int kvG_11(PairEx* records, uint32_t cut, const MinutiaEx* m) {
    if (!records || !m) return 0;
    int k = 0;
    for (; !is_end(records[k]) && d2_of(records[k]) <= cut; ++k)
        complete_reference(records[k], m,
                           kvGetPixelDirectionDown(pair_dx(records[k], m), pair_dy(records[k], m)) & 255);
    return k;
}

int kvFindNext6Ex(MatchingEx* state) {
    if (!state) return 0;
    const MinutiaSetEx& set = state->first;
    record_box(state->box1, set, set.count);
    uint32_t* keys = state->work->keys;
    PairEx* list = state->refPairs;
    int k = kvRemove2(keys, set.minutiae, set.count, state->refCut);
    kvqsort_int(keys, static_cast<unsigned>(k));
    if (k > kKvMaxPairs) k = kKvMaxPairs;
    kvGCC_4(list, keys, k);
    end_list(list, k);
    state->refPairCount = k;
    if (k == 0) return 0;
    const int near = kvRemove0(list, set.minutiae);
    kvG_10(list + near, set.minutiae);
    state->refCut = upper_cut(list[k - 1], kv_square_delta());
    return k;
}

void kvInitLatentEx(MatchingEx* state) {
    if (!state) return;
    kvInitMulMap();
    state->refCut = kKvRefCut;
    kvFindNext6Ex(state);
    state->stashedCount = state->first.count;
    state->first.count = 0;
    state->distWeights = cOffset2DPoints12;
    state->distWeightsLength = 128;
    state->shiftTolerance = 13;
    state->pairWindow = 12;
    state->voteInit[0] = 2;
    state->voteInit[1] = 0;
}

}  // extern "C"

int kv_other_list_pass1(MatchingEx* state) {
    const int ka = state->refPairCount;
    const PairEx* a = state->refPairs;
    uint32_t* keys = state->otherKeys;
    const MinutiaSetEx& other = state->second;
    const int kb = kvRemove2(keys, other.minutiae, other.count, kKvOtherCut);
    state->otherKeyCount = kb;

    // Pairs of the other set up to the length of the 350th reference pair.
    const int ref350 = ka < kKvPairLimit ? ka : kKvPairLimit;
    int h = take_up_to(keys, 0, kb, d2_of(a[ref350 - 1]));
    int limit;
    if (h >= kKvMaxPairs) {
        h = kKvMaxPairs;
        limit = kKvPairLimit;
    } else if (ka <= kKvPairLimit) {
        limit = h < kKvPairLimit ? h : kKvPairLimit;
    } else if (h < kKvPairLimit) {
        // Too few: extend by the tolerance of ever longer reference pairs.
        limit = h;
        int o = kKvPairLimit;
        while (h < kb) {
            h += take_up_to(keys, h, kb, upper_cut(a[o - 1], kv_square_delta()));
            if (h >= kKvPairLimit) {
                h = kKvPairLimit;
                break;
            }
            if (o >= ka) break;
            o = o + 100 < ka ? o + 100 : ka;
        }
    } else {
        limit = kKvPairLimit;
    }
    state->pairLimit = limit;
    state->otherPairCount = h;
    kvGCC_2(state->otherPairs, keys, 0, h);
    return h;
}

void kv_prepare_pass2(MatchingEx* state) {
    const int ka = state->refPairCount;
    const PairEx* a = state->refPairs;
    PairEx* b = state->otherPairs;
    uint32_t* keys = state->otherKeys;
    const int kb = state->otherKeyCount;
    const int h = state->otherPairCount;
    const int g = kb < kKvMaxPairs ? kb : kKvMaxPairs;
    state->p2OtherCount = 0;
    if (g <= 0 || ka <= 0) return;

    // The rest of the other set's pairs, in order, up to 1399.
    if (h < g) {
        kvqsort_int(keys + h, static_cast<unsigned>(kb - h));
        kvGCC_2(b, keys, h, g);
    }

    // Reference pairs that pass 2 walks: those not longer than the other
    // list's 350th pair, extended up to its longest pair while fewer than 350.
    const int l = kvRemo3(a, ka, d2_of(b[(g < kKvPairLimit ? g : kKvPairLimit) - 1]));
    int count = l;
    if (l < kKvPairLimit && g > kKvPairLimit) {
        count = l + kvRemo3(a + l, ka - l, d2_of(b[g - 1]));
        if (count > kKvPairLimit) count = kKvPairLimit;
    }
    if (count <= 0) return;  // nothing to walk: pass 2 does not run
    const int cutIndex = count - 1;

    state->p2RefCount = g;
    state->p2Limit = l < kKvPairLimit ? l : kKvPairLimit;
    state->p2Cut = upper_cut(a[cutIndex], kv_square_delta());

    // The other set's pairs become the reference list of pass 2.
    const int near = kvAlloc3(b, state->second.minutiae);
    const int far = kvG_11(b + near, state->p2Cut, state->second.minutiae);
    end_list(b, near + far);

    state->p2Ref = b;
    state->p2Other = state->refPairs;
    state->p2Corr = &state->work->corr;
    state->p2Consumed = 0;
    record_box(state->box2, state->second, state->second.count);
    state->p2OtherCount = count;
}
