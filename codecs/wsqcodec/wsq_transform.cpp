// The 64-subband decomposition and the separable wavelet filter bank.
#include <algorithm>
#include <cassert>

#include "wsq_internal.h"

namespace wsq {

namespace {

// The four quadrants of a split: the first part along each axis holds the
// lowpass half, or the (one shorter) highpass half when that axis is inverted.
std::array<Rect, 4> quadrants(const Rect& r, bool fh, bool fv) {
    const int a = fh ? r.w / 2 : (r.w + 1) / 2;
    const int b = fv ? r.h / 2 : (r.h + 1) / 2;
    return {Rect{r.x, r.y, a, b}, Rect{r.x + a, r.y, r.w - a, b}, Rect{r.x, r.y + b, a, r.h - b},
            Rect{r.x + a, r.y + b, r.w - a, r.h - b}};
}

// Whole-sample symmetric extension about 0 and n - 1.  Lines have at least
// two samples (kMinSide), so the reflections converge.
int reflect_whole(int i, int n) {
    for (int guard = 0; (i < 0 || i >= n) && guard < 64; ++guard) i = i < 0 ? -i : 2 * (n - 1) - i;
    return std::clamp(i, 0, n - 1);
}

// Index extension of an even-filter subband of `count` samples taken from a
// line of n: half-sample at the left; at the right about (n - 1) / 2 in
// line terms.  The highpass band is antisymmetric (sign -1 per reflection),
// and a reflection onto itself is the implied zero sample.  Returns false
// for a zero sample.
bool extend_even(int k, int count, int n, bool antisym, int* idx, float* sign) {
    float s = 1.0f;
    for (int guard = 0; k < 0 || k >= count; ++guard) {
        if (guard >= 64 || count <= 0) return false;
        const int next = k < 0 ? -1 - k : n - 1 - k;
        if (next == k) return false;
        k = next;
        if (antisym) s = -s;
    }
    *idx = k;
    *sign = s;
    return true;
}

struct MapBuilder {
    LineMap m;
    explicit MapBuilder(int n) { m.start.reserve(n + 1); m.start.push_back(0); }
    void add(int idx, float w) {
        m.idx.push_back(idx);
        m.w.push_back(w);
    }
    void next() { m.start.push_back(static_cast<int>(m.idx.size())); }
};

}  // namespace

Geometry make_geometry(int width, int height) {
    Geometry g;
    auto flags_of = [](int pos) { return std::pair<bool, bool>{pos == 1 || pos == 3, pos >= 2}; };
    auto set_split = [&](int s, const Rect& r, bool fh, bool fv) {
        g.splits[s] = Split{r, fh, fv};
        return quadrants(r, fh, fv);
    };
    const auto q0 = set_split(0, Rect{0, 0, width, height}, false, false);
    const auto qa = set_split(1, q0[0], false, false);
    const auto qb = set_split(2, q0[1], true, false);
    const auto qc = set_split(3, q0[2], false, true);
    for (int i = 0; i < 4; ++i) {
        g.band[52 + i] = qb[i];
        g.band[56 + i] = qc[i];
    }
    g.band[51] = qa[3];
    const auto q4 = set_split(4, qa[1], true, false);
    const auto q5 = set_split(5, qa[2], false, true);
    for (int i = 0; i < 4; ++i) {
        const auto [fh, fv] = flags_of(i);
        const auto a = set_split(6 + i, q4[i], fh, fv);
        const auto b = set_split(10 + i, q5[i], fh, fv);
        for (int j = 0; j < 4; ++j) {
            g.band[19 + 4 * i + j] = a[j];
            g.band[35 + 4 * i + j] = b[j];
        }
    }
    const auto q14 = set_split(14, qa[0], false, false);
    const auto q15 = set_split(15, q14[0], false, false);
    for (int i = 1; i < 4; ++i) g.band[3 + i] = q15[i];
    for (int i = 1; i < 4; ++i) {
        const auto [fh, fv] = flags_of(i);
        const auto a = set_split(15 + i, q14[i], fh, fv);
        for (int j = 0; j < 4; ++j) g.band[7 + 4 * (i - 1) + j] = a[j];
    }
    const auto q19 = set_split(19, q15[0], false, false);
    for (int j = 0; j < 4; ++j) g.band[j] = q19[j];
    // The finest diagonal quarter is never coded; it is given the geometry of
    // a split with both axes inverted.
    const auto qd = quadrants(q0[3], true, true);
    for (int j = 0; j < 4; ++j) g.band[60 + j] = qd[j];
    return g;
}

FilterPair standard_filters() {
    static constexpr double lo[5] = {0.85269867900940344, 0.37740285561265380, -0.11062440441842342,
                                     -0.02384946501938000, 0.03782845550699546};
    static constexpr double hi[4] = {0.78848561640566439, -0.41809227322221221,
                                     -0.04068941760955844, 0.06453888262893845};
    FilterPair f;
    f.lo.resize(9);
    f.hi.resize(7);
    for (int i = 0; i < 5; ++i) f.lo[4 + i] = f.lo[4 - i] = static_cast<float>(lo[i]);
    for (int i = 0; i < 4; ++i) f.hi[3 + i] = f.hi[3 - i] = static_cast<float>(hi[i]);
    return f;
}

LineMap analysis_map(const FilterPair& f, int n, bool inv) {
    assert(!f.even());
    const int nl = (n + 1) / 2, nh = n / 2;
    const int c0 = static_cast<int>(f.lo.size()) / 2, c1 = static_cast<int>(f.hi.size()) / 2;
    MapBuilder b(n);
    for (int s = 0; s < n; ++s) {
        const bool high = inv ? s < nh : s >= nl;
        if (high) {
            const int k = inv ? s : s - nl;
            for (int j = -c1; j <= c1; ++j) b.add(reflect_whole(2 * k + 1 + j, n), f.hi[c1 + j]);
        } else {
            const int k = inv ? s - nh : s;
            for (int j = -c0; j <= c0; ++j) b.add(reflect_whole(2 * k + j, n), f.lo[c0 + j]);
        }
        b.next();
    }
    return std::move(b.m);
}

LineMap synthesis_map(const FilterPair& f, int n, bool inv) {
    const int nl = (n + 1) / 2, nh = n / 2;
    const int lowStart = inv ? nh : 0, highStart = inv ? 0 : nl;
    const int L0 = static_cast<int>(f.lo.size()), L1 = static_cast<int>(f.hi.size());
    MapBuilder b(n);
    if (!f.even()) {
        // Upsample both bands into the line, extend it symmetrically, and
        // filter with g0[m] = (-1)^m h1[m] and g1[m] = (-1)^m h0[m].
        const int c0 = L0 / 2, c1 = L1 / 2;
        for (int x = 0; x < n; ++x) {
            for (int m = -c1; m <= c1; ++m) {
                const int p = reflect_whole(x - m, n);
                if (p % 2 == 0) b.add(lowStart + p / 2, (m % 2 ? -1.0f : 1.0f) * f.hi[c1 + m]);
            }
            for (int m = -c0; m <= c0; ++m) {
                const int p = reflect_whole(x - m, n);
                if (p % 2 == 1) b.add(highStart + (p - 1) / 2, (m % 2 ? -1.0f : 1.0f) * f.lo[c0 + m]);
            }
            b.next();
        }
        return std::move(b.m);
    }
    // Even lengths: symmetric G0 of L1 taps, antisymmetric G1 of L0 taps.
    std::vector<float> g0(L1), g1(L0);
    for (int c = 0; c < L1 / 2; ++c)
        g0[L1 / 2 + c] = g0[L1 / 2 - 1 - c] = (c % 2 ? 1.0f : -1.0f) * f.hi[L1 / 2 + c];
    for (int c = 0; c < L0 / 2; ++c) {
        g1[L0 / 2 + c] = (c % 2 ? -1.0f : 1.0f) * f.lo[L0 / 2 + c];
        g1[L0 / 2 - 1 - c] = -g1[L0 / 2 + c];
    }
    auto floordiv2 = [](int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); };
    for (int x = 0; x < n; ++x) {
        for (int k = floordiv2(x - L1 / 2) - 1; k <= floordiv2(x + L1 / 2 - 1) + 1; ++k) {
            const int t = x - 2 * k + L1 / 2 - 1;
            int idx;
            float sign;
            if (t < 0 || t >= L1 || !extend_even(k, nl, n, false, &idx, &sign)) continue;
            b.add(lowStart + idx, sign * g0[t]);
        }
        for (int k = floordiv2(x - L0 / 2) - 1; k <= floordiv2(x + L0 / 2 - 1) + 1; ++k) {
            const int t = x - 2 * k + L0 / 2 - 1;
            int idx;
            float sign;
            if (t < 0 || t >= L0 || !extend_even(k, nh, n, true, &idx, &sign)) continue;
            b.add(highStart + idx, sign * g1[t]);
        }
        b.next();
    }
    return std::move(b.m);
}

