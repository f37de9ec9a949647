/*
 * Element-wise sum of two blobs of identical shape.
 */
#include "layers.h"
#include "workers.h"

namespace ncnn {

BinaryOp::BinaryOp() {
    one_blob_only = false;
    bottom_count = 2;
}

int BinaryOp::load_param(const ParamDict& pd) {
    if (!pd.only({0, 1, 2})) return -1;
    op_type = pd.get(0, 0);
    // Only the addition of two blobs is part of this layer set.
    return op_type == 0 && pd.get(1, 0) == 0 ? 0 : -1;
}

int BinaryOp::forward(const std::vector<Mat>& bottoms, std::vector<Mat>& tops,
                      const Option& opt) const {
    const Mat& a = bottoms[0];
    const Mat& b = bottoms[1];
    if (a.empty() || a.dims != b.dims || a.w != b.w || a.h != b.h || a.c != b.c) return -1;
    Mat& out = tops[0];
    out.create_like(a, opt.blob_allocator);
    if (out.empty()) return -1;
    // Channels are split between threads; each channel is written by one task only.
    parallel_for(opt, a.c, [&](int q, int) {
        const float* pa = a.channel(q);
        const float* pb = b.channel(q);
        float* po = out.channel(q);
        // The loop runs over cstep, the channel stride, so it relies on a, b and out sharing the
        // same cstep.
        for (size_t i = 0; i < a.cstep; ++i) po[i] = pa[i] + pb[i];
    });
    return 0;
}

}  // namespace ncnn
