// Correspondences between the two pair lists and the rotation candidates they
// vote for. A correspondence is a pair of the other set whose length and
// relative angles agree with a reference pair (straight or reversed); each
// implies a rotation, and the pairs of length 35 or more vote for it.
#include <cstdlib>
#include <cstring>

#include "match/kv_inline.h"
#include "match/kv_types.h"

namespace {

// A record whose squared length equals kKvEndMark closes a pair list, so the scan below needs no
// separate count.
inline bool is_end(const PairEx& r) { return r.d2 == kKvEndMark; }

inline uint8_t angle_weight(int offset) { return cAnglePoints1[offset + 7]; }

inline int wrap(int r) { return r & 255; }

}  // namespace

extern "C" {

// Walks the other list in length order, gives each pair its angle word and direction, finds the
// reference pairs whose squared lengths fall in its window and whose relative angles agree,
// appends one match per agreement to out->list and votes into out->hist; returns the number of
// matches. Pass 1 uses refPairs/otherPairs/refCut, any other pass the p2 lists.
int kvRemo6_New(MatchingEx* state, int n, const MinutiaEx* other, KvCorrespondenceArea* out,
                int pass) {
    if (!state || !out || (!other && n > 0)) return 0;
    const PairEx* refs = pass == 1 ? state->refPairs : state->p2Ref;
    PairEx* others = pass == 1 ? state->otherPairs : state->p2Other;
    const uint32_t cut = pass == 1 ? state->refCut : state->p2Cut;
    const KvSquareDelta* windows = kv_square_delta();
    int32_t* hist = out->hist;
    // The histogram is cleared on every call, so kvG_12ExNew sees only this call's votes.
    std::memset(hist, 0, sizeof out->hist);

    // The reference list's squared lengths and stored relative angles as flat
    // arrays, so that the window test below runs over many records at once.
    int32_t refD2[kKvMaxPairs + 1];
    uint8_t refA1[kKvMaxPairs + 16], refA2[kKvMaxPairs + 16];
    int nref = 0;
    for (; nref < kKvMaxPairs && !is_end(refs[nref]); ++nref) {
        refD2[nref] = refs[nref].d2;
        refA1[nref] = static_cast<uint8_t>(refs[nref].angles);
        refA2[nref] = static_cast<uint8_t>(refs[nref].angles >> 16);
    }
    std::memset(refA1 + nref, 0, 16);  // read by the last block, never matched
    std::memset(refA2 + nref, 0, 16);

    int count = 0, consumed = 0;
    if (n > 0) {
        // The other list is sorted by d2, so the walk ends at the first pair longer than both its
        // own last pair and the cut.
        uint32_t last = static_cast<uint32_t>(others[n - 1].d2);
        if (cut < last) last = cut;
        int s = 0, e = 0;  // reference window [s, e); s only moves forward
        for (int r = 0; r < n; ++r) {
            PairEx& q = others[r];
            const uint32_t len2 = static_cast<uint32_t>(q.d2);
            if (len2 > last) break;

            // a is the direction of minutia i relative to the line i->j, b that of j relative to
            // the reversed line (hence -128), the same angles complete_reference stores for
            // reference pairs, but without their +12.
            const int t = kvfast::direction(other[q.j].x - other[q.i].x, other[q.j].y - other[q.i].y);
            const int a = (other[q.i].direction - t) & 255;
            const int b = (other[q.j].direction - t - 128) & 255;
            // Same layout as a reference angle word (a+12 in bits 0..7, b+12 in bits 16..23, 0x0F
            // in bytes 1 and 3), with bit 31 also set.
            q.angles = 0x8F000F00u | static_cast<uint32_t>((a + 12) & 255) |
                       (static_cast<uint32_t>((b + 12) & 255) << 16);
            q.direction = static_cast<uint8_t>(t);

            // Example: len2 400 with lower 20 and upper 30 selects references with d2 from 380 to
            // 430.
            const KvSquareDelta win = windows[q.length];
            const int64_t low = static_cast<int64_t>(len2) - win.lower;
            const int64_t high = static_cast<int64_t>(len2) + win.upper;
            while (s < nref && refD2[s] < low) ++s;
            // No reference pair reaches this length window, so the walk stops; consumed keeps only
            // the pairs walked before.
            if (s == nref) break;
            consumed = r + 1;
            // 1225 is 35 squared: only pairs of length 35 or more vote.
            const bool votes = len2 >= 1225;

            // e restarts at s when behind it, grows over every d2 within high and shrinks again
            // when this pair's upper bound is lower than the last one.
            if (e < s) e = s;
            while (e < nref && refD2[e] <= high) ++e;
            while (e > s && refD2[e - 1] > high) --e;
            const int len = e - s;
            if (len == 0) continue;

            // Both relative angles within +-12: straight (a, b) or reversed
            // (b, a), tested 16 records at a time (the flat arrays are padded).
            const uint8_t ua = static_cast<uint8_t>(a), ub = static_cast<uint8_t>(b);
            for (int k0 = 0; k0 < len; k0 += 16) {
                const uint8_t* w1 = refA1 + s + k0;
                const uint8_t* w2 = refA2 + s + k0;
                uint8_t hit[16];
                for (int j = 0; j < 16; ++j) {
                    // Byte arithmetic wraps mod 256 and the stored angle carries +12, so a
                    // difference of 0..24 means within +-12. Example: stored 112 (raw 100), a 95
                    // gives 17, a hit; a 120 gives 248, a miss. Bit 0 marks straight, bit 1
                    // reversed.
                    const uint8_t s1 = static_cast<uint8_t>(w1[j] - ua), s2 = static_cast<uint8_t>(w2[j] - ub);
                    const uint8_t r1 = static_cast<uint8_t>(w1[j] - ub), r2 = static_cast<uint8_t>(w2[j] - ua);
                    hit[j] = static_cast<uint8_t>(((s1 <= 24) & (s2 <= 24)) | (((r1 <= 24) & (r2 <= 24)) << 1));
                }
                uint64_t word[2];
                std::memcpy(word, hit, sizeof word);
                const int inside = len - k0;  // records of this block inside the window
                // Bytes past the window are cleared so padding and records beyond e are never
                // reported; e.g. len 20 at k0 16 leaves inside 4 and keeps bytes 0..3 of word[0].
                if (inside < 16) {
                    if (inside < 8) {
                        word[0] &= (uint64_t{1} << (8 * inside)) - 1;
                        word[1] = 0;
                    } else {
                        word[1] &= (uint64_t{1} << (8 * (inside - 8))) - 1;
                    }
                }
                // The non-zero bytes in order, lowest first.
                for (int half = 0; half < 2; ++half)
                    for (uint64_t bits = word[half]; bits != 0;) {
                        const int at = 8 * half + (__builtin_ctzll(bits) >> 3);
                        // Clearing the found byte lets the next ctz reach the following hit.
                        bits &= ~(uint64_t{0xFF} << (8 * (at & 7)));
                        const uint8_t h = hit[at];
                        const int k = s + k0 + at;
                        const PairEx& p = refs[k];
                        // A pair can agree both straight and reversed and then yields two matches.
                        for (int reversed = 0; reversed < 2; ++reversed) {
                            if (!(h & (1 << reversed))) continue;
                            const int d1 = (refA1[k] - (reversed ? b : a)) & 255;
                            const int d2 = (refA2[k] - (reversed ? a : b)) & 255;
                            // d1 and d2 lie in 0..24 with 12 for exact agreement, so the weights
                            // come from cAnglePoints1[7..31].
                            const int aw1 = angle_weight(d1), aw2 = angle_weight(d2);
                            const int dir = reversed ? wrap(t + 128) : t;
                            // The bin is the rotation taking the other pair's direction onto the
                            // reference pair's, weighted by aw1 + aw2 - 14.
                            if (votes) hist[wrap(p.direction - dir)] += aw1 + aw2 - 14;
                            // Once the list is full, votes still count but no entry is written.
                            if (count >= kKvMaxMatches) continue;
                            PairMatchEx& m = out->list[count++];
                            m = PairMatchEx{};
                            // Reversed matches swap the endpoints so that otherI corresponds to
                            // refI.
                            m.otherI = reversed ? q.j : q.i;
                            m.otherJ = reversed ? q.i : q.j;
                            m.weight1 = static_cast<uint8_t>(aw1);
                            m.weight2 = static_cast<uint8_t>(aw2);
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
    }
    // The end record follows the last match, so the list has room for kKvMaxMatches + 1 entries.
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
    // Each w[i] sums the 11 bins i-5..i+5 around the circle.
    for (int i = 0; i < 256; ++i) {
        int32_t s = 0;
        for (int k = -5; k <= 5; ++k) s += hist[wrap(i + k)];
        w[i] = s;
    }
    // Highest smoothed bin whose rotation_range entry is non-zero; returns 0 with value -1 when
    // there is none.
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
    // A maximum at a rotation outside rotation_range is replaced by the best one inside unless it
    // reaches 2100.
    if (rotation_range[rho] == 0 && bmax < 2100) rho = best_plausible(bmax);

    int32_t stop;
    // Strong peaks end the search at one eighth of the first; weak ones use 22, and below 46
    // kvAlloc2New may offer a higher peak; at 15 or less no rotation is returned.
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
        // Ties go to the later offset; the centre then moves by half the chosen offset (truncated,
        // e.g. 4 gives 2, -3 gives -1) if that bin is plausible.
        for (int off : kOffsets)
            if (w[wrap(c + off)] >= m) {
                m = w[wrap(c + off)];
                o = off;
            }
        c = rotation_range[wrap(c + o)] != 0 ? c + o / 2 : rho;

        // Rounded centroid of the bins above half the peak.
        int64_t sum = 0, mass = 0;
        // kk is left unwrapped so the centroid can pass 0 or 255 and is wrapped afterwards.
        for (int kk = c - 9; kk <= c + 9; ++kk) {
            const int64_t v = w[wrap(kk)] - bmax / 2;
            if (v > 0) {
                sum += v * kk;
                mass += v;
            }
        }
        // Adding 16 * mass keeps the dividend positive for kk down to -16, so the division rounds
        // to nearest: bins 99 and 100 of equal excess give (199 + 32 + 1) / 2 - 16 = 100.
        if (mass > 0) c = static_cast<int>((sum + 16 * mass + mass / 2) / mass - 16);
        c = wrap(c);

        peakRot[peaks] = c;
        peakHeight[peaks] = bmax;
        ++peaks;
        // A peak above 6400 stands alone; k == 5 caps the peaks at six.
        if (bmax > 6400 || k == 5) break;

        // Clearing +-4 bins around the centroid makes the next search find another peak, now only
        // within rotation_range.
        for (int kk = -4; kk <= 4; ++kk) w[wrap(c + kk)] = 0;
        rho = best_plausible(bmax);
        if (bmax <= stop) break;
    }

    int n = 0;
    for (int k = 0; k < peaks; ++k) rotations[n++] = peakRot[k];
    const auto midpoint = [&](int k, int minGap) {
        // g is the signed circular gap to the first peak: peaks at 250 and 4 give g 10, and a
        // midpoint of 255 is added when the height and gap tests pass.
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
