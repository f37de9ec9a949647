// Exported functions of the residual-finger detector.
#include "detector_api.h"
#include "fingerResidualnet_ncnn.h"

namespace {
// Copied out by pvGetRFDAlgVersion and exported by address through g_RFDAlgVersion, so both read
// this one array.
const char kVersion[] = "Glintar_FingerResidual_KR-71P_V1.0.1_20220804";
// Passed unchanged to level_call with the caller's level; it matches the live detector's table
// except for the third value, 35 here against 18.
const int kThresholds[5] = {5, 15, 35, 55, 72};
}  // namespace

extern "C" {

const char* g_RFDAlgVersion = kVersion;

int pvGetRFDAlgVersion(char* out) { return fplive::copy_version(kVersion, out); }

DetectorHandle pvInitRFDAlg(char* reserved, int* status) {
    return fplive::init_detector<FingerResidualNet>(reserved, status);
}

int pvFreeRFDAlg(DetectorHandle handle) {
    return fplive::free_detector<FingerResidualNet>(handle);
}

int pvFingerResidualWithScore(DetectorHandle handle, unsigned char* image, int width,
                              int height, int* score) {
    // The score call and the level call both run kvFingerResidual400x500 through the shared fplive
    // templates.
    return fplive::score_call<FingerResidualNet, &FingerResidualNet::kvFingerResidual400x500>(
        handle, image, width, height, score);
}

int pvFingerResidualWithLevel(DetectorHandle handle, unsigned char* image, int width,
                              int height, int level, int* result) {
    return fplive::level_call<FingerResidualNet, &FingerResidualNet::kvFingerResidual400x500>(
        handle, image, width, height, level, result, kThresholds);
}

}  // extern "C"
