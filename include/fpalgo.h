/*
 * libfpalgo: fingerprint templates, extraction and matching.
 *
 * Every function of the library has C linkage and is exported.  Images are
 * 8-bit grey, row-major, 500 dpi.  Template buffers are supplied by the
 * caller: 1024 bytes (ISO, ANSI, native), 512 bytes (ID card).
 * Results: 0 for success or a negative AlgoErrorCode (see fperror.h); the
 * older FP_ / KV_FP_ families return 1 for success.
 */
#ifndef FPKIT_FPALGO_H
#define FPKIT_FPALGO_H

#include <stddef.h>
#include <stdint.h>

#include "fperror.h"

#ifdef __cplusplus
extern "C" {
#endif

#define FP_TEMPLATE_SIZE 1024 /* ISO, ANSI and native template buffers */
#define FP_IDCARD_SIZE 512    /* ID-card template */

/* ======================================================================
 * Checksums and base64
 * ====================================================================== */
/* @@begin CHECKSUMS */

/* @@end CHECKSUMS */

/* ======================================================================
 * Integer trigonometry and arithmetic
 * ====================================================================== */
/* @@begin TRIG */

/* @@end TRIG */

/* ======================================================================
 * QB minutia string and extractor record
 * ====================================================================== */
/* @@begin QB */

/* @@end QB */

/* ======================================================================
 * ISO/IEC 19794-2 templates (2005, 2011) and edition conversion
 * ====================================================================== */
/* @@begin ISO */

/* @@end ISO */

/* ======================================================================
 * Native template (Template04) and its converters
 * ====================================================================== */
/* @@begin NATIVE */

/* @@end NATIVE */

/* ======================================================================
 * ID-card template (512 bytes) and its converters
 * ====================================================================== */
/* @@begin IDCARD */

/* @@end IDCARD */

/* ======================================================================
 * ANSI INCITS 378 templates (2004, 2009) and the on-card form
 * ====================================================================== */
/* @@begin ANSI */

/* @@end ANSI */

/* ======================================================================
 * Format judge and conversion entry points
 * ====================================================================== */
/* @@begin CONVERT */

/* @@end CONVERT */

/* ======================================================================
 * Extraction entry points, version texts and timing
 * ====================================================================== */
/* @@begin EXTRACT_API */

/* @@end EXTRACT_API */

/* ======================================================================
 * Fixed image-size conversions
 * ====================================================================== */
/* @@begin IMAGESIZE */

/* @@end IMAGESIZE */

/* ======================================================================
 * Image quality, quality class and finger area
 * ====================================================================== */
/* @@begin QUALITY */

/* @@end QUALITY */

/* ======================================================================
 * Extraction pipeline: driver, smoothing, orientation, enhancement, ridge period
 * ====================================================================== */
/* @@begin PIPELINE_FRONT */
/* The extraction pipeline: image (width 150..812, height 166..1000, changed in
 * place) to a 1024-byte extractor record (minutia string, then the spectral
 * area from byte 301) and the image quality 0..100. Returns 0, or -1 when the
 * size is outside the window or the work area cannot be allocated (nothing is
 * written then). */
int pv_EnrollTemplate(uint8_t *image, int width, int height, uint8_t *out, int *quality);
/* dst[i] = src[i] XOR a fixed mask; src and dst may be the same buffer. */
void ChangeTable_New(const uint8_t *src, uint8_t *dst, unsigned len);

/* 3x3 mean, clipped at the borders, in place. Returns 0. */
int SmoothImg_New(uint8_t *image, int width, int height);
/* Local grey stretch: each pixel mapped from [M - E, M + E] onto 0..255, with
 * M the 7x7 mean and E the 9x9 mean absolute deviation from it; in place. */
void NDF_SYGrayStrenchNew_T(uint8_t *image, int width, int height);
/* Copies len bytes forwards, byte by byte. */
void NDF_MoveData_T(const uint8_t *src, uint8_t *dst, int len);
/* Cross-shaped smoothing of src into dst, weights 1-1-1-1-4 (>> 3). Returns 0. */
int SmoothStrenchImg_New(uint8_t *dst, const uint8_t *src, int width, int height);
/* The same with weights 1-1-1-1-5 (/ 9). Returns 0. */
int SmoothStrenchImg_New_pv(uint8_t *dst, const uint8_t *src, int width, int height);

/* Five contrasts (four directional, one total) of count 5x5 neighbourhoods
 * whose top-left pixels are p + 3i, rows stride bytes apart. */
void CalFiveDirValue(const uint8_t *p, int stride, int16_t (*out)[5], int count);
/* Orientation map with background bit into map (2 x blocks bytes of room, the
 * second half is scratch); returns the image quality 0..100. */
int CalImageDir_New(uint8_t *unused, const uint8_t *image, uint8_t *map, void *unused2,
                    int width, int height);
/* The older twin of CalImageDir_New, grading off-centre prints 2..5. */
int CalImageDir_New_org(uint8_t *unused, const uint8_t *image, uint8_t *map, void *unused2,
                        int width, int height);
/* Smoothing, stretch and orientation on the image (changed in place); returns
 * the image quality 0..100, or -1 for a size outside the extraction window. */
int GetTzQuality_QB_new1(void *unused, uint8_t *image, int width, int height);

/* Smooths every pixel along the ridge orientation of its block; in place. */
void FilterEnhanceImg_New(uint8_t *image, int width, int height, const uint8_t *dirMap,
                          void *unused);
/* Ridge-period map (0 none, 16..144) from the enhanced image; gndMap must be
 * zero on entry. */
void CalImageGnd_New(const uint8_t *image, int width, int height, const uint8_t *dirMap,
                     uint8_t *gndMap, void *unused);
/* @@end PIPELINE_FRONT */

/* ======================================================================
 * Extraction pipeline: filter bank, binarisation, thinning, minutiae
 * ====================================================================== */
/* @@begin PIPELINE_BACK */

/* @@end PIPELINE_BACK */

/* ======================================================================
 * Resampling, rotation, spectral descriptors and transforms
 * ====================================================================== */
/* @@begin SPECTRAL */

/* @@end SPECTRAL */

/* ======================================================================
 * kv matcher: frame, arithmetic, tables, pairs, candidates, singular points
 * ====================================================================== */
/* @@begin KV_FRONT */

/* @@end KV_FRONT */

/* ======================================================================
 * kv matcher: alignment, refinement, verification, vote maps
 * ====================================================================== */
/* @@begin KV_BACK */

/* @@end KV_BACK */

/* ======================================================================
 * Verification and search entry points
 * ====================================================================== */
/* @@begin VERIFY */

/* @@end VERIFY */

#ifdef __cplusplus
}
#endif

#endif /* FPKIT_FPALGO_H */
