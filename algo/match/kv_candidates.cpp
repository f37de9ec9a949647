// Correspondences between the two pair lists and the rotation candidates they
// vote for. A correspondence is a pair of the other set whose length and
// relative angles agree with a reference pair (straight or reversed); each
// implies a rotation, and the pairs of length 35 or more vote for it.
#include <cstdlib>
#include <cstring>

#include "match/kv_types.h"

namespace {

inline bool is_end(const PairEx& r) { return r.d2 == kKvEndMark; }

// The relative angle difference (mod 256) within the +-12 window, as the
// window offset 0..24, or -1 outside it.
inline int window_offset(uint8_t stored, int angle) {
    const int d = (stored - angle) & 255;
    return d <= 24 ? d : -1;
}

inline uint8_t angle_weight(int offset) { return cAnglePoints1[offset + 7]; }

inline int wrap(int r) { return r & 255; }

}  // namespace

extern "C" {

int kvRemo6_New(MatchingEx* state, int n, const MinutiaEx* other, KvCorrespondenceArea* out,
                int pass) {
    if (!state || !out || (!other && n > 0)) return 0;
    const PairEx* refs = pass == 1 ? state->refPairs : state->p2Ref;
    PairEx* others = pass == 1 ? state->otherPairs : state->p2Other;
    const uint32_t cut = pass == 1 ? state->refCut : state->p2Cut;
    int32_t* hist = out->hist;
    std::memset(hist, 0, sizeof out->hist);

    int count = 0, consumed = 0;
    if (n > 0) {
        uint32_t last = static_cast<uint32_t>(others[n - 1].d2);
        if (cut < last) last = cut;
        int s = 0;  // forward-only start of the reference window
        for (int r = 0; r < n; ++r) {
            PairEx& q = others[r];
            const uint32_t len2 = static_cast<uint32_t>(q.d2);
            if (len2 > last) break;

            const int t = kvGetPixelDirection(other[q.j].x - other[q.i].x, other[q.j].y - other[q.i].y);
            const int a = (other[q.i].direction - t) & 255;
            const int b = (other[q.j].direction - t - 128) & 255;
            q.angles = 0x8F000F00u | static_cast<uint32_t>((a + 12) & 255) |
                       (static_cast<uint32_t>((b + 12) & 255) << 16);
            q.direction = static_cast<uint8_t>(t);

            const KvSquareDelta win = wSquareDeltaMap[q.length];
            const int64_t low = static_cast<int64_t>(len2) - win.lower;
            const int64_t high = static_cast<int64_t>(len2) + win.upper;
            while (!is_end(refs[s]) && refs[s].d2 < low) ++s;
            if (is_end(refs[s])) break;
            consumed = r + 1;
            const bool votes = len2 >= 1225;

            for (int k = s; !is_end(refs[k]) && refs[k].d2 <= high; ++k) {
                const PairEx& p = refs[k];
                const uint8_t a1 = static_cast<uint8_t>(p.angles);
                const uint8_t a2 = static_cast<uint8_t>(p.angles >> 16);
                for (int reversed = 0; reversed < 2; ++reversed) {
                    const int d1 = window_offset(a1, reversed ? b : a);
                    const int d2 = window_offset(a2, reversed ? a : b);
                    if (d1 < 0 || d2 < 0) continue;
                    const int w1 = angle_weight(d1), w2 = angle_weight(d2);
                    const int dir = reversed ? wrap(t + 128) : t;
                    if (votes) hist[wrap(p.direction - dir)] += w1 + w2 - 14;
                    if (count >= kKvMaxMatches) continue;
                    PairMatchEx& m = out->list[count++];
                    m = PairMatchEx{};
                    m.otherI = reversed ? q.j : q.i;
                    m.otherJ = reversed ? q.i : q.j;
                    m.weight1 = static_cast<uint8_t>(w1);
                    m.weight2 = static_cast<uint8_t>(w2);
                    m.otherDir = static_cast<uint8_t>(dir);
                    m.refI = p.i;
                    m.refJ = p.j;
                    m.refAngle = p.relJ;
                    m.refDir = p.direction;
                    m.refOffset = static_cast<uint16_t>(16 * k);
                    m.otherOffset = static_cast<uint16_t>(16 * r);
                }
            }
        }
    }
    out->list[count] = PairMatchEx{};
    out->list[count].active = kKvMatchEnd;
    if (pass == 1)
        state->consumed1 = consumed;
    else
        state->p2Consumed = consumed;
    return count;
}

// Up to 8 candidate rotations, strongest peak first, ended by -1.
int kvG_12ExNew(KvCorrespondenceArea* area, int32_t* rotations, MatchingEx* state) {
    if (!area || !rotations || !state) return 0;
    const int32_t* hist = area->hist;
    int32_t* w = area->sums;
    for (int i = 0; i < 256; ++i) {
        int32_t s = 0;
        for (int k = -5; k <= 5; ++k) s += hist[wrap(i + k)];
        w[i] = s;
    }
    auto best_plausible = [w](int32_t& value) {
        int at = 0;
        value = -1;
        for (int i = 0; i < 256; ++i)
            if (rotation_range[i] != 0 && w[i] > value) {
                value = w[i];
                at = i;
            }
        return at;
    };

    int32_t bmax = w[0];
    int rho = 0;
    for (int i = 1; i < 256; ++i)
        if (w[i] > bmax) {
            bmax = w[i];
            rho = i;
        }
    if (rotation_range[rho] == 0 && bmax < 2100) rho = best_plausible(bmax);

    int32_t stop;
    if (bmax > 183) {
        stop = bmax >> 3;
    } else {
        if (bmax <= 45) {
            int32_t e = 0;
            const int r = kvAlloc2New(w, state, &e);
            if (e > bmax) {
                bmax = e;
                rho = wrap(r);
            }
            if (bmax <= 15) {
                rotations[0] = -1;
                return 0;
            }
        }
        stop = 22;
    }

    static const int kOffsets[13] = {-1, 2, -2, 3, -3, 4, -4, 5, -5, 6, -6, 7, -7};
    int peakRot[6];
    int32_t peakHeight[6];
    int peaks = 0;
    for (int k = 0;; ++k) {
        int c = rho;
        int32_t m = w[wrap(c + 1)];
        const int32_t near = static_cast<int32_t>(static_cast<int64_t>(bmax) * 31 / 32);
        if (near > m) m = near;
        int o = 1;
        for (int off : kOffsets)
            if (w[wrap(c + off)] >= m) {
                m = w[wrap(c + off)];
                o = off;
            }
        c = rotation_range[wrap(c + o)] != 0 ? c + o / 2 : rho;

        // Rounded centroid of the bins above half the peak.
        int64_t sum = 0, mass = 0;
        for (int kk = c - 9; kk <= c + 9; ++kk) {
            const int64_t v = w[wrap(kk)] - bmax / 2;
            if (v > 0) {
                sum += v * kk;
                mass += v;
            }
        }
        if (mass > 0) c = static_cast<int>((sum + 16 * mass + mass / 2) / mass - 16);
        c = wrap(c);

        peakRot[peaks] = c;
        peakHeight[peaks] = bmax;
        ++peaks;
        if (bmax > 6400 || k == 5) break;

        for (int kk = -4; kk <= 4; ++kk) w[wrap(c + kk)] = 0;
        rho = best_plausible(bmax);
        if (bmax <= stop) break;
    }

    int n = 0;
    for (int k = 0; k < peaks; ++k) rotations[n++] = peakRot[k];
    const auto midpoint = [&](int k, int minGap) {
        const int g = static_cast<int8_t>(static_cast<uint8_t>(peakRot[k] - peakRot[0]));
        if (peakHeight[k] * 2 >= peakHeight[0] && std::abs(g) > minGap && std::abs(g) <= 14)
            rotations[n++] = wrap(peakRot[0] + g / 2);
    };
    if (peaks >= 3) midpoint(2, 8);
    if (peaks >= 2) midpoint(1, 5);
    rotations[n] = -1;
    return n;
}

}  // extern "C"
