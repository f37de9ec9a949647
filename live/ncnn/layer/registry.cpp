#include <new>

#include "layers.h"

namespace ncnn {

Layer* create_layer(int typeindex) {
    Layer* layer = nullptr;
    switch (typeindex) {
    case LayerBatchNorm: layer = new (std::nothrow) BatchNorm; break;
    case LayerConvolution: layer = new (std::nothrow) Convolution; break;
    case LayerInnerProduct: layer = new (std::nothrow) InnerProduct; break;
    case LayerInput: layer = new (std::nothrow) Input; break;
    case LayerPReLU: layer = new (std::nothrow) PReLU; break;
    case LayerReshape: layer = new (std::nothrow) Reshape; break;
    case LayerSoftmax: layer = new (std::nothrow) Softmax; break;
    case LayerSplit: layer = new (std::nothrow) Split; break;
    case LayerBinaryOp: layer = new (std::nothrow) BinaryOp; break;
    case LayerConvolutionDepthWise: layer = new (std::nothrow) ConvolutionDepthWise; break;
    default: return nullptr;
    }
    if (layer) layer->typeindex = typeindex;
    return layer;
}

}  // namespace ncnn
