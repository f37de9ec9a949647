#include "layers.h"

namespace ncnn {

Split::Split() {
    one_blob_only = false;
    top_count = -1;
}

int Split::load_param(const ParamDict& pd) { return pd.only({}) ? 0 : -1; }

// Every output shares the input's data.
int Split::forward(const std::vector<Mat>& bottoms, std::vector<Mat>& tops, const Option&) const {
    for (Mat& t : tops) t = bottoms[0];
    return 0;
}

}  // namespace ncnn
