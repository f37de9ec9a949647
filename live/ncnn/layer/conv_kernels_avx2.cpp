// The AVX2 + FMA build of the convolution kernels.  Every function here
// carries its own target attribute, so the file builds with the project's
// flags and nothing in it runs unless cpu_has_avx2_fma() said yes.
#include <cmath>
#include <cstddef>

#include "conv_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

// Each function carries its own target attribute, so AVX2/FMA intrinsics compile without global
// flags. Inline helpers share the target, so they can be inlined into these callers.
#define FP_AVX2 __attribute__((target("avx2,fma")))

namespace ncnn {
namespace kernels {

namespace {

FP_AVX2 inline __m256 prelu8(__m256 x, __m256 slope) {
    // _CMP_LT_OQ is false for NaN lanes, so those keep x. blendv takes the scaled value where the
    // mask's sign bit is set.
    const __m256 negative = _mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_LT_OQ);
    return _mm256_blendv_ps(x, _mm256_mul_ps(x, slope), negative);
}

// K outputs from o0 at P x 8 positions from p, every sum in registers over
// all input channels.
template <int K, int P>
FP_AVX2 inline void tile(const Pointwise& k, int o0, size_t p) {
    // For K = 4, P = 3 there are 12 accumulators, 3 source vectors and 1 broadcast: the 16 ymm
    // registers of x86-64.
    __m256 acc[K][P];
    const float* w[K];
    for (int i = 0; i < K; ++i) {
        const __m256 b = _mm256_set1_ps(k.bias ? k.bias[o0 + i] : 0.f);
        for (int j = 0; j < P; ++j) acc[i][j] = b;
        w[i] = k.weight + static_cast<size_t>(o0 + i) * k.inch;
    }
    const float* src = k.in + p;
    for (int c = 0; c < k.inch; ++c, src += k.in_step) {
        __m256 s[P];
        for (int j = 0; j < P; ++j) s[j] = _mm256_loadu_ps(src + 8 * j);
        for (int i = 0; i < K; ++i) {
            const __m256 wv = _mm256_broadcast_ss(w[i] + c);
            // One fused multiply-add per channel and lane, in channel order after the bias.
            for (int j = 0; j < P; ++j) acc[i][j] = _mm256_fmadd_ps(wv, s[j], acc[i][j]);
        }
    }
    for (int i = 0; i < K; ++i) {
        const size_t at = static_cast<size_t>(o0 + i) * k.out_step + p;
        float* d = k.out + at;
        if (k.slopes) {
            const __m256 slope = _mm256_set1_ps(k.slopes[k.one_slope ? 0 : o0 + i]);
            for (int j = 0; j < P; ++j) acc[i][j] = prelu8(acc[i][j], slope);
        }
        if (k.addend)
            for (int j = 0; j < P; ++j)
                acc[i][j] = _mm256_add_ps(acc[i][j], _mm256_loadu_ps(k.addend + at + 8 * j));
        for (int j = 0; j < P; ++j) _mm256_storeu_ps(d + 8 * j, acc[i][j]);
    }
}

template <int P>
FP_AVX2 inline void all_outputs(const Pointwise& k, size_t p) {
    int o0 = 0;
    // Outputs go in groups of four, and any remainder goes one at a time. Example: num_output = 10
    // runs tiles of 4, 4, 1 and 1.
    for (; o0 + 4 <= k.num_output; o0 += 4) tile<4, P>(k, o0, p);
    for (; o0 < k.num_output; ++o0) tile<1, P>(k, o0, p);
}

// Even and odd elements of the 16 floats a, b, in order.
FP_AVX2 inline __m256 evens(__m256 a, __m256 b) {
    // Within each 128-bit half the shuffle gives [a0 a2 b0 b2 | a4 a6 b4 b6]. The 64-bit permute
    // (0, 2, 1, 3) reorders these to a0 a2 a4 a6 b0 b2 b4 b6.
    const __m256 t = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(t), _MM_SHUFFLE(3, 1, 2, 0)));
}

FP_AVX2 inline __m256 odds(__m256 a, __m256 b) {
    // Same reordering with the odd lanes: a1 a3 a5 a7 b1 b3 b5 b7.
    const __m256 t = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(t), _MM_SHUFFLE(3, 1, 2, 0)));
}

}  // namespace

// K outputs from o0 at the last n < 8 positions from p: the tile's
// arithmetic on masked loads and stores, lane by lane the same fused
// multiply-adds as a full tile.  K independent sums keep the multiply-add
// units busy.
template <int K>
FP_AVX2 inline void tail_tile(const Pointwise& k, int o0, size_t p, __m256i mask) {
    __m256 acc[K];
    const float* w[K];
    for (int i = 0; i < K; ++i) {
        acc[i] = _mm256_set1_ps(k.bias ? k.bias[o0 + i] : 0.f);
        w[i] = k.weight + static_cast<size_t>(o0 + i) * k.inch;
    }
    const float* src = k.in + p;
    for (int c = 0; c < k.inch; ++c, src += k.in_step) {
        // Masked-off lanes are neither read nor faulted on, so no position past p1 is loaded.
        const __m256 sv = _mm256_maskload_ps(src, mask);
        for (int i = 0; i < K; ++i)
            acc[i] = _mm256_fmadd_ps(_mm256_broadcast_ss(w[i] + c), sv, acc[i]);
    }
    for (int i = 0; i < K; ++i) {
        __m256 v = acc[i];
        if (k.slopes) v = prelu8(v, _mm256_set1_ps(k.slopes[k.one_slope ? 0 : o0 + i]));
        const size_t at = static_cast<size_t>(o0 + i) * k.out_step + p;
        if (k.addend) v = _mm256_add_ps(v, _mm256_maskload_ps(k.addend + at, mask));
        // Only the first n lanes are written, so positions at or past p1 are left as they are.
        _mm256_maskstore_ps(k.out + at, mask, v);
    }
}

