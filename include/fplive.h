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

/* Live-finger detector: p is the probability of a live finger.  The image is
 * 400x500 bytes (width 400, height 500); it is only read.  The level is
 * clamped to 1..5 (thresholds 5, 15, 18, 55, 72 on 100 p).  A null handle,
 * image or output pointer returns LIVE_ERR_NO_INIT (also for the Version
 * calls' out) and writes nothing. */
/* Copies the version text and its NUL (out holds at least 51 bytes): FP_OK. */
FP_EXPORT int pvGetLFDAlgVersion(char* out);
/* Creates a detector; reserved is not used.  *status (when not null) gets
 * FP_OK, LIVE_ERR_LOAD_PARAM (weights not decoded) or LIVE_ERR_LOAD_MODEL
 * (weights rejected); the handle is null unless it is FP_OK. */
FP_EXPORT DetectorHandle pvInitLFDAlg(char* reserved, int* status);
/* Destroys the detector: FP_OK, or LIVE_ERR_NO_INIT for a null handle. */
FP_EXPORT int pvFreeLFDAlg(DetectorHandle handle);
/* *score = 100 p rounded, 0..100 (0 after a size error).  FP_OK;
 * LIVE_ERR_NO_INIT (null handle or score, nothing written); LIVE_ERR_IMAGE_SIZE. */
FP_EXPORT int pvFingerLiveWithScore(DetectorHandle handle, unsigned char* image, int width, int height,
                                    int* score);
/* *result: 0 live (100 p above the level's threshold), 1 fake.  FP_OK;
 * LIVE_ERR_NO_INIT (null handle or result); LIVE_ERR_IMAGE_SIZE; result is
 * written only on FP_OK. */
FP_EXPORT int pvFingerLiveWithLevel(DetectorHandle handle, unsigned char* image, int width, int height,
                                    int level, int* result);

/* Residual-finger detector: p is the probability of a finger present now.
 * The same shape and codes as the live-finger detector; thresholds 5, 15,
 * 35, 55, 72. */
/* Copies the version text and its NUL (out holds at least 46 bytes): FP_OK. */
FP_EXPORT int pvGetRFDAlgVersion(char* out);
/* *status: FP_OK, LIVE_ERR_LOAD_PARAM or LIVE_ERR_LOAD_MODEL (handle null). */
FP_EXPORT DetectorHandle pvInitRFDAlg(char* reserved, int* status);
/* FP_OK, or LIVE_ERR_NO_INIT for a null handle. */
FP_EXPORT int pvFreeRFDAlg(DetectorHandle handle);
/* *score = 100 p rounded, 0..100.  FP_OK; LIVE_ERR_NO_INIT; LIVE_ERR_IMAGE_SIZE. */
FP_EXPORT int pvFingerResidualWithScore(DetectorHandle handle, unsigned char* image, int width,
                                        int height, int* score);
/* *result: 0 finger present, 1 residual print.  FP_OK; LIVE_ERR_NO_INIT;
 * LIVE_ERR_IMAGE_SIZE. */
FP_EXPORT int pvFingerResidualWithLevel(DetectorHandle handle, unsigned char* image, int width,
                                        int height, int level, int* result);

/* @@end LIVE */

#ifdef __cplusplus
}
#endif

#endif /* FPKIT_FPLIVE_H */
