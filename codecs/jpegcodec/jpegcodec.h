/*
 * jpegcodec: baseline JPEG coding of 8-bit grey images (row-major, no row
 * padding).  Every result is 0 for success, non-zero for failure; a null
 * pointer argument fails, and the compressor then writes only *outLen = 0.
 */
#ifndef FPKIT_JPEGCODEC_H
#define FPKIT_JPEGCODEC_H

#include "fpexport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Compresses width x height pixels into out, a caller buffer of width*height
 * bytes, at quality 1..100 (higher: longer stream), as a grey JFIF stream
 * stating 500 dots per inch; *outLen receives the stream length (0 on
 * failure).  A stream that does not fit fails. */
FP_EXPORT int jpegCompress(const unsigned char *image, int width, int height, unsigned char *out,
                           int quality, int *outLen);

/* Decodes the len-byte JPEG stream in buf into pixels, in place.  On entry
 * *width and *height, when both are positive, state the image size buf has
 * room for (its capacity is the larger of len and width*height bytes); a
 * stream that decodes to more pixels fails without writing past it.  On
 * success *width, *height and *resolution (pixels per inch) receive the
 * decoded image's values (*resolution is left as it was when the stream
 * states no density in inches or centimetres); *aux receives 0.  Truncated
 * or damaged streams are refused. */
FP_EXPORT int jpegDecompress(unsigned char *buf, int len, int *width, int *height, int *resolution,
                             int *aux);

#ifdef __cplusplus
}
#endif

#endif /* FPKIT_JPEGCODEC_H */
