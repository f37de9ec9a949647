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

/* A {pointer, length} view of a caller's buffer, by which the native-template
 * readers and the ID matcher receive templates ({template, 1024}) and their
 * scratch area ({scratch, 102400}). */
typedef struct BufferRef {
    uint8_t *data;
    int32_t length;
} BufferRef;

#define TZD_CAPACITY 119 /* minutia records of a TzdStruct */

/* One decoded minutia: whole degrees and the coordinates of the codec that
 * filled it (half pixels for the native template). */
typedef struct TzdMinutia {
    int16_t angle;
    int16_t x;
    int16_t y;
    uint8_t type;    /* 1 ridge ending, 2 bifurcation */
    uint8_t extra;   /* packed extra bits kept at their place (bits 3..1) */
    uint8_t quality; /* even, 0..14 */
    uint8_t unused;
} TzdMinutia;

/* A singular point: position and its two attribute nibbles. */
typedef struct TzdSingular {
    uint16_t x;
    int16_t y;
    uint8_t low;  /* L: the low attribute nibble + 1 */
    uint8_t high; /* H: the high attribute nibble */
} TzdSingular;

/* The decoded template shared by the template codecs. */
typedef struct TzdStruct {
    int16_t count;
    int16_t capacity; /* TZD_CAPACITY */
    int16_t quality;
    int16_t unused0;
    uint16_t width;  /* frame width */
    uint16_t height; /* frame height */
    int16_t unused1;
    TzdMinutia minutiae[TZD_CAPACITY];
    int16_t singularCount; /* 0..2 */
    uint8_t byte10;        /* native template byte 10, kept by readers */
    TzdSingular singular[2];
    uint8_t histogram[7]; /* native template bytes 11..17 */
    const uint8_t *raw;   /* the template it was decoded from */
} TzdStruct;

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