FP_AVX2 inline void tail(const Pointwise& k, size_t p, int n) {
    alignas(32) int lanes[8];
    // Example: n = 3 gives lanes {-1, -1, -1, 0, 0, 0, 0, 0}. Only the sign bit of each lane
    // matters to the mask.
    for (int j = 0; j < 8; ++j) lanes[j] = j < n ? -1 : 0;
    // The aligned load is what requires alignas(32) on `lanes`.
    const __m256i mask = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
    int o0 = 0;
    // Outputs go in groups of eight for the tail, then singly.
    for (; o0 + 8 <= k.num_output; o0 += 8) tail_tile<8>(k, o0, p, mask);
    for (; o0 < k.num_output; ++o0) tail_tile<1>(k, o0, p, mask);
}

FP_AVX2 void pointwise_avx2(const Pointwise& k, size_t p0, size_t p1) {
    size_t p = p0;
    // Example: p0 = 0, p1 = 50 gives 24-position blocks at 0 and 24, no 8-block, and a tail of n =
    // 2 at 48.
    for (; p + 24 <= p1; p += 24) all_outputs<3>(k, p);
    for (; p + 8 <= p1; p += 8) all_outputs<1>(k, p);
    if (p < p1) tail(k, p, static_cast<int>(p1 - p));
}

FP_AVX2 void row3x3_avx2(const float* r, int src_w, int stride, const float* k, float bias,
                         const float* slope, float* d, int outw) {
    const float* r1 = r + src_w;
    const float* r2 = r1 + src_w;
    __m256 kk[9];
    for (int i = 0; i < 9; ++i) kk[i] = _mm256_set1_ps(k[i]);
    const __m256 b = _mm256_set1_ps(bias);
    // With slope null, sv is 1 and is never used.
    const __m256 sv = _mm256_set1_ps(slope ? *slope : 1.f);
    int x = 0;
    if (stride == 1) {
        // Columns x..x+9 are read. x + 8 <= outw keeps these inside the outw + 2 source values of
        // each row.
        for (; x + 8 <= outw; x += 8) {
            __m256 acc = b;
            acc = _mm256_fmadd_ps(kk[0], _mm256_loadu_ps(r + x), acc);
            acc = _mm256_fmadd_ps(kk[1], _mm256_loadu_ps(r + x + 1), acc);
            acc = _mm256_fmadd_ps(kk[2], _mm256_loadu_ps(r + x + 2), acc);
            acc = _mm256_fmadd_ps(kk[3], _mm256_loadu_ps(r1 + x), acc);
            acc = _mm256_fmadd_ps(kk[4], _mm256_loadu_ps(r1 + x + 1), acc);
            acc = _mm256_fmadd_ps(kk[5], _mm256_loadu_ps(r1 + x + 2), acc);
            acc = _mm256_fmadd_ps(kk[6], _mm256_loadu_ps(r2 + x), acc);
            acc = _mm256_fmadd_ps(kk[7], _mm256_loadu_ps(r2 + x + 1), acc);
            acc = _mm256_fmadd_ps(kk[8], _mm256_loadu_ps(r2 + x + 2), acc);
            _mm256_storeu_ps(d + x, slope ? prelu8(acc, sv) : acc);
        }
    } else if (stride == 2) {
        // Source values 2x .. 2x+17 of each row; the last block stops where
        // that would pass the row's end.
        for (; x + 8 <= outw && 2 * x + 18 <= src_w; x += 8) {
            __m256 acc = b;
            const float* rows[3] = {r, r1, r2};
            for (int ky = 0; ky < 3; ++ky) {
                const float* s = rows[ky] + 2 * x;
                const __m256 a0 = _mm256_loadu_ps(s), a1 = _mm256_loadu_ps(s + 8);
                const __m256 c0 = _mm256_loadu_ps(s + 2), c1 = _mm256_loadu_ps(s + 10);
                // evens(a0, a1) holds s[0], s[2]..s[14] (kx = 0). odds holds s[1]..s[15] (kx = 1).
                // evens(c0, c1) holds s[2]..s[16] (kx = 2).
                acc = _mm256_fmadd_ps(kk[3 * ky], evens(a0, a1), acc);
                acc = _mm256_fmadd_ps(kk[3 * ky + 1], odds(a0, a1), acc);
                acc = _mm256_fmadd_ps(kk[3 * ky + 2], evens(c0, c1), acc);
            }
            _mm256_storeu_ps(d + x, slope ? prelu8(acc, sv) : acc);
        }
    }
    const float* rows[3] = {r, r1, r2};
    for (; x < outw; ++x) {
        float sum = bias;
        for (int ky = 0; ky < 3; ++ky)
            for (int kx = 0; kx < 3; ++kx)
                sum = std::fma(k[3 * ky + kx], rows[ky][stride * x + kx], sum);
        d[x] = slope && sum < 0.f ? sum * *slope : sum;
    }
}

}  // namespace kernels
}  // namespace ncnn

#else  // not x86: never chosen

namespace ncnn {
namespace kernels {
// Elsewhere the avx2 names forward to the portable kernels, and cpu_has_avx2_fma returns false
// there.
void pointwise_avx2(const Pointwise& k, size_t p0, size_t p1) { pointwise_portable(k, p0, p1); }
void row3x3_avx2(const float* r, int src_w, int stride, const float* k, float bias,
                 const float* slope, float* d, int outw) {
    row3x3_portable(r, src_w, stride, k, bias, slope, d, outw);
}
}  // namespace kernels
}  // namespace ncnn

#endif
