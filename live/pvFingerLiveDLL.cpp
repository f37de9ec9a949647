// Exported functions of the live-finger detector.
#include "detector_api.h"
#include "fingerlivenet_ncnn.h"

namespace {
// The same array is handed out in two ways: pvGetLFDAlgVersion copies it, and g_LFDAlgVersion
// exports its address, so both always give one text.
const char kVersion[] = "Glintar_LiveFingerDetection_KR-71P_V1.0.6_20220720";
// Five values passed unchanged to fplive::level_call together with the caller's level; only the
// third value differs from the residual detector's table.
const int kThresholds[5] = {5, 15, 18, 55, 72};
}  // namespace

extern "C" {

const char* g_LFDAlgVersion = kVersion;

int pvGetLFDAlgVersion(char* out) { return fplive::copy_version(kVersion, out); }

DetectorHandle pvInitLFDAlg(char* reserved, int* status) {
    return fplive::init_detector<FingerLiveNet>(reserved, status);
}

int pvFreeLFDAlg(DetectorHandle handle) { return fplive::free_detector<FingerLiveNet>(handle); }

int pvFingerLiveWithScore(DetectorHandle handle, unsigned char* image, int width, int height,
                          int* score) {
    // The score call and the level call both run kvPredict400x500 through the shared fplive
    // templates.
    return fplive::score_call<FingerLiveNet, &FingerLiveNet::kvPredict400x500>(handle, image,
                                                                             width, height, score);
}

int pvFingerLiveWithLevel(DetectorHandle handle, unsigned char* image, int width, int height,
                          int level, int* result) {
    return fplive::level_call<FingerLiveNet, &FingerLiveNet::kvPredict400x500>(
        handle, image, width, height, level, result, kThresholds);
}

}  // extern "C"