namespace {

constexpr int kStrip = 64;

// Four lanes of single precision, as GCC and Clang spell it; a vector type
// may alias floats.
typedef float Lanes __attribute__((vector_size(16)));
constexpr int kLaneVecs = kStrip / 4;

// out[j] = sum over the map's terms of output n of w * src[idx * kStrip + j],
// for a strip of kStrip lanes.  src and out are 16-byte aligned.
inline void combine(const LineMap& m, int n, const float* src, float* out) {
    Lanes acc[kLaneVecs] = {};
    for (int t = m.start[n]; t < m.start[n + 1]; ++t) {
        const float c = m.w[t];
        const Lanes cv = {c, c, c, c};
        const Lanes* s = reinterpret_cast<const Lanes*>(src + static_cast<size_t>(m.idx[t]) * kStrip);
        for (int j = 0; j < kLaneVecs; ++j) acc[j] += cv * s[j];
    }
    Lanes* o = reinterpret_cast<Lanes*>(out);
    for (int j = 0; j < kLaneVecs; ++j) o[j] = acc[j];
}

// Every row of r through the map, in place.  Strips of rows are transposed
// into tmp first, so that the filter runs across rows along contiguous
// memory, as for the columns.
void filter_rows(float* img, int stride, const Rect& r, const LineMap& m, std::vector<float>& tmp) {
    alignas(64) float acc[kStrip];
    tmp.assign(static_cast<size_t>(r.w) * kStrip, 0.0f);
    for (int y0 = 0; y0 < r.h; y0 += kStrip) {
        const int hs = std::min(kStrip, r.h - y0);
        for (int j = 0; j < hs; ++j) {
            const float* row = img + static_cast<size_t>(r.y + y0 + j) * stride + r.x;
            for (int x = 0; x < r.w; ++x) tmp[static_cast<size_t>(x) * kStrip + j] = row[x];
        }
        float* base = img + static_cast<size_t>(r.y + y0) * stride + r.x;
        for (int n = 0; n < r.w; ++n) {
            combine(m, n, tmp.data(), acc);
            for (int j = 0; j < hs; ++j) base[static_cast<size_t>(j) * stride + n] = acc[j];
        }
    }
}

// Every column of r through the map, in place, in strips of columns: whole
// rows of a strip are combined, along contiguous memory.
void filter_cols(float* img, int stride, const Rect& r, const LineMap& m, std::vector<float>& tmp) {
    alignas(64) float acc[kStrip];
    tmp.assign(static_cast<size_t>(r.h) * kStrip, 0.0f);
    for (int x0 = 0; x0 < r.w; x0 += kStrip) {
        const int ws = std::min(kStrip, r.w - x0);
        for (int y = 0; y < r.h; ++y) {
            const float* row = img + static_cast<size_t>(r.y + y) * stride + r.x + x0;
            std::copy(row, row + ws, tmp.begin() + static_cast<size_t>(y) * kStrip);
        }
        for (int n = 0; n < r.h; ++n) {
            combine(m, n, tmp.data(), acc);
            std::copy(acc, acc + ws, img + static_cast<size_t>(r.y + n) * stride + r.x + x0);
        }
    }
}

}  // namespace

void forward_transform(float* img, int width, const Geometry& g, const FilterPair& f) {
    std::vector<float> scratch;
    for (const Split& s : g.splits) {
        filter_rows(img, width, s.r, analysis_map(f, s.r.w, s.fh), scratch);
        filter_cols(img, width, s.r, analysis_map(f, s.r.h, s.fv), scratch);
    }
}

void inverse_transform(float* img, int width, const Geometry& g, const FilterPair& f) {
    std::vector<float> scratch;
    for (int i = kSplits - 1; i >= 0; --i) {
        const Split& s = g.splits[i];
        filter_cols(img, width, s.r, synthesis_map(f, s.r.h, s.fv), scratch);
        filter_rows(img, width, s.r, synthesis_map(f, s.r.w, s.fh), scratch);
    }
}

}  // namespace wsq
