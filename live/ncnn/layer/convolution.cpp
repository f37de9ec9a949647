#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "conv_kernels.h"
#include "layers.h"
#include "workers.h"

namespace ncnn {

namespace {

const int kMaxKernel = 1024;  // bounds every size product well inside int64

bool in_range(int v, int lo, int hi) { return v >= lo && v <= hi; }

// Rows [y0, y1) of a w x h plane placed in a dst_w x dst_h plane at
// (left, top), the borders filled with `value`.
void pad_rows(const float* src, int w, int h, int top, int left, float value, float* dst,
              int dst_w, int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
        float* row = dst + static_cast<size_t>(y) * dst_w;
        const int sy = y - top;
        if (sy < 0 || sy >= h) {
            std::fill(row, row + dst_w, value);
            continue;
        }
        std::fill(row, row + left, value);
        std::copy(src + static_cast<size_t>(sy) * w, src + static_cast<size_t>(sy + 1) * w,
                  row + left);
        std::fill(row + left + w, row + dst_w, value);
    }
}

void pad_plane(const float* src, int w, int h, int top, int left, float value, float* dst,
               int dst_w, int dst_h) {
    pad_rows(src, w, h, top, left, value, dst, dst_w, 0, dst_h);
}

// Copy of `in` with the given borders filled with `value`, shared between
// the threads by blocks of rows (so that a single plane is split too).
Mat pad_input(const Mat& in, int top, int bottom, int left, int right, float value,
              const Option& opt) {
    if (top == 0 && bottom == 0 && left == 0 && right == 0) return in;
    Mat out(in.w + left + right, in.h + top + bottom, in.c, opt.blob_allocator);
    if (out.empty()) return out;
    const int kRows = 32;
    const int blocks = (out.h + kRows - 1) / kRows;
    parallel_for(opt, in.c * blocks, [&](int item, int) {
        const int q = item / blocks, y0 = item % blocks * kRows;
        pad_rows(in.channel(q), in.w, in.h, top, left, value, out.channel(q), out.w, y0,
                 std::min(out.h, y0 + kRows));
    });
    return out;
}

// The slope of output channel o, or 1 without an activation.
inline float slope_of(const Mat* slopes, int o) {
    if (!slopes) return 1.f;
    return (*slopes)[slopes->w == 1 ? 0 : static_cast<size_t>(o)];
}

bool avx2(const Option& opt) { return opt.use_avx2 && kernels::cpu_has_avx2_fma(); }

// 1x1 convolution, stride 1, one group.  The plane is cut into chunks of
// 96 positions (four blocks of the widest kernel tile), each running all
// outputs while its inputs are in the first-level cache.  Chunks go to
// whichever thread is free: every value is computed the same way whichever
// chunk or thread it falls to, and a thread that the system holds back does
// not hold up the others.
void pointwise(const Mat& in, Mat& out, const float* weight, const float* bias, int num_output,
               const Mat* slopes, const Mat* addend, const Option& opt) {
    kernels::Pointwise k;
    k.in = in;
    k.in_step = in.cstep;
    k.inch = in.c;
    k.out = out;
    k.out_step = out.cstep;
    k.num_output = num_output;
    k.weight = weight;
    k.bias = bias;
    k.slopes = slopes ? static_cast<const float*>(*slopes) : nullptr;
    k.one_slope = slopes && slopes->w == 1;
    k.addend = addend ? static_cast<const float*>(*addend) : nullptr;
    void (*run)(const kernels::Pointwise&, size_t, size_t) =
        avx2(opt) ? kernels::pointwise_avx2 : kernels::pointwise_portable;
    const size_t plane = in.cstep;
    const size_t kChunk = 24 * 4;
    const int chunks = static_cast<int>((plane + kChunk - 1) / kChunk);
    parallel_for(opt, chunks, [&](int i, int) {
        run(k, kChunk * i, std::min(plane, kChunk * (i + 1)));
    });
}

size_t taps_of(int kernel_w, int kernel_h) { return static_cast<size_t>(kernel_w) * kernel_h; }

// The padded rows of a depthwise convolution's input that one band keeps in
// cache: about 192 KB of all channels.
const size_t kBandBytes = 192 * 1024;

}  // namespace

bool Convolution::is_pointwise() const {
    return kernel_w == 1 && kernel_h == 1 && stride_w == 1 && stride_h == 1 && group == 1 &&
           !pad_left && !pad_right && !pad_top && !pad_bottom;
}

