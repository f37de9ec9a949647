// The layer types of the detectors' network.  Parameters are public members,
// read once from the description; weights are owned copies.
#ifndef FPLIVE_NCNN_LAYERS_H
#define FPLIVE_NCNN_LAYERS_H

#include "../layer.h"

namespace ncnn {

class Input : public Layer {
public:
    Input();
    int load_param(const ParamDict& pd) override;
    int forward_inplace(Mat& m, const Option& opt) const override;
};

// Convolution with groups: plain Convolution has one group,
// ConvolutionDepthWise reads the group count.  Weights [out][in/group][kh][kw].
class Convolution : public Layer {
public:
    int load_param(const ParamDict& pd) override;
    int load_model(const ModelBin& mb) override;
    int forward(const Mat& in, Mat& out, const Option& opt) const override;
    // The convolution followed by a PReLU with these slopes (one, or one per
    // output channel), applied to each value as it is stored: the result of
    // the two layers, without a pass of its own.
    int forward_prelu(const Mat& in, Mat& out, const Option& opt, const Mat& slopes) const;
    // A 1x1 convolution (see is_pointwise) plus `addend`, a blob of the
    // output's shape: the result of the convolution and an addition after
    // it, without a pass of its own.
    int forward_add(const Mat& in, const Mat& addend, Mat& out, const Option& opt) const;
    // 1x1, stride 1, one group, no padding.
    bool is_pointwise() const;
    // 3x3 over each channel alone, stride 1 or 2, no dilation.
    bool is_depthwise3x3() const;

    int num_output = 0;
    int kernel_w = 0, kernel_h = 0;
    int dilation_w = 1, dilation_h = 1;
    int stride_w = 1, stride_h = 1;
    int pad_left = 0, pad_right = 0, pad_top = 0, pad_bottom = 0;
    float pad_value = 0.f;
    int bias_term = 0;
    int weight_data_size = 0;
    int group = 1;
    Mat weight_data;
    Mat bias_data;

protected:
    int load_common(const ParamDict& pd, bool grouped);
    int run(const Mat& in, Mat& out, const Option& opt, const Mat* slopes) const;
};

// An expanding 1x1 convolution and its PReLU (slopes1), then a depthwise
// 3x3 convolution and its PReLU (slopes2), in one pass over bands of rows:
// the expanded blob is never stored whole.  The result is bit for bit that
// of the four layers; 0, or -1 when the layers do not have those shapes or
// the input does not fit them.
int forward_expand_depthwise(const Convolution& expand, const Mat& slopes1,
                             const Convolution& dw, const Mat& slopes2, const Mat& in, Mat& out,
                             const Option& opt);

class ConvolutionDepthWise : public Convolution {
public:
    int load_param(const ParamDict& pd) override;
};

class PReLU : public Layer {
public:
    PReLU();
    int load_param(const ParamDict& pd) override;
    int load_model(const ModelBin& mb) override;
    int forward_inplace(Mat& m, const Option& opt) const override;

    int num_slope = 0;
    Mat slope_data;
};

class Split : public Layer {
public:
    Split();
    int load_param(const ParamDict& pd) override;
    int forward(const std::vector<Mat>& bottoms, std::vector<Mat>& tops,
                const Option& opt) const override;
};

// Elementwise addition of two blobs of the same shape.
class BinaryOp : public Layer {
public:
    BinaryOp();
    int load_param(const ParamDict& pd) override;
    int forward(const std::vector<Mat>& bottoms, std::vector<Mat>& tops,
                const Option& opt) const override;

    int op_type = 0;
};

// Flattens a blob to one dimension (w = -1, the other sizes dropped).
class Reshape : public Layer {
public:
    int load_param(const ParamDict& pd) override;
    int forward(const Mat& in, Mat& out, const Option& opt) const override;
};

class InnerProduct : public Layer {
public:
    int load_param(const ParamDict& pd) override;
    int load_model(const ModelBin& mb) override;
    int forward(const Mat& in, Mat& out, const Option& opt) const override;

    int num_output = 0;
    int bias_term = 0;
    int weight_data_size = 0;
    Mat weight_data;
    Mat bias_data;
};

// Per-element normalisation of a one-dimensional blob of `channels` values.
class BatchNorm : public Layer {
public:
    BatchNorm();
    int load_param(const ParamDict& pd) override;
    int load_model(const ModelBin& mb) override;
    int forward_inplace(Mat& m, const Option& opt) const override;

    int channels = 0;
    float eps = 0.f;
    Mat slope_data, mean_data, var_data, bias_data;
    Mat a_data, b_data;  // y = b * x + a
};

// Softmax over a one-dimensional blob.
class Softmax : public Layer {
public:
    Softmax();
    int load_param(const ParamDict& pd) override;
    int forward_inplace(Mat& m, const Option& opt) const override;

    int axis = 0;
};

}  // namespace ncnn

#endif  // FPLIVE_NCNN_LAYERS_H
