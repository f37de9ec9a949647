/*
 * wsqcodec: WSQ grey-scale fingerprint image compression (8-bit grey,
 * row-major, no row padding).  Every result is 0 for success, non-zero for
 * failure.
 */
#ifndef FPKIT_WSQCODEC_H
#define FPKIT_WSQCODEC_H

#include "fpexport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* On entry buf holds width*height pixels; on return the WSQ stream, in place
 * (a stream longer than width*height bytes fails).  ppi is the resolution
 * recorded in the stream, bitrate the target bits per pixel.  *outLen
 * receives the stream length (0 on failure).  The stream starts with SOI
 * (FF A0) and ends with EOI (FF A1). */
FP_EXPORT int wsq_encode_new(unsigned char *buf, int width, int height, int *outLen, int ppi,
                             float bitrate);

/* On entry buf holds len bytes of a WSQ stream; on return the decoded
 * pixels, in place.  On entry *width and *height, when both are positive,
 * state the image size buf has room for (its capacity is the larger of len
 * and width*height bytes); a stream that decodes to more pixels fails
 * without writing past it.  On success *width, *height and *resolution
 * (pixels per inch) receive the image's values; *aux receives 0. */
FP_EXPORT int wsq_decode_new(unsigned char *buf, int len, int *width, int *height, int *resolution,
                             int *aux);

#ifdef __cplusplus
}
#endif

#endif /* FPKIT_WSQCODEC_H */
