// The steps of the exported detector functions, shared by both families.
#ifndef FPLIVE_DETECTOR_API_H
#define FPLIVE_DETECTOR_API_H

#include <cstring>
#include <new>

#include "detector_net.h"

namespace fplive {

// Returns a new detector only when its kvInitAlg gives 0; otherwise the object is deleted and null
// is returned, and the code goes to *status when status is not null.
template <class Detector>
DetectorHandle init_detector(char* reserved, int* status) {
    // Preset so that a failed allocation reports LIVE_ERR_LOAD_PARAM.
    int rc = LIVE_ERR_LOAD_PARAM;
    Detector* d = new (std::nothrow) Detector;
    if (d) {
        rc = d->kvInitAlg(reserved);
        if (rc != 0) {
            delete d;
            d = nullptr;
        }
    }
    if (status) *status = rc;
    return d;
}

// The handle must come from init_detector of the same Detector type, because the cast from void*
// cannot tell types apart; kvFreeAlg runs before the object is deleted.
template <class Detector>
int free_detector(DetectorHandle handle) {
    if (!handle) return LIVE_ERR_NO_INIT;
    Detector* d = static_cast<Detector*>(handle);
    d->kvFreeAlg();
    delete d;
    return 0;
}

// Predict is the detector's predict operation.
template <class Detector, int (Detector::*Predict)(unsigned char*, int, int, float*)>
int score_call(DetectorHandle handle, unsigned char* image, int width, int height, int* score) {
    // A null handle or result pointer is refused before anything runs.
    if (!handle || !image || !score) return LIVE_ERR_NO_INIT;
    float p = 0.f;
    // The size is not checked here; the predict operation's code is returned, and *score is
    // written even when that code is not 0.
    const int rc = (static_cast<Detector*>(handle)->*Predict)(image, width, height, &p);
    *score = score_of(p);
    return rc;
}

template <class Detector, int (Detector::*Predict)(unsigned char*, int, int, float*)>
int level_call(DetectorHandle handle, unsigned char* image, int width, int height, int level,
               int* result, const int thresholds[5]) {
    if (!handle || !image || !result) return LIVE_ERR_NO_INIT;
    // The size is checked before predicting, and *result is written only when predict returns 0.
    if (width != kImageWidth || height != kImageHeight) return LIVE_ERR_IMAGE_SIZE;
    float p = 0.f;
    const int rc = (static_cast<Detector*>(handle)->*Predict)(image, width, height, &p);
    if (rc != 0) return rc;
    *result = level_result(p, level, thresholds);
    return 0;
}

// out must hold the text plus its NUL.
inline int copy_version(const char* text, char* out) {
    if (!out) return LIVE_ERR_NO_INIT;
    std::memcpy(out, text, std::strlen(text) + 1);
    return 0;
}

}  // namespace fplive

#endif  // FPLIVE_DETECTOR_API_H
