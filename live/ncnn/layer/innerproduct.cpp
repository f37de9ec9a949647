/*
 * Fully connected layer over any input shape. load_param checks the keys and that the weight count
 * divides by num_output, load_model reads the weights and then the bias when bias_term is set, and
 * forward treats the input as one flat run of weight_data_size / num_output values.
 */
#include "layers.h"

namespace ncnn {

int InnerProduct::load_param(const ParamDict& pd) {
    if (!pd.only({0, 1, 2, 8, 9})) return -1;
    if (pd.get(8, 0) != 0 || pd.get(9, 0) != 0) return -1;
    num_output = pd.get(0, 0);
    bias_term = pd.get(1, 0);
    weight_data_size = pd.get(2, 0);
    if (num_output < 1 || weight_data_size < 1 || (bias_term != 0 && bias_term != 1)) return -1;
    // Each output must have a row of equal length, e.g. 1024 weights over 2 outputs give rows of
    // 512.
    return weight_data_size % num_output == 0 ? 0 : -1;
}

int InnerProduct::load_model(const ModelBin& mb) {
    weight_data = mb.load(weight_data_size, 0);
    if (weight_data.empty()) return -1;
    if (bias_term) {
        bias_data = mb.load(num_output, 1);
        if (bias_data.empty()) return -1;
    }
    return 0;
}

// y[p] = bias[p] + sum_k x[k] W[p][k] over the flattened input.
int InnerProduct::forward(const Mat& in, Mat& out, const Option& opt) const {
    const size_t num_input = static_cast<size_t>(weight_data_size / num_output);
    if (in.empty() || in.total() != num_input || weight_data.empty()) return -1;
    out.create(num_output, opt.blob_allocator);
    if (out.empty()) return -1;
    const float* x = in;
    for (int p = 0; p < num_output; ++p) {
        // Weights are stored row by row, one row of num_input values per output.
        const float* w = static_cast<const float*>(weight_data) + num_input * p;
        float sum = bias_term ? bias_data[p] : 0.f;
        for (size_t k = 0; k < num_input; ++k) sum += x[k] * w[k];
        out[p] = sum;
    }
    return 0;
}

}  // namespace ncnn
