// The kv matcher's frame: the entry point, the state, the unpacking of an
// ID-card template into a minutia set, the curvature weights and the two-pass
// driver with its exchange of the two sets.
#include <cstdlib>
#include <cstring>
#include <new>

#include "match/kv_types.h"

namespace {

constexpr int kCountByte = 19;
constexpr int kQualityByte = 6;
constexpr int kSingularStart = 22;
constexpr int kMinutiaStart = 31;

}  // namespace

extern "C" {

int kvP_FeatureMatch(const unsigned char* a, const unsigned char* b, float* score) {
    if (score == nullptr) return 1;
    *score = 0.0f;
    if (a == nullptr || b == nullptr) return 1;
    MatchingEx state;
    std::memset(&state, 0, sizeof state);
    if (a[kCountByte] == 0 || b[kCountByte] == 0) return 1;
    kvDefaultHMEx(&state);
    kvUnpackMinutiaesEx_U(&state.first, a);
    kvMatchPackedEx(&state, b);
    kvDeleteMatchingEx(&state);  // frees the comparison's work area
    const int32_t raw = state.rawScore;
    *score = raw > 65536 ? 1.0f : static_cast<float>(static_cast<double>(raw) / 65536.0);
    return 1;
}

void kvDefaultHMEx(MatchingEx* state) {
    if (!state) return;
    state->first.minutiae = state->store1;
    state->first.singulars = state->singular1;
    state->second.minutiae = state->store2;
    state->second.singulars = state->singular2;
    state->work = nullptr;
    state->ownedWork = nullptr;
    state->bandLow = 24;
    state->bandHigh = 250;
}

// Each comparison has a work area of its own, allocated here and freed by
// kvDeleteMatchingEx, so comparisons on several threads never share one. The
// area is not cleared: every list is written before it is read. 0 when the
// area cannot be allocated (nothing is bound then).
int kvCreateMatchingEx(MatchingEx* state) {
    if (!state) return 0;
    KvWorkArea* w = new (std::nothrow) KvWorkArea;
    if (w == nullptr) return 0;
    state->ownedWork = w;
    kv_bind_work_area(state, w);
    return 1;
}

int kvDeleteMatchingEx(MatchingEx* state) {
    if (!state) return -1;
    delete state->ownedWork;
    state->ownedWork = nullptr;
    state->work = nullptr;
    return 0;
}

int kvUnpackMinutiaesEx_U(MinutiaSetEx* set, const unsigned char* t) {
    if (!set || !t) return -1;
    const uint8_t q = t[kQualityByte];
    set->quality = q == 0 ? 32 : (q == 20 ? 40 : q);

    // Up to three singular points; an all-zero triple or the empty mark
    // (x 255, y 511) ends the list.
    int ns = 0;
    for (; ns < kKvMaxSingular; ++ns) {
        const uint8_t* p = t + kSingularStart + 3 * ns;
        const int y = ((p[2] & 1) << 8) | p[1];
        const int x = p[0];
        if (x + y == 0 || x + y == 766) break;
        SingularEx& s = set->singulars[ns];
        std::memset(&s, 0, sizeof s);
        s.y = y;
        s.x = x;
    }
    set->singularCount = ns;

    // Minutiae as words y:9 | x:8 (bits 8..15) | direction:8, sorted by y, x, direction.
    const int n = t[kCountByte] < kKvMaxMinutiae ? t[kCountByte] : kKvMaxMinutiae;
    uint32_t words[kKvMaxMinutiae];
    for (int i = 0; i < n; ++i) {
        const uint8_t* p = t + kMinutiaStart + 4 * i;
        const int degrees = p[2] + 256 * ((p[3] >> 1) & 1);
        words[i] = (static_cast<uint32_t>(p[3] & 1) << 31) | (static_cast<uint32_t>(p[1]) << 23) |
                   (static_cast<uint32_t>(p[0]) << 8) | dir360to256[degrees];
    }
    kvqsort_int(words, static_cast<unsigned>(n));

    // Drop a minutia within squared distance 2 of the one before it.
    int kept = 0;
    int prevX = 2000, prevY = 2000;
    for (int i = 0; i < n; ++i) {
        const int y = static_cast<int>(words[i] >> 23);
        const int x = static_cast<int>((words[i] >> 8) & 0xFF);
        const int dx = x - prevX, dy = y - prevY;
        prevX = x;
        prevY = y;
        if (dx * dx + dy * dy <= 2) continue;
        MinutiaEx& m = set->minutiae[kept++];
        std::memset(&m, 0, sizeof m);
        m.y = y;
        m.x = x;
        m.direction = static_cast<uint8_t>(words[i]);
        m.cls = 63;
    }
    set->count = kept;
    kvTT2013_U(set->minutiae, set->minutiae + kept);
    return 0;
}

// Curvature weight of each minutia from its nearest neighbour along the ridge
// flow (neighbours across the flow are skipped): about |direction change| * 128
// / (distance + 8).
void kvTT2013_U(MinutiaEx* first, MinutiaEx* end) {
    if (!first || !end) return;
    kvInitMulMap();
    for (MinutiaEx* p = first; p < end; ++p) {
        p->curvature = 16;
        int bestD2 = 4096;
        int bestDir = -1;
        auto consider = [&](const MinutiaEx* q) {
            const int dx = q->x - p->x, dy = q->y - p->y;
            const int d2 = dx * dx + dy * dy;
            if (d2 >= bestD2) return;
            const int t = (kvGetPixelDirectionShort(dx, dy) - p->direction) & 255;
            if ((t >= 48 && t <= 80) || (t >= 176 && t <= 208)) return;
            bestD2 = d2;
            bestDir = q->direction;
        };
        for (const MinutiaEx* q = p - 1; q >= first && q->y - p->y >= -64; --q) consider(q);
        for (const MinutiaEx* q = p + 1; q < end && q->y - p->y <= 64; ++q) consider(q);
        if (bestDir < 0) continue;
        const int len = bestD2 < 1226 ? sqrt35Smap[bestD2] : 2 * sqrt35Smap[bestD2 >> 2];
        const int delta = ((bestDir - p->direction + 64) & 127) - 64;
        const uint32_t w = (static_cast<uint32_t>(std::abs(delta)) * dwMulMap24[len + 8]) >> 17;
        p->curvature = static_cast<uint8_t>(w > 255 ? 255 : w);
    }
}

int kvMatchPackedEx(MatchingEx* state, const unsigned char* b) {
    if (!state || !b) return 0;
    kvUnpackMinutiaesEx_U(&state->second, b);
    if (state->second.count <= 2) {
        state->rawScore = 0;
        return 0;
    }
    return kvMatchEx(state);
}

int kvExchangeMData_New(MinutiaSetEx* one, MinutiaSetEx* other) {
    if (!one || !other) return 0;
    const MinutiaSetEx t = *one;
    *one = *other;
    *other = t;
    return 1;
}

int kvMatchEx(MatchingEx* state) {
    if (!state) return 0;
    const KvComparisonWindows windows;  // one set of length windows for the whole comparison
    state->rawScore = 0;
    if (state->work == nullptr && kvCreateMatchingEx(state) == 0) return 0;
    kvInitLatentEx(state);

    state->p2OtherCount = 0;
    const uint32_t r1 = static_cast<uint32_t>(Match1old_new(state, 1));
    uint32_t result = r1;
    if (state->p2OtherCount != 0) {
        state->first.count = state->stashedCount;
        kvExchangeMData_New(&state->first, &state->second);
        state->stashedCount = state->first.count;
        state->first.count = 0;
        const uint32_t r2 = static_cast<uint32_t>(Match1old_new(state, 2));
        state->first.count = state->stashedCount;
        kvExchangeMData_New(&state->first, &state->second);
        state->stashedCount = state->first.count;
        state->first.count = 0;
        result = (r1 + r2) >> 1;
    }
    state->rawScore = static_cast<int32_t>(result);
    return static_cast<int>(result >> 5);
}

}  // extern "C"

void kv_bind_work_area(MatchingEx* state, KvWorkArea* w) {
    state->work = w;
    std::memset(w->guardHigh, 0xFF, sizeof w->guardHigh);
    std::memset(w->guardLow, 0, sizeof w->guardLow);
    state->refPairs = w->refPairs;
    state->refPairs[0].d2 = kKvEndMark;
    state->otherPairs = w->otherPairs;
    state->otherKeys = w->keys;
    state->p2Ref = w->otherPairs;
}
