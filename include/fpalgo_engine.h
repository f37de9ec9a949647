/*
 * libfpalgo engine functions.
 *
 * The library exports its engines' functions too (matchers, decoders, search
 * routes, image and file helpers); applications normally need only fpalgo.h.
 * Everything here has C linkage.
 */
#ifndef FPKIT_FPALGO_ENGINE_H
#define FPKIT_FPALGO_ENGINE_H

#include <stddef.h>
#include <stdint.h>

#include "fpalgo.h"
#include "fpexport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ======================================================================
 * Finger image record headers (ISO/IEC 19794-4)
 * ====================================================================== */
/* @@begin IMAGES */
/* 2005 edition: 32-byte general header and 14-byte finger header before
 * the image data.  record holds 46 + len bytes.  Return 0. */
FP_EXPORT int SetRecordImgHeader_T(uint8_t *record, int compression, int resolution, int len);
FP_EXPORT int SetImgHeader_T(uint8_t *header, int width, int height, int len);
FP_EXPORT int ConvertImgToISOImg_T(const uint8_t *stream, int len, int compression, int resolution,
                                   int width, int height, uint8_t *out);
/* Reads a 2005 record: copies its stream (record length - 46 bytes) into
 * data and fills the outputs.  0 done (*len 0 and nothing copied when the
 * record has no stream); 1 no "FIR"; 2 unequal horizontal and vertical image
 * resolutions; 3 a stream length that no int holds or that the finger data
 * block (bytes 32..35) does not cover.  data holds *len bytes. */
FP_EXPORT int ConvertISOImgToImg_T(const uint8_t *record, uint8_t *data, int *len,
                                   char *compression, int *resolution, int *width, int *height);

/* 2011 edition: 16-byte general header, 41-byte representation header.
 * record holds 57 + len bytes.  Return 0. */
FP_EXPORT int SetRecordHeader_T_ISO2011(uint8_t *record, int len);
FP_EXPORT int SetImgHeader_T_ISO2011(uint8_t *header, int compression, int width, int height,
                                     int len);
FP_EXPORT int ConvertImgToISO2011Img_T(const uint8_t *stream, int len, int compression,
                                       int resolution, int width, int height, uint8_t *out);
/* Reads a 2011 record, quality and certification blocks skipped.  0 done
 * (*len 0 when the record has no stream); 1 no "FIR" or version not "020";
 * 2 unequal image sampling rates; 3 header fields or image data past the
 * record length, or a length no int holds. */
FP_EXPORT int ConvertISO2011ImgToImg_T(const uint8_t *record, uint8_t *data, int *len,
                                       char *compression, int *resolution, int *width,
                                       int *height);

/* The older raw-view builder's pieces (2005 edition).  SetRecordImgHeader
 * writes the 32-byte general header with record length 0; SetImgHeader a
 * 14-byte finger header with quality 80 and block length 0;
 * ConvertImgToISOImg the finger header with block length 14 + len and the
 * len raw bytes, returning 14 + len.  GetISOImgLength: the record length of
 * bytes 10..13 when the record starts with "FIR" (and the length fits an
 * int), else 0. */
FP_EXPORT int SetRecordImgHeader(uint8_t *record, int compression);
FP_EXPORT int SetImgHeader(uint8_t *header, int position, int count, int view, int impression,
                           int width, int height);
FP_EXPORT int ConvertImgToISOImg(const uint8_t *image, uint8_t *header, int len, int position,
                                 int count, int view, int impression, int width, int height);
FP_EXPORT int GetISOImgLength(const uint8_t *record);
/* @@end IMAGES */

#ifdef __cplusplus
}
#endif

#endif /* FPKIT_FPALGO_ENGINE_H */
