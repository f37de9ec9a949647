/*
 * Holds one live-finger network and its decoded store. kvInitAlg must succeed before
 * kvPredict400x500 is called.
 */
#include "fingerlivenet_ncnn.h"

#include "detector_net.h"
#include "model_param.h"

namespace id = lfd_lfd_KR71_20013_param_id;

int FingerLiveNet::kvInitAlg(char*) {
    const int rc = fplive::init_network(net_, lfd_lfd_KR71_20013_param_bin,
                                        sizeof lfd_lfd_KR71_20013_param_bin, length_g_kr71p_lfd,
                                        data_g_kr71p_lfd, weights_);
    // Warm-up runs only on a network that loaded.
    if (rc == 0) fplive::warm_up(net_, id::BLOB_x, id::BLOB_y);
    return rc;
}

int FingerLiveNet::kvFreeAlg() {
    // The net is cleared before its store is released, because a network may still point into that
    // buffer.
    net_.clear();
    weights_.reset();
    return 0;
}

int FingerLiveNet::kvPredict400x500(unsigned char* image, int width, int height,
                                    float* probability) {
    return fplive::predict_400x500(net_, image, width, height, id::BLOB_x, id::BLOB_y,
                                   probability);
}
