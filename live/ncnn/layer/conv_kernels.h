// The convolution's inner kernels, in two builds: a portable one (four-float
// vectors, separate multiply and add) and one for CPUs with AVX2 and FMA
// (eight-float vectors, fused multiply-add), chosen at run time.  Both sum
// every output value in the same order (bias, then the taps in order); the
// fused multiply-add rounds once per tap instead of twice, so the two builds
// differ in the last bits only.  Neither depends on the thread count.
#ifndef FPLIVE_NCNN_CONV_KERNELS_H
#define FPLIVE_NCNN_CONV_KERNELS_H

#include <cstddef>

namespace ncnn {
namespace kernels {

// True when the CPU runs AVX2 and FMA instructions (asked once).
bool cpu_has_avx2_fma();

// 1x1 convolution over `positions` values of each of `inch` input planes
// (planes `in_step` floats apart) into `num_output` planes (`out_step`
// apart): out[o][p] = bias[o] + sum_c weight[o][c] * in[c][p], then a PReLU
// with slope slopes[o] (slopes[0] when one_slope) when slopes is not null,
// then + addend[o][p] (planes out_step apart) when addend is not null.
// Only positions [p0, p1) are computed: the caller splits the plane between
// threads.
struct Pointwise {
    const float* in;
    size_t in_step;
    int inch;
    float* out;
    size_t out_step;
    int num_output;
    const float* weight;  // [num_output][inch]
    const float* bias;    // null: zero
    const float* slopes;  // null: no activation
    bool one_slope;
    const float* addend = nullptr;  // null: nothing added
};
void pointwise_portable(const Pointwise& k, size_t p0, size_t p1);
void pointwise_avx2(const Pointwise& k, size_t p0, size_t p1);

// One output row of a 3x3 convolution of one padded plane, stride 1 or 2
// (the caller checks), taps summed in the order (ky, kx) after the bias,
// then a PReLU with *slope when slope is not null.  `r` is the first of the
// three source rows, src_w floats each; they must hold
// stride * (outw - 1) + 3 values.
void row3x3_portable(const float* r, int src_w, int stride, const float* k, float bias,
                     const float* slope, float* d, int outw);
void row3x3_avx2(const float* r, int src_w, int stride, const float* k, float bias,
                 const float* slope, float* d, int outw);

}  // namespace kernels
}  // namespace ncnn

#endif  // FPLIVE_NCNN_CONV_KERNELS_H
