/*
 * Batch normalisation over the elements of a one-dimensional blob. The four per-channel arrays are
 * folded at load time into a scale b and an offset a, so the forward pass is one multiply-add per
 * element.
 */
#include <cmath>

#include "layers.h"

namespace ncnn {

BatchNorm::BatchNorm() { support_inplace = true; }

int BatchNorm::load_param(const ParamDict& pd) {
    if (!pd.only({0, 1})) return -1;
    channels = pd.get(0, 0);
    eps = pd.get(1, 0.f);
    // Accepts 1..65536 channels and rejects every other count.
    return channels >= 1 && channels <= (1 << 16) ? 0 : -1;
}

int BatchNorm::load_model(const ModelBin& mb) {
    // The store must hold slope, mean, variance and bias in this order, each with `channels`
    // floats.
    slope_data = mb.load(channels, 1);
    mean_data = mb.load(channels, 1);
    var_data = mb.load(channels, 1);
    bias_data = mb.load(channels, 1);
    if (slope_data.empty() || mean_data.empty() || var_data.empty() || bias_data.empty())
        return -1;
    a_data.create(channels);
    b_data.create(channels);
    if (a_data.empty() || b_data.empty()) return -1;
    for (int i = 0; i < channels; ++i) {
        float s = std::sqrt(var_data[i] + eps);
        if (s == 0.f) s = 0.0001f;
        // Gives y = slope * (x - mean) / s + bias. Example: slope 2, mean 1, var 3, eps 1 gives s
        // = 2, b = 1, a = bias - 1.
        a_data[i] = bias_data[i] - slope_data[i] * mean_data[i] / s;
        b_data[i] = slope_data[i] / s;
    }
    return 0;
}

// On a one-dimensional blob the channel is the element index.
int BatchNorm::forward_inplace(Mat& m, const Option&) const {
    // An empty a_data means load_model has not succeeded, so the layer refuses to run.
    if (m.dims != 1 || m.w != channels || a_data.empty()) return -1;
    for (int i = 0; i < channels; ++i) m[i] = b_data[i] * m[i] + a_data[i];
    return 0;
}

}  // namespace ncnn
