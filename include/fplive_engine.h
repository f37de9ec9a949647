/*
 * libfplive engine functions and data: the embedded weight stores of the two
 * detectors and the library's base64 codec.  Applications normally need only
 * fplive.h.  Everything here has C linkage.
 */
#ifndef FPKIT_FPLIVE_ENGINE_H
#define FPKIT_FPLIVE_ENGINE_H

#include "fpexport.h"
#include "fplive.h"

#ifdef __cplusplus
extern "C" {
#endif

/* @@begin LIVE_ENGINE */

/* Embedded weight stores (base64 text in 54 chunks each). */
extern FP_EXPORT int g_kr71p_lfd_len;     /* decoded length */
extern FP_EXPORT int g_kr71p_lfd_b64_len; /* text length */
extern FP_EXPORT int g_kr71p_rfd_len;     /* decoded length */
extern FP_EXPORT int g_kr71p_rfd_b64_len; /* text length */
/* The decoded length of each store, in bytes. */
FP_EXPORT int length_g_kr71p_lfd(void);
FP_EXPORT int length_g_kr71p_rfd(void);
/* Decode a store into out (at least its decoded length); 0, or -1 on failure. */
FP_EXPORT int data_g_kr71p_lfd(unsigned char* out);
FP_EXPORT int data_g_kr71p_rfd(unsigned char* out);

/* Standard base64 (RFC 4648 alphabet, '=' padding). */
extern FP_EXPORT const char g_b64EncTable[65];           /* the alphabet and a NUL */
extern FP_EXPORT const unsigned char g_b64DecTable[256]; /* character -> 6-bit value, 255 none */
/* Bytes written to out (length / 4 * 3 at most), or 0 on failure. */
FP_EXPORT int B64Decode(const char* text, int length, unsigned char* out);
/* Characters written (no NUL), or 0 when capacity is too small. */
FP_EXPORT int B64Encode(unsigned char* data, int length, char* out, int capacity);

/* @@end LIVE_ENGINE */

#ifdef __cplusplus
}
#endif

#endif /* FPKIT_FPLIVE_ENGINE_H */
