/*
 * PReLU applied in place to a three-dimensional blob. load_param bounds the slope count and
 * load_model reads that many slopes. forward_inplace scales each negative value by its channel's
 * slope, or by the shared one when there is a single slope.
 */
#include "layers.h"
#include "workers.h"

namespace ncnn {

PReLU::PReLU() { support_inplace = true; }

int PReLU::load_param(const ParamDict& pd) {
    if (!pd.only({0})) return -1;
    num_slope = pd.get(0, 0);
    return num_slope >= 1 && num_slope <= (1 << 16) ? 0 : -1;
}

int PReLU::load_model(const ModelBin& mb) {
    slope_data = mb.load(num_slope, 1);
    return slope_data.empty() ? -1 : 0;
}

int PReLU::forward_inplace(Mat& m, const Option& opt) const {
    if (m.dims != 3 || (num_slope != 1 && num_slope != m.c) || slope_data.empty()) return -1;
    parallel_for(opt, m.c, [&](int q, int) {
        float* p = m.channel(q);
        const float slope = slope_data[num_slope == 1 ? 0 : q];
        // The loop runs to cstep, so any gap after a channel's plane is scaled too.
        for (size_t i = 0; i < m.cstep; ++i) p[i] = p[i] < 0.f ? p[i] * slope : p[i];
    });
    return 0;
}

}  // namespace ncnn