bool Convolution::is_depthwise3x3() const {
    return kernel_w == 3 && kernel_h == 3 && dilation_w == 1 && dilation_h == 1 &&
           (stride_w == 1 || stride_w == 2) && stride_h == stride_w && group == num_output &&
           weight_data_size == num_output * 9;
}

int forward_expand_depthwise(const Convolution& expand, const Mat& slopes1,
                             const Convolution& dw, const Mat& slopes2, const Mat& in, Mat& out,
                             const Option& opt) {
    const int C = expand.num_output;
    if (!expand.is_pointwise() || !dw.is_depthwise3x3() || dw.num_output != C ||
        in.dims != 3 || in.c != expand.weight_data_size / C || expand.weight_data.empty() ||
        dw.weight_data.empty() || slopes1.empty() || (slopes1.w != 1 && slopes1.w != C) ||
        slopes2.empty() || (slopes2.w != 1 && slopes2.w != C))
        return -1;
    const int W = in.w, H = in.h, s = dw.stride_w;
    const int PW = W + dw.pad_left + dw.pad_right;
    const int PH = H + dw.pad_top + dw.pad_bottom;
    if (PW < 3 || PH < 3) return -1;
    const int outw = (PW - 3) / s + 1;
    const int outh = (PH - 3) / s + 1;
    out.create(outw, outh, C, opt.blob_allocator);
    if (out.empty()) return -1;

    // Each thread takes one run of output rows and walks it in bands; a band
    // holds the padded rows of the expanded input it reads, made as it goes
    // (the rows it shares with the band before are carried over, not made
    // again).  Every value is the expansion's and then the depthwise
    // convolution's own arithmetic, so the result is that of the four layers
    // run one by one, whatever the thread count.
    const size_t row_bytes = static_cast<size_t>(PW) * C * sizeof(float);
    const int band_cap = std::max(3, static_cast<int>(kBandBytes / row_bytes));
    const int band_out = std::max(1, (band_cap - 3) / s + 1);
    const int rows_cap = (band_out - 1) * s + 3;
    const int runs = std::max(1, std::min(opt.num_threads, outh));
    Mat scratch(PW, rows_cap, C * runs, opt.blob_allocator);
    if (scratch.empty()) return -1;

    kernels::Pointwise k;
    k.in_step = in.cstep;
    k.inch = in.c;
    k.out_step = scratch.cstep;
    k.num_output = C;
    k.weight = expand.weight_data;
    k.bias = expand.bias_term ? static_cast<const float*>(expand.bias_data) : nullptr;
    k.slopes = slopes1;
    k.one_slope = slopes1.w == 1;
    const bool use_avx2 = avx2(opt);
    void (*expand_rows)(const kernels::Pointwise&, size_t, size_t) =
        use_avx2 ? kernels::pointwise_avx2 : kernels::pointwise_portable;
    void (*row3x3)(const float*, int, int, const float*, float, const float*, float*, int) =
        use_avx2 ? kernels::row3x3_avx2 : kernels::row3x3_portable;
    const float* dw_weight = dw.weight_data;
    const float* dw_bias = dw.bias_term ? static_cast<const float*>(dw.bias_data) : nullptr;
    const float pad = dw.pad_value;

    parallel_for(opt, runs, [&](int run, int) {
        const int y_begin = static_cast<int>(int64_t(outh) * run / runs);
        const int y_end = static_cast<int>(int64_t(outh) * (run + 1) / runs);
        float* const buf0 = scratch.channel(run * C);
        const size_t cstep = scratch.cstep;
        int have_begin = 0, have_end = 0;  // padded rows held, from buf0's first row
        for (int ya = y_begin; ya < y_end; ya += band_out) {
            const int yb = std::min(y_end, ya + band_out);
            const int first = ya * s, last = (yb - 1) * s + 3;  // padded rows [first, last)
            int made = first;
            if (have_end > first) {  // rows carried over from the band before
                const int keep = have_end - first;
                for (int c = 0; c < C; ++c) {
                    float* b = buf0 + cstep * c;
                    std::memmove(b, b + static_cast<size_t>(first - have_begin) * PW,
                                 static_cast<size_t>(keep) * PW * sizeof(float));
                }
                made = have_end;
            }
            for (int R = made; R < last; ++R) {
                const size_t at = static_cast<size_t>(R - first) * PW;
                const int r = R - dw.pad_top;
                if (r < 0 || r >= H) {
                    for (int c = 0; c < C; ++c)
                        std::fill(buf0 + cstep * c + at, buf0 + cstep * c + at + PW, pad);
                    continue;
                }
                for (int c = 0; c < C; ++c) {
                    float* row = buf0 + cstep * c + at;
                    std::fill(row, row + dw.pad_left, pad);
                    std::fill(row + dw.pad_left + W, row + PW, pad);
                }
                kernels::Pointwise kr = k;
                kr.in = static_cast<const float*>(in) + static_cast<size_t>(r) * W;
                kr.out = buf0 + at + dw.pad_left;
                expand_rows(kr, 0, static_cast<size_t>(W));
            }
            have_begin = first;
            have_end = last;
            for (int c = 0; c < C; ++c) {
                const float* b = buf0 + cstep * c;
                const float slope = slopes2[slopes2.w == 1 ? 0 : static_cast<size_t>(c)];
                const float bias = dw_bias ? dw_bias[c] : 0.f;
                for (int y = ya; y < yb; ++y)
                    row3x3(b + static_cast<size_t>(y * s - first) * PW, PW, s, dw_weight + 9 * c,
                           bias, &slope, out.channel(c) + static_cast<size_t>(y) * outw, outw);
            }
        }
    });
    return 0;
}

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
    return mb.load_weights(weight_data_size, bias_term ? num_output : 0, weight_data, bias_data);
}

