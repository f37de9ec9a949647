// Base class of the layers and the table from type index to layer.
#ifndef FPLIVE_NCNN_LAYER_H
#define FPLIVE_NCNN_LAYER_H

#include <vector>

#include "layer_list.h"
#include "mat.h"
#include "modelbin.h"
#include "option.h"
#include "paramdict.h"

namespace ncnn {

class Layer {
public:
    virtual ~Layer() = default;
    // 0 on success, -1 when the parameters are unknown or out of range.
    virtual int load_param(const ParamDict& pd) = 0;
    // 0 on success, -1 when the weights are missing or malformed.
    virtual int load_model(const ModelBin&) { return 0; }
    // Used when one_blob_only and not support_inplace.
    virtual int forward(const Mat&, Mat&, const Option&) const { return -1; }
    // Used when several blobs enter or leave.
    virtual int forward(const std::vector<Mat>&, std::vector<Mat>&, const Option&) const {
        return -1;
    }
    // Used when support_inplace: m is not shared with any other holder.
    virtual int forward_inplace(Mat&, const Option&) const { return -1; }

    bool one_blob_only = true;
    bool support_inplace = false;
    // How many blobs the layer takes and gives (-1: one or more).
    int bottom_count = 1;
    int top_count = 1;

    int typeindex = -1;
    std::vector<int> bottoms;
    std::vector<int> tops;
};

// Type indices of the binary network description: Layer<class name>.
enum LayerType {
#define FPNCNN_LAYER_ENUM(name, index) Layer##name = index,
    FPNCNN_LAYER_LIST(FPNCNN_LAYER_ENUM)
#undef FPNCNN_LAYER_ENUM
};

// A new layer of the type, or null for a type this layer set does not have.
Layer* create_layer(int typeindex);

}  // namespace ncnn

#endif  // FPLIVE_NCNN_LAYER_H
