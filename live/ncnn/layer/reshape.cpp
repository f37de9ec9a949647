#include "layers.h"

namespace ncnn {

namespace {
const int kDrop = -233;
}

int Reshape::load_param(const ParamDict& pd) {
    if (!pd.only({0, 1, 11, 2})) return -1;
    // Only the flattening form is part of this layer set.
    const bool flatten = pd.get(0, kDrop) == -1 && pd.get(1, kDrop) == kDrop &&
                         pd.get(11, kDrop) == kDrop && pd.get(2, kDrop) == kDrop;
    return flatten ? 0 : -1;
}

// Channels are stored back to back, so the flat blob shares the data.
int Reshape::forward(const Mat& in, Mat& out, const Option&) const {
    if (in.empty()) return -1;
    out = in;
    out.dims = 1;
    out.w = static_cast<int>(in.total());
    out.h = 1;
    out.c = 1;
    out.cstep = in.total();
    return 0;
}

}  // namespace ncnn
