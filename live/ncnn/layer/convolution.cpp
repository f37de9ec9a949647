#include <algorithm>
#include <cstdint>

#include "layers.h"

namespace ncnn {

namespace {

const int kMaxKernel = 1024;  // bounds every size product well inside int64

bool in_range(int v, int lo, int hi) { return v >= lo && v <= hi; }

// Copy of `in` with the given borders filled with `value`.
Mat pad_input(const Mat& in, int top, int bottom, int left, int right, float value,
              const Option& opt) {
    if (top == 0 && bottom == 0 && left == 0 && right == 0) return in;
    const int w = in.w + left + right;
    const int h = in.h + top + bottom;
    Mat out(w, h, in.c);
    if (out.empty()) return out;
#pragma omp parallel for num_threads(opt.num_threads)
    for (int q = 0; q < in.c; ++q) {
        float* dst = out.channel(q);
        const float* src = in.channel(q);
        for (int y = 0; y < h; ++y) {
            float* row = dst + static_cast<size_t>(y) * w;
            const int sy = y - top;
            if (sy < 0 || sy >= in.h) {
                std::fill(row, row + w, value);
                continue;
            }
            std::fill(row, row + left, value);
            std::copy(src + static_cast<size_t>(sy) * in.w, src + static_cast<size_t>(sy + 1) * in.w,
                      row + left);
            std::fill(row + left + in.w, row + w, value);
        }
    }
    return out;
}

// 1x1 convolution, stride 1, one group: out[o] = bias[o] + sum_c W[o][c] in[c].
// Work is split by blocks of output channels; each output value is summed in
// the same order whatever the thread count.
void pointwise(const Mat& in, Mat& out, const float* weight, const float* bias, int num_output,
               const Option& opt) {
    const int inch = in.c;
    const size_t plane = in.cstep;
    const int kBlock = 4;
    const size_t kTile = 256;
    const int blocks = (num_output + kBlock - 1) / kBlock;
#pragma omp parallel for num_threads(opt.num_threads) schedule(static)
    for (int b = 0; b < blocks; ++b) {
        const int o0 = b * kBlock;
        const int on = std::min(kBlock, num_output - o0);
        for (size_t p0 = 0; p0 < plane; p0 += kTile) {
            const size_t n = std::min(kTile, plane - p0);
            for (int k = 0; k < on; ++k) {
                float* __restrict dst = out.channel(o0 + k) + p0;
                const float v = bias ? bias[o0 + k] : 0.f;
                for (size_t i = 0; i < n; ++i) dst[i] = v;
            }
            for (int c = 0; c < inch; ++c) {
                const float* __restrict src = in.channel(c) + p0;
                for (int k = 0; k < on; ++k) {
                    float* __restrict dst = out.channel(o0 + k) + p0;
                    const float wv = weight[static_cast<size_t>(o0 + k) * inch + c];
                    for (size_t i = 0; i < n; ++i) dst[i] += wv * src[i];
                }
            }
        }
    }
}

}  // namespace

int Convolution::load_common(const ParamDict& pd, bool grouped) {
    if (!pd.only({0, 1, 11, 2, 12, 3, 13, 4, 15, 14, 16, 18, 5, 6, 7, 8, 9, 19})) return -1;
    if (!grouped && pd.has(7)) return -1;
    // Quantised weights, fused activations and weights given at run time are
    // not part of this layer set.
    if (pd.get(8, 0) != 0 || pd.get(9, 0) != 0 || pd.get(19, 0) != 0) return -1;
    num_output = pd.get(0, 0);
    kernel_w = pd.get(1, 0);
    kernel_h = pd.get(11, kernel_w);
    dilation_w = pd.get(2, 1);
    dilation_h = pd.get(12, dilation_w);
    stride_w = pd.get(3, 1);
    stride_h = pd.get(13, stride_w);
    pad_left = pd.get(4, 0);
    pad_right = pd.get(15, pad_left);
    pad_top = pd.get(14, pad_left);
    pad_bottom = pd.get(16, pad_top);
    pad_value = pd.get(18, 0.f);
    bias_term = pd.get(5, 0);
    weight_data_size = pd.get(6, 0);
    group = grouped ? pd.get(7, 1) : 1;

    if (!in_range(num_output, 1, 1 << 16) || !in_range(kernel_w, 1, kMaxKernel) ||
        !in_range(kernel_h, 1, kMaxKernel) || !in_range(dilation_w, 1, kMaxKernel) ||
        !in_range(dilation_h, 1, kMaxKernel) || !in_range(stride_w, 1, kMaxKernel) ||
        !in_range(stride_h, 1, kMaxKernel) || !in_range(pad_left, 0, kMaxKernel) ||
        !in_range(pad_right, 0, kMaxKernel) || !in_range(pad_top, 0, kMaxKernel) ||
        !in_range(pad_bottom, 0, kMaxKernel) || (bias_term != 0 && bias_term != 1) ||
        weight_data_size <= 0 || group < 1 || num_output % group != 0)
        return -1;
    // The weight count must be num_output x (input channels / group) x kernel.
    const int64_t per_input = int64_t(num_output) * kernel_w * kernel_h;
    if (weight_data_size % per_input != 0) return -1;
    return 0;
}

int Convolution::load_param(const ParamDict& pd) { return load_common(pd, false); }

int ConvolutionDepthWise::load_param(const ParamDict& pd) { return load_common(pd, true); }

int Convolution::load_model(const ModelBin& mb) {
    weight_data = mb.load(weight_data_size, 0);
    if (weight_data.empty()) return -1;
    if (bias_term) {
        bias_data = mb.load(num_output, 1);
        if (bias_data.empty()) return -1;
    }
    return 0;
}

int Convolution::forward(const Mat& in, Mat& out, const Option& opt) const {
    const int64_t inch_per_group = weight_data_size / (int64_t(num_output) * kernel_w * kernel_h);
    if (in.dims != 3 || in.c != inch_per_group * group || weight_data.empty()) return -1;
    const int kext_w = dilation_w * (kernel_w - 1) + 1;
    const int kext_h = dilation_h * (kernel_h - 1) + 1;
    const int padded_w = in.w + pad_left + pad_right;
    const int padded_h = in.h + pad_top + pad_bottom;
    if (padded_w < kext_w || padded_h < kext_h) return -1;
    const int outw = (padded_w - kext_w) / stride_w + 1;
    const int outh = (padded_h - kext_h) / stride_h + 1;

    out.create(outw, outh, num_output);
    if (out.empty()) return -1;
    const float* weight = weight_data;
    const float* bias = bias_term ? static_cast<const float*>(bias_data) : nullptr;

    if (kernel_w == 1 && kernel_h == 1 && stride_w == 1 && stride_h == 1 && group == 1 &&
        padded_w == in.w && padded_h == in.h) {
        pointwise(in, out, weight, bias, num_output, opt);
        return 0;
    }

    const Mat src = pad_input(in, pad_top, pad_bottom, pad_left, pad_right, pad_value, opt);
    if (src.empty()) return -1;
    const int inch = static_cast<int>(inch_per_group);
    const int outch_per_group = num_output / group;
    const size_t taps = static_cast<size_t>(kernel_w) * kernel_h;
#pragma omp parallel for num_threads(opt.num_threads) schedule(static)
    for (int o = 0; o < num_output; ++o) {
        const int g = o / outch_per_group;
        float* __restrict dst = out.channel(o);
        const float v = bias ? bias[o] : 0.f;
        for (size_t i = 0; i < out.cstep; ++i) dst[i] = v;
        for (int ic = 0; ic < inch; ++ic) {
            const float* plane = src.channel(g * inch + ic);
            const float* kw = weight + (static_cast<size_t>(o) * inch + ic) * taps;
            for (int ky = 0; ky < kernel_h; ++ky) {
                for (int kx = 0; kx < kernel_w; ++kx) {
                    const float wv = kw[ky * kernel_w + kx];
                    for (int y = 0; y < outh; ++y) {
                        const float* __restrict s =
                            plane + static_cast<size_t>(y * stride_h + ky * dilation_h) * src.w +
                            kx * dilation_w;
                        float* __restrict d = dst + static_cast<size_t>(y) * outw;
                        if (stride_w == 1) {
                            for (int x = 0; x < outw; ++x) d[x] += wv * s[x];
                        } else {
                            for (int x = 0; x < outw; ++x) d[x] += wv * s[x * stride_w];
                        }
                    }
                }
            }
        }
    }
    return 0;
}

}  // namespace ncnn
