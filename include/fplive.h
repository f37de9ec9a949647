/*
 * libfplive: live-finger and residual-finger detectors.
 *
 * Both detectors take a 400x500 8-bit grey image.  Results: 0 for success or
 * a negative LiveAlgoErrorCode (see fperror.h).
 */
#ifndef FPKIT_FPLIVE_H
#define FPKIT_FPLIVE_H

#include "fperror.h"

#ifdef __cplusplus
extern "C" {
#endif

/* @@begin LIVE */

/* Opaque reference to one detector, created by an Init call and destroyed by
 * the matching Free call of the same family. */
typedef void* DetectorHandle;

/* Version texts of the two detectors (NUL-terminated). */
extern const char* g_LFDAlgVersion;
extern const char* g_RFDAlgVersion;

/* Live-finger detector: p is the probability of a live finger. */
int pvGetLFDAlgVersion(char* out); /* out holds at least 51 bytes */
DetectorHandle pvInitLFDAlg(char* reserved, int* status);
int pvFreeLFDAlg(DetectorHandle handle);
int pvFingerLiveWithScore(DetectorHandle handle, unsigned char* image, int width, int height,
                          int* score);
/* result: 0 live, 1 fake. */
int pvFingerLiveWithLevel(DetectorHandle handle, unsigned char* image, int width, int height,
                          int level, int* result);

/* Residual-finger detector: p is the probability of a finger present now. */
int pvGetRFDAlgVersion(char* out); /* out holds at least 46 bytes */
DetectorHandle pvInitRFDAlg(char* reserved, int* status);
int pvFreeRFDAlg(DetectorHandle handle);
int pvFingerResidualWithScore(DetectorHandle handle, unsigned char* image, int width,
                              int height, int* score);
/* result: 0 finger present, 1 residual print. */
int pvFingerResidualWithLevel(DetectorHandle handle, unsigned char* image, int width,
                              int height, int level, int* result);

/* Embedded weight stores (base64 text in 54 chunks each). */
extern int g_kr71p_lfd_len;     /* decoded length */
extern int g_kr71p_lfd_b64_len; /* text length */
extern int g_kr71p_rfd_len;
extern int g_kr71p_rfd_b64_len;
int length_g_kr71p_lfd(void);
int length_g_kr71p_rfd(void);
/* Decode a store into out (at least its decoded length); 0, or -1 on failure. */
int data_g_kr71p_lfd(unsigned char* out);
int data_g_kr71p_rfd(unsigned char* out);

/* Standard base64 (RFC 4648 alphabet, '=' padding). */
extern const char g_b64EncTable[65];
extern const unsigned char g_b64DecTable[256];
/* Bytes written to out (length / 4 * 3 at most), or 0 on failure. */
int B64Decode(const char* text, int length, unsigned char* out);
/* Characters written (no NUL), or 0 when capacity is too small. */
int B64Encode(unsigned char* data, int length, char* out, int capacity);

/* @@end LIVE */

#ifdef __cplusplus
}
#endif

#endif /* FPKIT_FPLIVE_H */
