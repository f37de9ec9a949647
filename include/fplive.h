/*
 * libfplive: live-finger and residual-finger detectors.
 *
 * Both detectors take a 400x500 8-bit grey image.  Results: 0 for success or
 * a negative LiveAlgoErrorCode (see fperror.h).  The library's embedded
 * weight stores and its base64 codec are exported too; they are declared in
 * fplive_engine.h, which applications need not read.
 */
#ifndef FPKIT_FPLIVE_H
#define FPKIT_FPLIVE_H

#include "fperror.h"
#include "fpexport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* @@begin LIVE */

/* Opaque reference to one detector, created by an Init call and destroyed by
 * the matching Free call of the same family. */
typedef void* DetectorHandle;

/* Version texts of the two detectors (NUL-terminated). */
extern FP_EXPORT const char* g_LFDAlgVersion;
extern FP_EXPORT const char* g_RFDAlgVersion;

/* Live-finger detector: p is the probability of a live finger.
 * A null handle, image or output pointer returns LIVE_ERR_NO_INIT (also for
 * the Version calls' out) and writes nothing.  Init's first argument is not
 * used, and its status may be null (the handle is then the only report). */
FP_EXPORT int pvGetLFDAlgVersion(char* out); /* out holds at least 51 bytes */
FP_EXPORT DetectorHandle pvInitLFDAlg(char* reserved, int* status);
FP_EXPORT int pvFreeLFDAlg(DetectorHandle handle);
FP_EXPORT int pvFingerLiveWithScore(DetectorHandle handle, unsigned char* image, int width, int height,
                                    int* score);
/* result: 0 live, 1 fake. */
FP_EXPORT int pvFingerLiveWithLevel(DetectorHandle handle, unsigned char* image, int width, int height,
                                    int level, int* result);

/* Residual-finger detector: p is the probability of a finger present now. */
FP_EXPORT int pvGetRFDAlgVersion(char* out); /* out holds at least 46 bytes */
FP_EXPORT DetectorHandle pvInitRFDAlg(char* reserved, int* status);
FP_EXPORT int pvFreeRFDAlg(DetectorHandle handle);
FP_EXPORT int pvFingerResidualWithScore(DetectorHandle handle, unsigned char* image, int width,
                                        int height, int* score);
/* result: 0 finger present, 1 residual print. */
FP_EXPORT int pvFingerResidualWithLevel(DetectorHandle handle, unsigned char* image, int width,
                                        int height, int level, int* result);

/* @@end LIVE */

#ifdef __cplusplus
}
#endif

#endif /* FPKIT_FPLIVE_H */
