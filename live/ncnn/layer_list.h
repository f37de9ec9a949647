// The layer types of this layer set, each once: its class name and its type
// index in the binary network description.  The type enum (layer.h) and the
// factory (layer/registry.cpp) are generated from this list; a type added
// here needs only its class in layer/layers.h.
//   FPNCNN_LAYER(class name, type index)
#ifndef FPLIVE_NCNN_LAYER_LIST_H
#define FPLIVE_NCNN_LAYER_LIST_H

#define FPNCNN_LAYER_LIST(FPNCNN_LAYER)      \
    FPNCNN_LAYER(BatchNorm, 2)              \
    FPNCNN_LAYER(Convolution, 6)            \
    FPNCNN_LAYER(InnerProduct, 15)          \
    FPNCNN_LAYER(Input, 16)                 \
    FPNCNN_LAYER(PReLU, 23)                 \
    FPNCNN_LAYER(Reshape, 27)               \
    FPNCNN_LAYER(Softmax, 32)               \
    FPNCNN_LAYER(Split, 33)                 \
    FPNCNN_LAYER(BinaryOp, 40)              \
    FPNCNN_LAYER(ConvolutionDepthWise, 42)

#endif  // FPLIVE_NCNN_LAYER_LIST_H
