// The portable build of the convolution kernels: four-float vectors (GCC and
// Clang vector extension), a multiply and an add per tap.
#include <algorithm>
#include <cstring>

#include "conv_kernels.h"

namespace ncnn {
namespace kernels {

// The static is initialised once, so the CPU is queried on the first call only.
bool cpu_has_avx2_fma() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return has;
#else
    return false;
#endif
}

namespace {

// GCC/Clang vector extension types. v4i has the same size as v4f and holds comparison masks.
typedef float v4f __attribute__((vector_size(16)));
typedef int v4i __attribute__((vector_size(16)));

// memcpy loads and stores need no 16-byte alignment of blob pointers.
inline v4f load4(const float* p) {
    v4f v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store4(float* p, v4f v) { std::memcpy(p, &v, sizeof v); }

// x < 0 -> x * slope, four at a time.
inline v4f prelu4(v4f x, float slope) {
    const v4f zero = {0.f, 0.f, 0.f, 0.f};
    // A vector comparison yields all bits set in true lanes and 0 in false lanes. A NaN or -0 lane
    // is false, so it keeps x.
    const v4i negative = x < zero;
    const v4f scaled = x * slope;
    // Bitwise select: scaled where negative, x elsewhere. Example: x = {-2, 3, ...} with slope 0.1
    // gives {-0.2, 3, ...}.
    return reinterpret_cast<v4f>((reinterpret_cast<v4i>(scaled) & negative) |
                                 (reinterpret_cast<v4i>(x) & ~negative));
}

inline float slope_of(const Pointwise& k, int o) {
    // With one_slope set, every output uses slopes[0].
    return k.slopes[k.one_slope ? 0 : o];
}

// Outputs o0 .. o0+on-1 (on <= 4) at positions p .. p+7: the four rows of
// weights are read as broadcasts; rows past `on` compute zeros, unstored.
void tile_4x8(const Pointwise& k, int o0, int on, size_t p) {
    v4f acc[4][2];
    const float* wrow[4];
    static const float kZero[1] = {0.f};
    for (int i = 0; i < 4; ++i) {
        // Rows past `on` get zero bias and zero weights, which keeps the inner loop uniform. Their
        // sums are never stored.
        const float b = i < on && k.bias ? k.bias[o0 + i] : 0.f;
        acc[i][0] = acc[i][1] = v4f{b, b, b, b};
        wrow[i] = i < on ? k.weight + static_cast<size_t>(o0 + i) * k.inch : nullptr;
    }
    const float* src = k.in + p;
    // Channels are summed in order after the bias, the same order as the scalar loop below.
    for (int c = 0; c < k.inch; ++c, src += k.in_step) {
        // Eight consecutive floats are read per channel, so the caller must guarantee p + 8 <= p1.
        const v4f s0 = load4(src), s1 = load4(src + 4);
        for (int i = 0; i < 4; ++i) {
            const float wv = wrow[i] ? wrow[i][c] : kZero[0];
            acc[i][0] += wv * s0;
            acc[i][1] += wv * s1;
        }
    }
    for (int i = 0; i < on; ++i) {
        const size_t at = static_cast<size_t>(o0 + i) * k.out_step + p;
        float* d = k.out + at;
        v4f v0 = acc[i][0], v1 = acc[i][1];
        if (k.slopes) {
            const float slope = slope_of(k, o0 + i);
            v0 = prelu4(v0, slope);
            v1 = prelu4(v1, slope);
        }
        // The addend is applied after the PReLU, matching the scalar path.
        if (k.addend) {
            v0 += load4(k.addend + at);
            v1 += load4(k.addend + at + 4);
        }
        store4(d, v0);
        store4(d + 4, v1);
    }
}

}  // namespace

void pointwise_portable(const Pointwise& k, size_t p0, size_t p1) {
    // Positions are handled in blocks of 8, then one by one. Example: p0 = 0, p1 = 21 gives blocks
    // at 0 and 8 and scalar positions 16..20. num_output = 10 gives tiles of 4, 4 and 2 outputs.
    size_t p = p0;
    for (; p + 8 <= p1; p += 8)
        for (int o0 = 0; o0 < k.num_output; o0 += 4)
            tile_4x8(k, o0, std::min(4, k.num_output - o0), p);
    for (; p < p1; ++p) {
        for (int o = 0; o < k.num_output; ++o) {
            float sum = k.bias ? k.bias[o] : 0.f;
            const float* w = k.weight + static_cast<size_t>(o) * k.inch;
            for (int c = 0; c < k.inch; ++c) sum += w[c] * k.in[k.in_step * c + p];
            if (k.slopes && sum < 0.f) sum *= slope_of(k, o);
            const size_t at = static_cast<size_t>(o) * k.out_step + p;
            if (k.addend) sum += k.addend[at];
            k.out[at] = sum;
        }
    }
}

void row3x3_portable(const float* r, int src_w, int stride, const float* k, float bias,
                     const float* slope, float* d, int outw) {
    const float* r1 = r + src_w;
    const float* r2 = r1 + src_w;
    int x = 0;
    if (stride == 1) {
        // Stride 1 reads columns x..x+5 of each row, which lie inside the stride * (outw - 1) + 3
        // values the caller provides.
        for (; x + 4 <= outw; x += 4) {
            v4f acc = {bias, bias, bias, bias};
            acc += k[0] * load4(r + x);
            acc += k[1] * load4(r + x + 1);
            acc += k[2] * load4(r + x + 2);
            acc += k[3] * load4(r1 + x);
            acc += k[4] * load4(r1 + x + 1);
            acc += k[5] * load4(r1 + x + 2);
            acc += k[6] * load4(r2 + x);
            acc += k[7] * load4(r2 + x + 1);
            acc += k[8] * load4(r2 + x + 2);
            store4(d + x, slope ? prelu4(acc, *slope) : acc);
        }
    }
    // Stride-2 rows and the leftover columns of stride 1 take this loop. Example: stride 2, x = 3
    // reads columns 6, 7 and 8.
    const float* rows[3] = {r, r1, r2};
    for (; x < outw; ++x) {
        float sum = bias;
        for (int ky = 0; ky < 3; ++ky)
            for (int kx = 0; kx < 3; ++kx) sum += k[3 * ky + kx] * rows[ky][stride * x + kx];
        d[x] = slope && sum < 0.f ? sum * *slope : sum;
    }
}

}  // namespace kernels
}  // namespace ncnn
