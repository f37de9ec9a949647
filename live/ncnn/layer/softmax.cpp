/*
 * Softmax in place over a one-dimensional blob; axis 0 is the only value accepted.
 */
#include <algorithm>
#include <cmath>

#include "layers.h"

namespace ncnn {

Softmax::Softmax() { support_inplace = true; }

int Softmax::load_param(const ParamDict& pd) {
    if (!pd.only({0, 1})) return -1;
    axis = pd.get(0, 0);
    return axis == 0 ? 0 : -1;
}

int Softmax::forward_inplace(Mat& m, const Option&) const {
    if (m.dims != 1 || m.empty()) return -1;
    // Subtracting the maximum keeps every exponent at or below 0, so exp cannot overflow. The
    // largest term is exp(0) = 1, so sum is at least 1.
    float max = m[0];
    for (int i = 1; i < m.w; ++i) max = std::max(max, m[i]);
    float sum = 0.f;
    for (int i = 0; i < m.w; ++i) {
        m[i] = std::exp(m[i] - max);
        sum += m[i];
    }
    for (int i = 0; i < m.w; ++i) m[i] /= sum;
    return 0;
}

}  // namespace ncnn
