/*
 * jp2kcodec: JPEG 2000 coding of 8-bit grey images (row-major, no row
 * padding).  Every result is 0 for success, non-zero for failure; a null
 * pointer argument fails, and the compressor then writes only *outLen = 0.
 */
#ifndef FPKIT_JP2KCODEC_H
#define FPKIT_JP2KCODEC_H

#include "fpexport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Compresses width x height pixels (components must be 1) at the integer
 * compression ratio rate (larger: shorter stream) into out, a caller buffer
 * of width*height bytes; *outLen receives the stream length and is set on
 * every return (0 on failure). */
FP_EXPORT int kvRawCompressJp2k(const unsigned char *image, int width, int height, int components,
                                int rate, unsigned char *out, int *outLen);

/* Decodes len bytes (a raw codestream or a JP2 file) into out.  On entry
 * *width and *height state the image size out has room for; a stream that
 * decodes to more pixels fails without writing.  On success they receive the
 * decoded size; *aux receives 0. */
FP_EXPORT int kvRawDecompressJp2k(const unsigned char *data, int len, unsigned char *out, int *width,
                                  int *height, int *aux);

#ifdef __cplusplus
}
#endif

#endif /* FPKIT_JP2KCODEC_H */