int Convolution::forward(const Mat& in, Mat& out, const Option& opt) const {
    return run(in, out, opt, nullptr);
}

int Convolution::forward_prelu(const Mat& in, Mat& out, const Option& opt,
                               const Mat& slopes) const {
    if (slopes.empty() || (slopes.w != 1 && slopes.w != num_output)) return -1;
    return run(in, out, opt, &slopes);
}

int Convolution::forward_add(const Mat& in, const Mat& addend, Mat& out,
                             const Option& opt) const {
    if (!is_pointwise() || in.dims != 3 || in.c != weight_data_size / num_output ||
        weight_data.empty() || addend.dims != 3 || addend.w != in.w || addend.h != in.h ||
        addend.c != num_output)
        return -1;
    out.create(in.w, in.h, num_output, opt.blob_allocator);
    if (out.empty()) return -1;
    pointwise(in, out, weight_data, bias_term ? static_cast<const float*>(bias_data) : nullptr,
              num_output, nullptr, &addend, opt);
    return 0;
}

int Convolution::run(const Mat& in, Mat& out, const Option& opt, const Mat* slopes) const {
    const int64_t inch_per_group = weight_data_size / (int64_t(num_output) * kernel_w * kernel_h);
    if (in.dims != 3 || in.c != inch_per_group * group || weight_data.empty()) return -1;
    const int kext_w = dilation_w * (kernel_w - 1) + 1;
    const int kext_h = dilation_h * (kernel_h - 1) + 1;
    const int padded_w = in.w + pad_left + pad_right;
    const int padded_h = in.h + pad_top + pad_bottom;
    if (padded_w < kext_w || padded_h < kext_h) return -1;
    const int outw = (padded_w - kext_w) / stride_w + 1;
    const int outh = (padded_h - kext_h) / stride_h + 1;

    out.create(outw, outh, num_output, opt.blob_allocator);
    if (out.empty()) return -1;
    const float* weight = weight_data;
    const float* bias = bias_term ? static_cast<const float*>(bias_data) : nullptr;

    if (kernel_w == 1 && kernel_h == 1 && stride_w == 1 && stride_h == 1 && group == 1 &&
        padded_w == in.w && padded_h == in.h) {
        pointwise(in, out, weight, bias, num_output, slopes, nullptr, opt);
        return 0;
    }

    const int inch = static_cast<int>(inch_per_group);
    const int outch_per_group = num_output / group;
    // With one input channel per output (depthwise), each thread pads the
    // channel it works on; otherwise the whole input is padded once.
    // (A single-input convolution shares its one padded plane.)
    const bool per_channel =
        inch == 1 && group > 1 && (pad_left || pad_right || pad_top || pad_bottom);
    const bool single3x3 = inch == 1 && kernel_w == 3 && kernel_h == 3 &&
                           (stride_w == 1 || stride_w == 2) && stride_h == stride_w &&
                           dilation_w == 1 && dilation_h == 1;
    void (*row3x3)(const float*, int, int, const float*, float, const float*, float*, int) =
        avx2(opt) ? kernels::row3x3_avx2 : kernels::row3x3_portable;
    Mat padded;
    if (!per_channel) {
        padded = pad_input(in, pad_top, pad_bottom, pad_left, pad_right, pad_value, opt);
        if (padded.empty()) return -1;
    }
    // One padded plane per thread, from the blob memory (reused from one
    // prediction to the next, unlike fresh heap blocks).
    Mat scratch;
    if (per_channel) {
        scratch.create(padded_w, padded_h, opt.num_threads, opt.blob_allocator);
        if (scratch.empty()) return -1;
    }
    parallel_for(opt, num_output, [&](int o, int thread) {
        {
            const int g = o / outch_per_group;
            const float* planes[1] = {nullptr};
            size_t plane_step = 0;
            int src_w = padded_w;
            if (per_channel) {
                pad_plane(in.channel(g), in.w, in.h, pad_top, pad_left, pad_value,
                          scratch.channel(thread), scratch.w, scratch.h);
                planes[0] = scratch.channel(thread);
            } else {
                planes[0] = padded.channel(g * inch);
                plane_step = padded.cstep;
                src_w = padded.w;
            }
            float* dst = out.channel(o);
            const float v = bias ? bias[o] : 0.f;
            const float slope = slope_of(slopes, o);
            const float* kw0 = weight + static_cast<size_t>(o) * inch * taps_of(kernel_w, kernel_h);
            // Each output value sums the bias, then the taps in the order
            // (input channel, ky, kx).
            for (int y = 0; y < outh; ++y) {
                float* __restrict d = dst + static_cast<size_t>(y) * outw;
                if (single3x3) {
                    const float* r = planes[0] + static_cast<size_t>(y * stride_h) * src_w;
                    row3x3(r, src_w, stride_w, kw0, v, slopes ? &slope : nullptr, d, outw);
                    continue;
                }
                if (outw == 1) {
                    // One value per row (a kernel as wide as its input): the
                    // same sum in one register, without a loop per tap.
                    float sum = v;
                    for (int ic = 0; ic < inch; ++ic) {
                        const float* plane = planes[0] + plane_step * ic;
                        const float* kw = kw0 + static_cast<size_t>(ic) * taps_of(kernel_w, kernel_h);
                        for (int ky = 0; ky < kernel_h; ++ky) {
                            const float* srow =
                                plane + static_cast<size_t>(y * stride_h + ky * dilation_h) * src_w;
                            for (int kx = 0; kx < kernel_w; ++kx)
                                sum += kw[ky * kernel_w + kx] * srow[kx * dilation_w];
                        }
                    }
                    d[0] = slopes && sum < 0.f ? sum * slope : sum;
                    continue;
                }
                for (int x = 0; x < outw; ++x) d[x] = v;
                for (int ic = 0; ic < inch; ++ic) {
                    const float* plane = planes[0] + plane_step * ic;
                    const float* kw = kw0 + static_cast<size_t>(ic) * taps_of(kernel_w, kernel_h);
                    for (int ky = 0; ky < kernel_h; ++ky) {
                        const float* srow =
                            plane + static_cast<size_t>(y * stride_h + ky * dilation_h) * src_w;
                        for (int kx = 0; kx < kernel_w; ++kx) {
                            const float wv = kw[ky * kernel_w + kx];
                            const float* __restrict s = srow + kx * dilation_w;
                            if (stride_w == 1) {
                                for (int x = 0; x < outw; ++x) d[x] += wv * s[x];
                            } else if (stride_w == 2) {
                                for (int x = 0; x < outw; ++x) d[x] += wv * s[2 * x];
                            } else {
                                for (int x = 0; x < outw; ++x) d[x] += wv * s[x * stride_w];
                            }
                        }
                    }
                }
                if (slopes)
                    for (int x = 0; x < outw; ++x) {
                        const float scaled = d[x] * slope;  // unconditional: the loop vectorises
                        d[x] = d[x] < 0.f ? scaled : d[x];
                    }
            }
        }
    });
    return 0;
}

}  // namespace ncnn
