/*
 * Builds a layer from its type index through the generated case list; an unknown index or failed
 * allocation returns null.
 */
#include <new>

#include "layers.h"

namespace ncnn {

Layer* create_layer(int typeindex) {
    Layer* layer = nullptr;
    switch (typeindex) {
#define FPNCNN_LAYER_CASE(name, index) \
    case Layer##name: layer = new (std::nothrow) name; break;
    FPNCNN_LAYER_LIST(FPNCNN_LAYER_CASE)
#undef FPNCNN_LAYER_CASE
    default: return nullptr;
    }
    if (layer) layer->typeindex = typeindex;
    return layer;
}

}  // namespace ncnn
