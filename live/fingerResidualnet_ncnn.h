// The residual-finger detector: one network, loaded from the embedded
// residual-finger description and store.
#ifndef FPLIVE_FINGERRESIDUALNET_NCNN_H
#define FPLIVE_FINGERRESIDUALNET_NCNN_H

#include <memory>

#include "net.h"

class FingerResidualNet {
public:
    FingerResidualNet() = default;
    ~FingerResidualNet() = default;
    FingerResidualNet(const FingerResidualNet&) = delete;
    FingerResidualNet& operator=(const FingerResidualNet&) = delete;

    // 0, LIVE_ERR_LOAD_PARAM (store not decodable) or LIVE_ERR_LOAD_MODEL.
    int kvInitAlg(char* reserved);
    int kvFreeAlg();
    // Probability of a finger present now on a 400x500 image; 0 or
    // LIVE_ERR_IMAGE_SIZE.
    int kvFingerResidual400x500(unsigned char* image, int width, int height, float* probability);
    // The same on a caller-made one-channel 400x400 matrix of pixel values,
    // which is normalised in place (it shares the caller's data).
    int kvFingerResidual(ncnn::Mat input, float* probability);

private:
    ncnn::Net net_;
    std::unique_ptr<unsigned char[]> weights_;
};

#endif  // FPLIVE_FINGERRESIDUALNET_NCNN_H
