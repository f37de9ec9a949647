// Alignment refinement: a least-squares affine map from the paired minutiae
// of the other set onto their reference partners, accepted only when it is
// close to a rigid move, applied to the other set, and the rotation
// correction it implies.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "match/kv_types.h"

namespace {

constexpr int32_t kOne = 65536;             // 1.0 in 16.16
constexpr int32_t kScaleLow = 53248;        // 0.8125
constexpr int32_t kScaleHigh = 80659;       // 1.2308
constexpr int32_t kOffsetLimit = 13107200;  // 200 pixels in 16.16
constexpr int kKeepAtLeast = 12;
constexpr uint32_t kDeviationLimit = 2304;  // 9 direction units, times 256

// Rounds a coefficient to 16.16, ties to even; false when it does not fit.
bool to_fixed(double v, int32_t* out) {
    const double f = std::nearbyint(v * 65536.0);
    if (!std::isfinite(f) || f < -2147483648.0 || f > 2147483647.0) return false;
    *out = static_cast<int32_t>(f);
    return true;
}

double det3(double a, double b, double c, double d, double e, double f, double g, double h, double i) {
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

int32_t apply(int64_t p, int64_t q, int64_t r, int32_t u, int32_t v) {
    return static_cast<int32_t>((p * u + q * v + r + 32768) >> 16);
}

}  // namespace

extern "C" int kvCopyRS_New(MinutiaEx* other, int otherCount, const MinutiaEx* ref, int refCount,
                            SingularEx* otherSingular, int singularCount,
                            const KvPairedMinutia* paired, int pairCount, MatchingEx* state) {
    if (!state || (!other && otherCount > 0) || (!ref && refCount > 0) ||
        (!otherSingular && singularCount > 0) || (!paired && pairCount > 0))
        return 0;
    (void)refCount;
    int32_t* map = state->work->loop.affine;
    map[0] = kOne, map[1] = 0, map[2] = 0, map[3] = 0, map[4] = kOne, map[5] = 0;
    if (pairCount <= 2) return 0;
    if (pairCount > kKvMaxMinutiae) pairCount = kKvMaxMinutiae;

    // Entries as (deviation << 16) | (reference << 8) | other.
    uint32_t entry[kKvMaxMinutiae];
    int kept = pairCount;
    for (int k = 0; k < pairCount; ++k)
        entry[k] = (static_cast<uint32_t>(paired[k].ref) << 8) | paired[k].other;
    if (pairCount > kKeepAtLeast) {
        // Drop pairs whose direction change departs most from the trimmed mean.
        int delta[kKvMaxMinutiae];
        int64_t sum = 0;
        int lo = 127, hi = -128;
        for (int k = 0; k < pairCount; ++k) {
            delta[k] = static_cast<int8_t>(other[paired[k].other].direction - ref[paired[k].ref].direction);
            sum += delta[k];
            lo = std::min(lo, delta[k]);
            hi = std::max(hi, delta[k]);
        }
        const int64_t mu = ((sum - hi - lo) * static_cast<int64_t>(dwMulMap24[pairCount - 2])) >> 16;
        for (int k = 0; k < pairCount; ++k) {
            const int64_t dev = std::llabs(256 * static_cast<int64_t>(delta[k]) - mu);
            entry[k] |= static_cast<uint32_t>(std::min<int64_t>(dev, 0xFFFF)) << 16;
        }
        std::sort(entry, entry + pairCount);
        const int keep_min = std::max(kKeepAtLeast, pairCount - pairCount / 4);
        while (kept > keep_min && (entry[kept - 1] >> 16) > kDeviationLimit) --kept;
    }

    // Normal equations of X ~ a x + b y + c and Y ~ d x + e y + f.
    int64_t n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    int64_t sX = 0, sXx = 0, sXy = 0, sY = 0, sYx = 0, sYy = 0;
    for (int k = 0; k < kept; ++k) {
        const MinutiaEx& o = other[entry[k] & 0xFF];
        const MinutiaEx& r = ref[(entry[k] >> 8) & 0xFF];
        const int64_t x = o.x, y = o.y, X = r.x, Y = r.y;
        ++n;
        sx += x, sy += y, sxx += x * x, syy += y * y, sxy += x * y;
        sX += X, sXx += X * x, sXy += X * y;
        sY += Y, sYx += Y * x, sYy += Y * y;
    }
    const double m00 = double(sxx), m01 = double(sxy), m02 = double(sx);
    const double m11 = double(syy), m12 = double(sy), m22 = double(n);
    const double det = det3(m00, m01, m02, m01, m11, m12, m02, m12, m22);
    if (det == 0.0) return 0;
    auto solve = [&](double r0, double r1, double r2, double* p, double* q, double* t) {
        *p = det3(r0, m01, m02, r1, m11, m12, r2, m12, m22) / det;
        *q = det3(m00, r0, m02, m01, r1, m12, m02, r2, m22) / det;
        *t = det3(m00, m01, r0, m01, m11, r1, m02, m12, r2) / det;
    };
    double fa, fb, fc, fd, fe, ff;
    solve(double(sXx), double(sXy), double(sX), &fa, &fb, &fc);
    solve(double(sYx), double(sYy), double(sY), &fd, &fe, &ff);
    int32_t a, b, c, d, e, f;
    // A near-singular system gives coefficients beyond 16.16: no map.
    if (!to_fixed(fa, &a) || !to_fixed(fb, &b) || !to_fixed(fc, &c) || !to_fixed(fd, &d) ||
        !to_fixed(fe, &e) || !to_fixed(ff, &f))
        return 0;
    if (a < kScaleLow || a > kScaleHigh) return 0;
    if (e < kScaleLow || e > kScaleHigh) return 0;
    if (c < -kOffsetLimit || c > kOffsetLimit || f < -kOffsetLimit || f > kOffsetLimit) return 0;

    map[0] = a, map[1] = b, map[2] = c, map[3] = d, map[4] = e, map[5] = f;
    // Rotation correction: the map's rotation in 1/256 turn, rounded (402 ~ 16384 tan(1/256 turn)).
    const int64_t q = (static_cast<int64_t>(b) - d) * 16384 / (static_cast<int64_t>(a) + e);
    const int correction = static_cast<int>(q >= 0 ? (q + 201) / 402 : (q - 201) / 402);

    auto turn = [&](uint8_t dir) {
        const int u = byte_161[2 * dir], v = dirYX[2 * dir];
        return static_cast<uint8_t>(kvGetPixelDirection(apply(a, b, 0, u, v), apply(d, e, 0, u, v)));
    };
    for (int i = 0; i < otherCount; ++i) {
        MinutiaEx& m = other[i];
        const int32_t x = apply(a, b, c, m.x, m.y), y = apply(d, e, f, m.x, m.y);
        m.x = x, m.y = y;
        m.direction = turn(m.direction);
    }
    for (int i = 0; i < singularCount; ++i) {
        SingularEx& s = otherSingular[i];
        const int32_t x = apply(a, b, c, s.x, s.y), y = apply(d, e, f, s.x, s.y);
        s.x = x, s.y = y;
        s.dir[0] = turn(s.dir[0]);
        if (s.type == 0xFF) {
            s.dir[1] = turn(s.dir[1]);
            s.dir[2] = turn(s.dir[2]);
        }
    }
    return correction;
}

// The older name of the refinement: the same fit with the same trimming and
// limits, so the same map, moves and correction.
extern "C" int kvCopyRS_New_old(MinutiaEx* other, int otherCount, const MinutiaEx* ref, int refCount,
                                SingularEx* otherSingular, int singularCount,
                                const KvPairedMinutia* paired, int pairCount, MatchingEx* state) {
    return kvCopyRS_New(other, otherCount, ref, refCount, otherSingular, singularCount, paired, pairCount,
                        state);
}
