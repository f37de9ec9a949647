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
