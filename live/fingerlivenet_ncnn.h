// The live-finger detector: one network, loaded from the embedded live-finger
// description and store.
#ifndef FPLIVE_FINGERLIVENET_NCNN_H
#define FPLIVE_FINGERLIVENET_NCNN_H

#include <memory>

#include "net.h"

class FingerLiveNet {
public:
    FingerLiveNet() = default;
    ~FingerLiveNet() = default;
    FingerLiveNet(const FingerLiveNet&) = delete;
    FingerLiveNet& operator=(const FingerLiveNet&) = delete;

    // 0, LIVE_ERR_LOAD_PARAM (store not decodable) or LIVE_ERR_LOAD_MODEL.
    int kvInitAlg(char* reserved);
    int kvFreeAlg();
    // Probability of a live finger on a 400x500 image; 0 or LIVE_ERR_IMAGE_SIZE.
    int kvPredict400x500(unsigned char* image, int width, int height, float* probability);

private:
    ncnn::Net net_;
    std::unique_ptr<unsigned char[]> weights_;
};

#endif  // FPLIVE_FINGERLIVENET_NCNN_H
