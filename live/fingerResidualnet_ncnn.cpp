/*
 * Holds one residual-finger network and its decoded store. kvInitAlg must succeed before either
 * prediction method is called.
 */
#include "fingerResidualnet_ncnn.h"

#include "detector_net.h"
#include "model_param.h"

namespace id = KR71_Epoch_2_param_id;

int FingerResidualNet::kvInitAlg(char*) {
    const int rc = fplive::init_network(net_, KR71_Epoch_2_param_bin, sizeof KR71_Epoch_2_param_bin,
                                        length_g_kr71p_rfd, data_g_kr71p_rfd, weights_);
    // Warm-up runs only on a network that loaded.
    if (rc == 0) fplive::warm_up(net_, id::BLOB_x, id::BLOB_y);
    return rc;
}

int FingerResidualNet::kvFreeAlg() {
    // The net is cleared before its store is released, because a network may still point into that
    // buffer.
    net_.clear();
    weights_.reset();
    return 0;
}

int FingerResidualNet::kvFingerResidual400x500(unsigned char* image, int width, int height,
                                               float* probability) {
    return fplive::predict_400x500(net_, image, width, height, id::BLOB_x, id::BLOB_y,
                                   probability);
}

int FingerResidualNet::kvFingerResidual(ncnn::Mat input, float* probability) {
    // Uses the same blob ids as kvFingerResidual400x500, so a matrix built like that crop takes
    // the same path through the network.
    fplive::run_network(net_, input, id::BLOB_x, id::BLOB_y, probability);
    return 0;
}
