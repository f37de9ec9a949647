#include "layers.h"

namespace ncnn {

// The input blob is set by Extractor::input; the layer itself only names it.
Input::Input() {
    bottom_count = 0;
    support_inplace = true;
}

int Input::load_param(const ParamDict& pd) { return pd.only({0, 1, 11, 2}) ? 0 : -1; }

int Input::forward_inplace(Mat&, const Option&) const { return 0; }

}  // namespace ncnn
