/*
 * wsqcodec: WSQ grey-scale fingerprint image compression (8-bit grey,
 * row-major, no row padding).  Every result is 0 for success, non-zero for
 * failure; a null pointer argument (other than the decoder's aux) fails, and
 * the encoder then writes only *outLen = 0.
 */
#ifndef FPKIT_WSQCODEC_H
#define FPKIT_WSQCODEC_H

#include "fpexport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* On entry buf holds width*height pixels; on return the WSQ stream, in place
 * (a stream longer than width*height bytes fails).  ppi is the resolution
 * recorded in the stream's comment, bitrate the target bits per pixel (a
 * positive number).  *outLen receives the stream length (0 on failure).  The
 * stream starts with SOI (FF A0) and ends with EOI (FF A1).  Both sides must
 * be 32..65535 pixels.  A failure leaves buf as it was. */
FP_EXPORT int wsq_encode_new(unsigned char *buf, int width, int height, int *outLen, int ppi,
                             float bitrate);

/* On entry buf holds len bytes of a WSQ stream; on return the decoded
 * pixels, in place.  On entry *width and *height, when both are positive,
 * state the image size buf has room for (its capacity is the larger of len
 * and width*height bytes; otherwise it is len); a stream that decodes to
 * more pixels fails.  On success *width, *height and *resolution (pixels
 * per inch, -1 when the stream records none) receive the image's values;
 * *aux (may be NULL) receives 0.  A stream that is truncated, corrupt or too
 * large fails, and leaves buf and the out-values as they were. */
FP_EXPORT int wsq_decode_new(unsigned char *buf, int len, int *width, int *height, int *resolution,
                             int *aux);

#ifdef __cplusplus
}
#endif

#endif /* FPKIT_WSQCODEC_H */
