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
 * Minutiae drawing, debugging drawers, the GImg container and the census
 * ====================================================================== */
/* @@begin FILES */

/* Pixel offsets of the points k = 0..15 of a line from the origin at r
 * degrees (row r, 0..179): within one unit of floor(k cos r) and
 * floor(k sin r). */
FP_EXPORT extern const int32_t OffSetX_Point[180][16];
FP_EXPORT extern const int32_t OffSetY_Point[180][16];

/* Draws the minutiae of the grey image held in the first width x height
 * bytes of buffer and leaves the 24-bit picture (3 x width x height bytes,
 * blue, green, red) in buffer, which must hold that many bytes.  Returns 0,
 * ALGO_ERR_MEMORY, ALGO_ERR_EXTRACT (nothing changed; also for a size
 * outside the extraction window) or ALGO_ERR_PARAM for a null buffer. */
FP_EXPORT int DrawPointImg(uint8_t *buffer, int width, int height);
/* First view of an ISO 2005 record (1024-byte buffer) at full pixel
 * resolution, at most 38 minutiae, angles in native degrees; frame width and
 * height from the record.  Returns 0, or -1 without "FMR", for a resolution
 * of 97 or less, or a view Decode_ISOtzTstruct rejects. */
FP_EXPORT int DecodeISO_TZ(const uint8_t *iso, TzdStruct *out);
/* One finger view (4 header bytes, then 6 bytes a minutia, at most 38
 * read).  Returns 0, or -1 for a view without minutiae, a finger position
 * above 10, an impression type other than 0..3 and 8, or a resolution that
 * is not positive. */
FP_EXPORT int Decode_ISOtzTstruct(const uint8_t *view, int xResolution, int yResolution, TzdStruct *out);
/* Draws every decoded minutia (count clamped to 0..119) on a 24-bit image
 * of width x decoded->height pixels: a 16-pixel ring and an 8-point
 * direction mark, red (0, 0, 255 as stored) for endings, green otherwise.
 * Pixels outside the image are not drawn.  Returns 0 (-1 for a null
 * pointer). */
FP_EXPORT int DrawSinglePoint(uint8_t *rgb, const TzdStruct *decoded, int width);

/* Debugging drawers.  24-bit images hold 3 bytes a pixel. */
/* 7 points from (x, y) along direction 1..16 (others draw nothing), green
 * when flag is set, else (255, 0, 0).  No point with a negative coordinate or
 * beyond the row's width is drawn; the image gives no height, so rgb must
 * hold the rows down to y + 6. */
FP_EXPORT void DrawDir(int x, int y, uint8_t *rgb, int width, int direction, int flag);
/* Every pixel p other than 255 becomes 255 - (255 - p) / 2.  Returns 1 (0
 * for a null image or a negative size). */
FP_EXPORT int ToDim(uint8_t *image, int width, int height);
/* Marks the minutiae of a 04-based ID card on a 256 x 360 24-bit image: an
 * "X" in green with flag set, else a "+" in (255, 0, 0); pixels outside the
 * image are not drawn.  Returns 0, or -1 when the card does not decode. */
FP_EXPORT int DrawTZDtoThinImage(uint8_t *rgb, const uint8_t *id, int flag);
/* One green pixel per native-template minutia at its half-pixel position on
 * a 164 x 180 24-bit image; pixels outside it are not drawn.  Returns 0, or
 * -1 when the template does not decode. */
FP_EXPORT int PVDrawTZDtoThinImage(uint8_t *rgb, const uint8_t *t);
/* A black 3 x 3 square on every minutia of a Minex minutia string in an
 * 8-bit image width pixels wide.  Nothing is drawn left or right of the
 * image or above it; the call gives no height, so grey must hold the rows
 * down to the lowest minutia + 1. */
FP_EXPORT void DrawPoint(const uint8_t *qbString, uint8_t *grey, int width);

/* GImg container: 20480 bytes holding up to 20457 data bytes with a CRC-8.
 * Img2GImg writes out (20480 bytes): 1, or -1 (nothing written) for a length
 * outside 0..20457 or a null pointer.  GImg2Img copies the data to data
 * (20457 bytes of room) and sets *length: 1; -1 when byte 0 is not 0x59, -2
 * when byte 4 is not 1, -9 when the length field is above 20457 or the CRC-8
 * does not match (nothing copied in every case), -1 for a null pointer. */
FP_EXPORT int Img2GImg(int codeA, int codeB, const void *data, int length, uint8_t *out, int flag);
FP_EXPORT int GImg2Img(const uint8_t *in, void *data, int *length);

/* Share (per cent, 0..100) of the ID card's minutiae that a minutia of the
 * native template, scaled by 1.28, lies near (3 in x and y, 5 degrees); 0
 * for an empty card; -1 when either does not decode.  A diagnostic. */
FP_EXPORT int CensusData(const uint8_t *id, const uint8_t *t);
/* @@end FILES */

/* ======================================================================
 * Older families: helpers
 * ====================================================================== */
/* @@begin OLDER */
/* The two decimal digits of n (0..99) into out[0..1]: 0; for any other n
 * "00" and 1 (nothing written for a null out). */
FP_EXPORT int int_ascii(int n, char *out);
/* Turns a 140511-dialect ID card by half a turn on its 256 x 360 frame and
 * writes it back in the re-fit dialect.  Returns 0, or -1 (card unchanged)
 * when the card does not decode or is null. */
FP_EXPORT int RotateTZ(uint8_t *card);
/* @@end OLDER */

#ifdef __cplusplus
}
#endif

#endif /* FPKIT_FPALGO_ENGINE_H */
