/*
 * libfpalgo: fingerprint templates, extraction, verification and search.
 *
 * This header holds the entry points an application calls, in the order it
 * meets them:
 *   1. extraction of a template from an image (and the version texts);
 *   2. template formats: the format judge and the conversions;
 *   3. verification (1:1) and search (1:N);
 *   4. image quality, quality class and finger area;
 *   5. fixed image-size conversions;
 *   6. compression and finger image records;
 *   7. files and drawing;
 *   8. base64.
 * The library also exports the functions of its engines (template codecs,
 * extraction stages, matchers); they are declared in fpalgo_engine.h, which
 * applications need not read.
 *
 * Conventions.  Images are 8-bit grey, row-major without row padding,
 * 500 dpi.  Every buffer is the caller's: templates take FP_TEMPLATE_SIZE
 * bytes (ISO, ANSI and native forms) or FP_IDCARD_SIZE bytes (ID card); the
 * library allocates its work memory inside each call and frees it before
 * returning.  The pv functions return FP_OK (0) for success or a negative
 * AlgoErrorCode of fperror.h (the driver's pvGetErrorMsg gives its text);
 * the older FP_ and KV_FP_ families return 1 for success.
 *
 * Threads: the library keeps no state between calls and each call allocates
 * its own work memory; only the 1:N search creates threads (it scans the
 * gallery on several and returns after joining them).  Extraction,
 * quality, the format judge and conversions, and 1:1 verification (the pv
 * verification functions, their _Dev forms with one scratch per thread,
 * FP_FeatureMatch, FP_FeatureMatch_ISO and kvP_FeatureMatch) and the 1:N
 * search (each call with its own scratch) may run on several threads at once
 * and give exactly the results of serial calls.
 * Not safe: make_crc_table rewrites the exported crctable while other
 * threads may read it, and StartTime / RunTime share one pair of time
 * records.
 */
#ifndef FPKIT_FPALGO_H
#define FPKIT_FPALGO_H

#include <stddef.h>
#include <stdint.h>

#include "fperror.h"
#include "fpexport.h"

#ifdef __cplusplus
extern "C" {
#endif

#define FP_TEMPLATE_SIZE 1024 /* ISO, ANSI and native template buffers */
#define FP_IDCARD_SIZE 512    /* ID-card template */

/* ======================================================================
 * Extraction entry points, version texts and timing
 * ====================================================================== */
/* @@begin EXTRACT_API */
/* Library version texts. */
extern FP_EXPORT const char *const g_szFingeAlgVersion;
extern FP_EXPORT const char *const g_szFingeAlgServeVersion;
extern FP_EXPORT const char *const g_szFingeAlgIdentificationVersion;
extern FP_EXPORT const char *const g_szFingeAlgRegistrationVersion;

/* Extraction to an ISO 2005 record in tz (1024 bytes). Images 150..812 wide
 * and 166..1000 high; 152x200 is enlarged to 208x288 first. flag 1 keeps the
 * spectral area (bytes 301..1023) and marks it in bytes 12..13; any other flag
 * zeroes bytes 301..1023. Returns FP_OK, ALGO_ERR_IMAGE_SIZE, ALGO_ERR_MEMORY,
 * ALGO_ERR_EXTRACT (no usable record), ALGO_ERR_PARAM (null pointer). */
FP_EXPORT int pvGetTz_ISO(const uint8_t *image, int width, int height, uint8_t *tz, int flag);
/* Extraction to a template format: 1 ID card (512 bytes), 2 ANSI 2004,
 * 3 ANSI 2009, 4 ISO 2005, 5 ISO 2011 (1024 bytes each), 6 ISO on-card
 * (3 bytes a minutia). tz is written only on success; a format outside 1..6
 * returns ALGO_ERR_PARAM after the extraction, a null image or tz before
 * it.  The fixed-format forms below take the same arguments and codes. */
FP_EXPORT int pvFingerprintFeatureExtract(int format, const uint8_t *image, int width, int height,
                                          uint8_t *tz, int flag);
FP_EXPORT int pvGetTz_ID(const uint8_t *image, int width, int height, uint8_t *tz, int flag);
FP_EXPORT int pvGetTz_ANSI(const uint8_t *image, int width, int height, uint8_t *tz, int flag);
FP_EXPORT int pvGetTz_ANSI_V2009(const uint8_t *image, int width, int height, uint8_t *tz, int flag);
FP_EXPORT int pvGetTz_ISO_V2005(const uint8_t *image, int width, int height, uint8_t *tz, int flag);
FP_EXPORT int pvGetTz_ISO_V2011(const uint8_t *image, int width, int height, uint8_t *tz, int flag);
FP_EXPORT int pvGetTz_ISO_OnCard(const uint8_t *image, int width, int height, uint8_t *tz, int flag);
/* Extraction through the ID-card template on the caller's image (changed in
 * place) to an ISO 2005 record framed 256x360. Returns 1, or -9. */
FP_EXPORT int pvGetTz_ISO_Dev(uint8_t *image, int width, int height, uint8_t *iso);
/* The older steps of the same road, on the caller's image (changed in place).
 * Return 1, -1 (no record, a null out, or a size outside the window: out
 * untouched), -2 (null image, out untouched). The first two arguments are
 * not used. */
FP_EXPORT int FP_FeatureExtract_ISO(int a, int b, uint8_t *image, int width, int height, uint8_t *out,
                                    int flag);
FP_EXPORT int KV_FP_FeatureExtract_ISO(int a, int b, uint8_t *image, int width, int height, uint8_t *out);
/* The older extraction to the 512-byte ID card (producer codes a, b; 18 and
 * 99 for FP_FeatureExtract): 1, also when nothing was found (out then holds
 * the empty template); -2 for a null image or out (nothing written). The
 * image is worked on in place. */
FP_EXPORT int KV_FP_FeatureExtract(int a, int b, uint8_t *image, int width, int height, uint8_t *out);
FP_EXPORT int FP_FeatureExtract(int a, int b, uint8_t *image, int width, int height, uint8_t *out);

/* Copy a version text (with its NUL) into buf. Return 0, or ALGO_ERR_PARAM
 * for a null buf. */
FP_EXPORT int pvGetVersion(char *buf);
FP_EXPORT int pvGet_Serve_Version(char *buf);
FP_EXPORT int pvGet_IdentiServe_Version(char *buf);
FP_EXPORT int pvGet_RegistServe_Version(char *buf);
/* The matcher version text, 100 bytes. */
FP_EXPORT int pvGetFpVersion_ISO(char *buf);

/* StartTime marks now; RunTime gives the milliseconds since the last mark.
 * Both share two process-wide records without a lock. GetMillisecond returns
 * the time of day in microseconds, whatever its name says. */
FP_EXPORT int StartTime(void);
FP_EXPORT float RunTime(void);
FP_EXPORT int64_t GetMillisecond(void);
/* @@end EXTRACT_API */

/* ======================================================================
 * Format judge and conversion entry points
 * ====================================================================== */
/* @@begin CONVERT */

/* Format identifiers of the typed entry points (their `format` argument,
 * an int).  Any other value gives ALGO_ERR_PARAM. */
enum TemplateFormat {
    FP_FORMAT_IDCARD = 1,    /* ID-card template, FP_IDCARD_SIZE bytes */
    FP_FORMAT_ANSI2004 = 2,  /* ANSI INCITS 378-2004, FP_TEMPLATE_SIZE bytes */
    FP_FORMAT_ANSI2009 = 3,  /* ANSI INCITS 378-2009, FP_TEMPLATE_SIZE bytes */
    FP_FORMAT_ISO2005 = 4,   /* ISO/IEC 19794-2:2005, FP_TEMPLATE_SIZE bytes */
    FP_FORMAT_ISO2011 = 5,   /* ISO/IEC 19794-2:2011, FP_TEMPLATE_SIZE bytes */
    FP_FORMAT_ISOONCARD = 6  /* ISO compact on-card form, 3 bytes a minutia */
};

/* FP_OK when tz is of the form, ALGO_ERR_FEATURE_FORMAT when not,
 * ALGO_ERR_PARAM for a format outside 1..6 or a null tz.  Reads at most 21
 * bytes. */
FP_EXPORT int pvFeatureFormatJudge(int format, const uint8_t *tz);
/* 0: ANSI header of width x height; 1: ISO header; -1 otherwise. */
FP_EXPORT int pvJudgeISO(const uint8_t *tz, int width, int height);

/* Conversions (1024-byte buffers; the ID card 512, the on-card form 3 bytes
 * a minutia): a null in or out returns ALGO_ERR_PARAM; the input is judged
 * first (ALGO_ERR_FEATURE_FORMAT, output untouched), then the converters' own
 * results are returned.  Their success values differ:
 * pvTransISO2005_ISOonCard (like pvTransTempletXT04_ISO below) succeeds with
 * 0; every other conversion succeeds with the length of the record it wrote,
 * as that record's header states it (512 for the ID card), and returns 0 or
 * less when it made no record. */
FP_EXPORT int pvTransISO2005_ISO2011(const uint8_t *in, uint8_t *out);
FP_EXPORT int pvTransISO2005_ISOonCard(const uint8_t *in, uint8_t *out);
FP_EXPORT int pvTransISO2005_ANSI2004(const uint8_t *in, uint8_t *out);
FP_EXPORT int pvTransISO2005_ANSI2009(const uint8_t *in, uint8_t *out);
FP_EXPORT int pvTransISO2005_IDCard(const uint8_t *in, uint8_t *out);
FP_EXPORT int pvTransISO2011_ISO2005(const uint8_t *in, uint8_t *out);
FP_EXPORT int pvTransISO2011_IDCard(const uint8_t *in, uint8_t *out);
FP_EXPORT int pvTransISOonCard_ISO2005(const uint8_t *in, uint8_t *out);
FP_EXPORT int pvTransANSI2004_ISO2005(const uint8_t *in, uint8_t *out);
FP_EXPORT int pvTransANSI2004_IDCard(const uint8_t *in, uint8_t *out);
FP_EXPORT int pvTransANSI2009_ISO2005(const uint8_t *in, uint8_t *out);
FP_EXPORT int pvTransANSI2009_IDCard(const uint8_t *in, uint8_t *out);
FP_EXPORT int pvTransIDCard_ISO2005(const uint8_t *in, uint8_t *out);
/* ISO 2005 -> native template: 0, or -1 (also for a null pointer). */
FP_EXPORT int pvTransTempletXT04_ISO(const uint8_t *in, uint8_t *out);

/* @@end CONVERT */

/* ======================================================================
 * Verification and search entry points
 * ====================================================================== */
/* @@begin VERIFY */
/* 1:1 verification.  Both templates are brought to ISO 2005, then to the
 * ID-card form, and compared by the kv matcher; the score runs 0..40 and
 * 81..100.  A security level 1..5 accepts scores above 14, 23, 34, 48, 61
 * (any other level acts as 3).  A null template returns -100015.  Safe on
 * several threads at once. */
FP_EXPORT int pvVerifyFingerPrint_ISO(const uint8_t *tz1, const uint8_t *tz2, int level);
FP_EXPORT int pvVerifyFingerPrintByScore_ISO(const uint8_t *tz1, const uint8_t *tz2, int level);
/* Judges tz1, then tz2, as `format`; mode 21 decides, any other mode scores. */
FP_EXPORT int pvVerifyFingerPrint_Type(int format, int mode, const uint8_t *tz1, const uint8_t *tz2,
                                       int level);
FP_EXPORT int pvFingerprintFeatureMatchResult(int format, const uint8_t *tz1, const uint8_t *tz2, int level);
FP_EXPORT int pvFingerprintFeatureMatchScore(int format, const uint8_t *tz1, const uint8_t *tz2, int level);
FP_EXPORT int pvVerifyFingerPrint_ID(const uint8_t *tz1, const uint8_t *tz2, int level);
FP_EXPORT int pvVerifyFingerPrintByScore_ID(const uint8_t *tz1, const uint8_t *tz2, int level);
FP_EXPORT int pvVerifyFingerPrint_ANSI(const uint8_t *tz1, const uint8_t *tz2, int level);
FP_EXPORT int pvVerifyFingerPrintByScore_ANSI(const uint8_t *tz1, const uint8_t *tz2, int level);
FP_EXPORT int pvVerifyFingerPrint_ANSI_V2009(const uint8_t *tz1, const uint8_t *tz2, int level);
FP_EXPORT int pvVerifyFingerPrintByScore_ANSI_V2009(const uint8_t *tz1, const uint8_t *tz2, int level);
FP_EXPORT int pvVerifyFingerPrint_ISO_V2005(const uint8_t *tz1, const uint8_t *tz2, int level);
FP_EXPORT int pvVerifyFingerPrintByScore_ISO_V2005(const uint8_t *tz1, const uint8_t *tz2, int level);
FP_EXPORT int pvVerifyFingerPrint_ISO_V2011(const uint8_t *tz1, const uint8_t *tz2, int level);
FP_EXPORT int pvVerifyFingerPrintByScore_ISO_V2011(const uint8_t *tz1, const uint8_t *tz2, int level);
FP_EXPORT int pvVerifyFingerPrint_ISO_OnCard(const uint8_t *tz1, const uint8_t *tz2, int level);
FP_EXPORT int pvVerifyFingerPrintByScore_ISO_OnCard(const uint8_t *tz1, const uint8_t *tz2, int level);
/* With a caller's 102400-byte scratch (not used on this road; it may be
 * null): 1 accepted, 0 rejected, -1 not comparable or a null template; the
 * score form returns 0..100 or -11. */
FP_EXPORT int pvVerifyFingerPrint_ISO_Dev(const uint8_t *tz1, const uint8_t *tz2, void *scratch, int level);
FP_EXPORT int pvVerifyFingerPrintByScore_ISO_Dev(const uint8_t *tz1, const uint8_t *tz2, void *scratch,
                                                 int ignored);
/* ISO 2005 records (a, b) or 512-byte ID-card templates: 1 with *score
 * 0..1, -1 not comparable (*score 0).  FP_FeatureMatch compares cards in the
 * ISO-based dialect that pvGetTz_ID writes; a card of the kit's other
 * dialects (those of FP_FeatureExtract and KV_FP_FeatureExtract, their
 * re-fits, those written from native templates) is first brought to it as
 * the format-1 verification brings it, through its ISO record, so it scores
 * as pvVerifyFingerPrintByScore_ID scores it. */
FP_EXPORT int FP_FeatureMatch_ISO(const uint8_t *a, const uint8_t *b, float *score, void *ignored);
FP_EXPORT int FP_FeatureMatch(const uint8_t *a, const uint8_t *b, float *score);

/* 1:N search over count slots of 1024 bytes with a probe of its format's
 * size (FP_IDCARD_SIZE bytes for format 1; 114 for format 6, its minutiae
 * and then zeros; FP_TEMPLATE_SIZE otherwise): 1-based index of the hit, 0
 * for none (also for count 0, whatever the pointers); ALGO_ERR_PARAM for a
 * format outside 1..6 or a null gallery or probe, ALGO_ERR_FEATURE_FORMAT for
 * a slot or probe of another form, ALGO_ERR_MEMORY.
 * All count slots are read and judged before any is searched: one zeroed or
 * foreign slot anywhere makes the search return ALGO_ERR_FEATURE_FORMAT, so a
 * gallery holds no empty slots.  (The on-card judge refuses only records that
 * begin "FMR\0": there a zeroed slot passes as a template without minutiae.)
 * A slot that judges as the form but gives no usable record (one without
 * minutiae, an ISO 2011 record that runs past its 1024 bytes) is passed
 * over.  Only the first 15000 slots are searched: a finger in slot 15001 or
 * later is not found, and the search returns 0 unless an earlier slot
 * matches. */
FP_EXPORT int pvFingerprintFeatureSearch(int format, const uint8_t *gallery, int count, const uint8_t *probe);
FP_EXPORT int pvKVSearch_ID(const uint8_t *gallery, int count, const uint8_t *probe);
FP_EXPORT int pvKVSearch_ANSI(const uint8_t *gallery, int count, const uint8_t *probe);
FP_EXPORT int pvKVSearch_ANSI_V2009(const uint8_t *gallery, int count, const uint8_t *probe);
FP_EXPORT int pvKVSearch_ISO_V2005(const uint8_t *gallery, int count, const uint8_t *probe);
FP_EXPORT int pvKVSearch_ISO_V2011(const uint8_t *gallery, int count, const uint8_t *probe);
FP_EXPORT int pvKVSearch_ISO_OnCard(const uint8_t *gallery, int count, const uint8_t *probe);
/* Quick matcher on native templates: preload a probe into the scratch, then
 * score candidates against it. */
FP_EXPORT int pvKVLoadFeature_ISO(const uint8_t *probe, void *scratch);
FP_EXPORT int pvKVQuickMatch_ISO(const uint8_t *candidate, void *scratch);
/* @@end VERIFY */

/* ======================================================================
 * Image quality, quality class and finger area
 * ====================================================================== */
/* @@begin QUALITY */
/* Image quality 0..100 of a copy of the image (size window of extraction).
 * Returns FP_OK, ALGO_ERR_IMAGE_SIZE, ALGO_ERR_MEMORY, ALGO_ERR_PARAM (null
 * pointer) or ALGO_ERR_QUALITY. */
FP_EXPORT int pvGetQualityScore(const uint8_t *image, int width, int height, uint8_t *quality);
/* Quality class 1..5 (1 best) = min((120 - quality) / 20, 5). */
FP_EXPORT int pvGetQualityNFIQScore(const uint8_t *image, int width, int height, uint8_t *nfiq);
/* Quality of the image, changed in place. Returns 1, or -1 for a size outside
 * the extraction window. */
FP_EXPORT int KVGetQualityScore(uint8_t *image, int width, int height, uint8_t *quality);
/* Finger area in per cent of the interior 8x8 blocks. ALGO_ERR_IMAGE_SIZE
 * when a side exceeds 1000, ALGO_ERR_PARAM for a null image. */
FP_EXPORT int pvCalcFingerArea(const uint8_t *image, int width, int height);
/* The same for sides that are multiples of 8 and at most 1440 blocks (else 0,
 * blockmap untouched); blockmap receives one contrast byte per block. */
FP_EXPORT int CalcFingerArea_256X360_V105(const uint8_t *image, int width, int height, uint8_t *blockmap);
/* The sensor variant (also in libfpdriver): at most 50 x 62 blocks, else 0. */
FP_EXPORT int CalcFingerArea_KR71(const uint8_t *image, int width, int height);
/* Number of grey levels occurring more than 4 times in the central 64x64
 * window; -1 for an image smaller than 64x64. */
FP_EXPORT int DetectGrayRange(const uint8_t *image, int width, int height);
/* @@end QUALITY */

/* ======================================================================
 * Fixed image-size conversions
 * ====================================================================== */
/* @@begin IMAGESIZE */
/* In-place enlargement of a 152x200 image to 208x288 (the buffer must hold
 * 59904 bytes): the row pass to 209x200, the column pass to 209x275, then the
 * crop and pad to 208x288 (6 white rows above, 7 below). */
FP_EXPORT void ConvertX_152to209(uint8_t *image);
FP_EXPORT void ConvertY_200to275(uint8_t *image);
FP_EXPORT void Convert_209X275to208X288(uint8_t *image);
FP_EXPORT void ChansformImg_152X200T208X288(uint8_t *image);
/* Cuts a cutWidth x cutHeight window centred on the finger and moves it to
 * the start of the buffer. Returns 1 when every interior block is a finger
 * centre, else 0; 0 with the image untouched when nothing can be measured or
 * the window does not fit (at most 10000 blocks of 8x8, the window at least
 * 5 pixels narrower and lower than the image). */
FP_EXPORT int CutImg_400X500T256X360(uint8_t *image, int width, int height, int cutWidth, int cutHeight);
/* @@end IMAGESIZE */

/* ======================================================================
 * Compression and finger image records
 * ====================================================================== */
/* @@begin FIR */
/* WSQ bit rates in bits per pixel by bit-rate index 1..15 (6.6 down to
 * 0.65; a higher index gives a shorter stream).  Element 0 is no rate. */
FP_EXPORT extern const float gBitRate[16];

/* Older WSQ layer.  Success is 1.  msg is a caller buffer of 256 bytes that
 * receives a NUL-terminated GBK text on the failures that name one:
 * "压缩倍数参数错误" (bit-rate index), "压缩失败" (encoder), "复现失败"
 * (decoder or decoded image).  A null pointer argument returns the
 * function's failure value (-9) and writes nothing. */
/* Encodes at gBitRate[index] (index 1..15), re-encoding at the next index
 * while the stream is longer than 20457 bytes and the index is below 15.
 * out holds width*height bytes.  1; -1 index out of range; -9 encoder
 * failure (*outLen untouched); -2 no memory. */
FP_EXPORT int KV_FP_Compress(int width, int height, int ppi, const uint8_t *image, int index,
                             uint8_t *out, char *msg, int *outLen);
/* Decodes a len-byte WSQ stream (FF A0 ... FF A1) into image, which holds
 * the larger of len and the decoded width*height bytes; on entry *width and
 * *height state the image size image has room for (when either is 0 or
 * negative, the room is len bytes), and a decoded image of more pixels than
 * the room fails (-9, *width and *height unchanged).  1; -100 not a WSQ
 * stream (nothing written); -9 decoder failure. */
FP_EXPORT int KV_FP_Decompress(const uint8_t *data, int len, uint8_t *image, char *msg,
                               int *resolution, int *width, int *height);
/* rec: a 16-bit little-endian stream length n, then n bytes of WSQ stream.
 * Decodes into image (width*height bytes) and succeeds only when the decoded
 * width, height and resolution equal the expected ones.  1; -9 (also for a
 * width or height below 1, an empty stream or one longer than width*height
 * bytes); -2 no memory. */
FP_EXPORT int KV_FP_Decompress_old(int width, int height, int resolution, const uint8_t *rec,
                                   uint8_t *image, char *msg);

/* Application layer.  out holds width*height bytes; msg is 256 bytes.
 * A null pointer returns ALGO_ERR_PARAM and writes nothing.
 * pvCompressWSQ: index is the bit-rate index 1..15.  FP_OK;
 * ALGO_ERR_COMPRESS; ALGO_ERR_IMAGE_SIZE for a ratio above 1000:1 (the
 * stream is still delivered in out and *outLen).  It encodes as
 * KV_FP_Compress: a stream longer than 20457 bytes is encoded again at the
 * next index, up to 15.  So on a large image a low index (a high bit rate)
 * gives the very stream of the first higher index whose stream fits, with
 * FP_OK; an image whose index-15 stream is still longer gets that stream,
 * longer than 20457 bytes, from every index, also with FP_OK. */
FP_EXPORT int pvCompressWSQ(int width, int height, int ppi, const uint8_t *image, int index,
                            uint8_t *out, char *msg, int *outLen);
/* rate is an integer compression ratio (larger: shorter).  FP_OK;
 * ALGO_ERR_IMAGE_SIZE (ratio above 1000:1, also when the encoder produced
 * nothing); ALGO_ERR_COMPRESS; ALGO_ERR_MEMORY. */
FP_EXPORT int pvCompressJ2k(int width, int height, int ppi, const uint8_t *image, int rate,
                            uint8_t *out, char *msg, int *outLen);
/* compression 2 (WSQ, rate = bit-rate index) or 4 (JPEG 2000, rate =
 * ratio); ALGO_ERR_PARAM for any other code or a null pointer. */
FP_EXPORT int pvCompress(int width, int height, int ppi, const uint8_t *image, int rate,
                         int compression, uint8_t *out, char *msg, int *outLen);
/* Decoders: image holds the decoded pixels and, for WSQ, the stream itself;
 * on entry *width and *height state the image size it has room for (both
 * positive for JPEG 2000).  WSQ decoding (pvDecompressWSQ, pvDecompress with
 * compression 2) needs that room: when *width or *height is 0 or negative
 * the room is only len bytes, so only a stream at least as long as its
 * image's pixel count decodes; any other is refused with ALGO_ERR_DECOMPRESS
 * (*width and *height unchanged).  pvDecompressWSQ: FP_OK;
 * ALGO_ERR_IMAGE_FORMAT (no WSQ markers); ALGO_ERR_DECOMPRESS.
 * pvDecompressJ2k: FP_OK; ALGO_ERR_DECOMPRESS (msg and resolution are not
 * used and may be null).  A null pointer that is used returns
 * ALGO_ERR_PARAM. */
FP_EXPORT int pvDecompressWSQ(const uint8_t *data, int len, uint8_t *image, char *msg,
                              int *resolution, int *width, int *height);
FP_EXPORT int pvDecompressJ2k(const uint8_t *data, int len, uint8_t *image, char *msg,
                              int *resolution, int *width, int *height);
/* compression 2 or 4 as above; ALGO_ERR_PARAM for any other code. */
FP_EXPORT int pvDecompress(const uint8_t *data, int len, uint8_t *image, char *msg,
                           int *resolution, int *width, int *height, int compression);
/* WSQ stream of a length within minLen..maxLen, found by walking the
 * bit-rate index (10 up to 14 while too long, then 10 down to 1 while too
 * short).  FP_OK; ALGO_ERR_COMPRESS (first encoding failed, window not met,
 * or nothing encoded); ALGO_ERR_MEMORY. */
FP_EXPORT int pvFP_CompressWSQ_Rize(int width, int height, int ppi, const uint8_t *image,
                                    int minLen, int maxLen, uint8_t *out, char *msg, int *outLen);

/* Finger image records (ISO/IEC 19794-4): version 0 the 2005 edition ("010",
 * 46 header bytes), version 1 the 2011 edition ("020", 57 header bytes);
 * compression 2 WSQ, 3 JPEG, 4 JPEG 2000.  minBytes..maxBytes bound the
 * whole record.  out holds header + width*height bytes.  *outLen receives
 * the record length (0 after a failure past the version check).
 * FP_OK; ALGO_ERR_IMAGE_FORMAT (version); ALGO_ERR_PARAM (compression code
 * or null pointer); ALGO_ERR_MEMORY; ALGO_ERR_COMPRESS (first encoding
 * failed, WSQ window not reachable, or an empty stream). */
FP_EXPORT int pvGetFIR_WSQ(const uint8_t *image, int width, int height, int minBytes, int maxBytes,
                           int compression, int version, uint8_t *out, int *outLen);
FP_EXPORT int pvGetFIR_JPEG(const uint8_t *image, int width, int height, int minBytes, int maxBytes,
                            int compression, int version, uint8_t *out, int *outLen);
FP_EXPORT int pvGetFIR_JPEG2K(const uint8_t *image, int width, int height, int minBytes,
                              int maxBytes, int compression, int version, uint8_t *out,
                              int *outLen);
/* The builder of the compression code: 2005 edition (_Size, _ISO_V2005) or
 * 2011 edition (_ISO_V2011); ALGO_ERR_PARAM for another code. */
FP_EXPORT int pvGetFIR_Size(const uint8_t *image, int width, int height, int minBytes, int maxBytes,
                            int compression, uint8_t *out, int *outLen);
FP_EXPORT int pvGetFIR_Size_ISO_V2005(const uint8_t *image, int width, int height, int minBytes,
                                      int maxBytes, int compression, uint8_t *out, int *outLen);
FP_EXPORT int pvGetFIR_Size_ISO_V2011(const uint8_t *image, int width, int height, int minBytes,
                                      int maxBytes, int compression, uint8_t *out, int *outLen);
/* One compression at rate (compression 2: bit-rate index, 4: ratio).
 * FP_OK; ALGO_ERR_PARAM; ALGO_ERR_MEMORY; the error of pvCompress. */
FP_EXPORT int pvGetFIR_Ratio(const uint8_t *image, int width, int height, int rate,
                             int compression, uint8_t *out, int *outLen);
FP_EXPORT int pvGetFIR_Ratio_ISO_V2005(const uint8_t *image, int width, int height, int rate,
                                       int compression, uint8_t *out, int *outLen);
FP_EXPORT int pvGetFIR_Ratio_ISO_V2011(const uint8_t *image, int width, int height, int rate,
                                       int compression, uint8_t *out, int *outLen);
/* Readers.  record: a whole record of the length it states.  image holds
 * the larger of the stream length and the header's width*height bytes: it
 * receives the stream, then the pixels.  *compression, *resolution, *width
 * and *height receive the header's and then the decoded values.
 * FP_OK; ALGO_ERR_IMAGE_FORMAT (no "FIR", wrong version, unequal
 * resolutions, lengths past the record); ALGO_ERR_IMAGE_SIZE (empty stream,
 * or a decoded width or height above the header's); ALGO_ERR_MEMORY;
 * ALGO_ERR_DECOMPRESS; ALGO_ERR_PARAM (compression code, null pointer). */
FP_EXPORT int pvDecompressFromFIR(const uint8_t *record, uint8_t *image, char *compression,
                                  int *resolution, int *width, int *height);
FP_EXPORT int pvDecompressFromFIR_ISO_V2005(const uint8_t *record, uint8_t *image,
                                            char *compression, int *resolution, int *width,
                                            int *height);
FP_EXPORT int pvDecompressFromFIR_ISO_V2011(const uint8_t *record, uint8_t *image,
                                            char *compression, int *resolution, int *width,
                                            int *height);
/* By the version bytes: "010" 2005, "020" 2011; ALGO_ERR_IMAGE_FORMAT else. */
FP_EXPORT int pvDecompressFromFIR_Auto(const uint8_t *record, uint8_t *image, char *compression,
                                       int *resolution, int *width, int *height);

/* Older builder: appends one raw (uncompressed) view of width*height bytes
 * to the 2005 record in record (a new one when it does not start with
 * "FIR"); record holds the grown record.  Returns 1; 0 for a null pointer
 * or a size whose record no int length holds. */
FP_EXPORT int FP_ConverImgtoISOImg(const uint8_t *image, uint8_t *record, int width, int height,
                                   int compression, int impression, int position, int *outLen);
/* Appends the finger views of the ISO/IEC 19794-2 minutiae record src to
 * dst (or copies src when dst is no "FMR" record); dst holds the grown
 * record.  A src without views leaves dst as it is.  1; -1 when src is not
 * "FMR", either record states a length shorter than its 24-byte header, or
 * a pointer is null. */
FP_EXPORT int FP_AddRecord_ISO(uint8_t *dst, const uint8_t *src, int *outLen);
/* @@end FIR */

/* ======================================================================
 * Files and drawing
 * ====================================================================== */
/* @@begin FILES */

/* Writes length bytes to path as they are (binary, replacing the file).
 * Returns 1, or 0 when the file cannot be created or not all bytes reach it
 * (also for a null pointer or a negative length). */
FP_EXPORT int SaveTemplate(const char *path, const void *data, int length);
/* Reads the first length bytes of path into buf (length bytes of room).
 * Returns 1 when exactly length bytes were read, else 0. */
FP_EXPORT int ReadTemplate(const char *path, void *buf, int length);

/* Reads an 8-bit BMP as SaveBMP writes it (1078-byte header, rows unpadded,
 * stored bottom-up) and gives the image top-down with its width and height.
 * Files of padded rows read right only when the width is a multiple of 4.
 * The width and height come from the file: image must hold width x height
 * bytes of the size the file states.  Returns 1, or 0 (outputs untouched or,
 * on a short read, image partly written) when the file cannot be opened,
 * the width or height is not positive (a top-down file included), their
 * product does not fit an int, the file holds fewer pixels than they say,
 * or a read comes up short. */
FP_EXPORT int ReadBMP(const char *path, uint8_t *image, int *width, int *height);
/* 8-bit grey BMP with a grey palette, rows stored bottom-up and NOT padded,
 * size field 0: 1078 + width x height bytes.  Returns 1, or 0 when the file
 * cannot be created or written completely, for a null pointer or a negative
 * size. */
FP_EXPORT int SaveBMP(const char *path, const uint8_t *image, int width, int height);
/* The same header with rows padded to a multiple of 4 bytes and the size
 * field filled in.  Returns 0, or -1 for the failures of SaveBMP. */
FP_EXPORT int SaveBmp_T(const char *path, const uint8_t *image, int width, int height);
/* kind 1: 8-bit grey as SaveBmp_T (width x height bytes in pixels); kind 3:
 * 24-bit, pixels holds width x height pixels of 3 bytes in blue, green, red
 * order, rows padded to a multiple of 4.  Returns 0, or ALGO_ERR_SAVE_FILE
 * when the file cannot be created or written completely, for a null pointer,
 * a negative size, and for any other kind (no file is created then). */
FP_EXPORT int SaveBmpV2(const char *path, const uint8_t *pixels, int width, int height, int kind);

/* Extracts an ISO 2005 template from the image (widths 150..812, heights
 * 166..1000; the image is not changed) and saves the image as a 24-bit BMP
 * with the minutiae drawn on it: endings in red, the others in green, each
 * a ring with a direction mark.  Returns 0, ALGO_ERR_MEMORY, ALGO_ERR_EXTRACT
 * (also for a size outside the window; no file then), ALGO_ERR_SAVE_FILE,
 * or ALGO_ERR_PARAM for a null pointer. */
FP_EXPORT int pvDrawPointImg(const uint8_t *image, int width, int height, const char *bmpPath);
/* @@end FILES */

/* ======================================================================
 * Older extraction and matching families
 * ====================================================================== */
/* @@begin OLDER */
/* "1401" into buf (4 bytes, no terminating zero).  FP_: 1, or -9 when the
 * KV_ version does not give 1; KV_: 1, or -2 for a null buf. */
FP_EXPORT int FP_GetVersion(char *buf);
FP_EXPORT int KV_FP_GetVersion(char *buf);
/* Hold no state and report success: FP_ 1 (-9 when the KV_ call does not
 * give 1), KV_ 1.  They may be called in any order or not at all. */
FP_EXPORT int FP_Begin(void);
FP_EXPORT int FP_End(void);
FP_EXPORT int KV_FP_Begin(void);
FP_EXPORT int KV_FP_End(void);
/* Return 0 (FP_) and 1 (KV_); they do nothing else. */
FP_EXPORT int FP_ImageMatch(void);
FP_EXPORT int KV_FP_ImageMatch(void);
/* Quality 0..100 of a 256 x 360 image (changed in place).  Returns 1, or -2
 * for a null pointer. */
FP_EXPORT int FP_GetQualityScore(uint8_t *image, uint8_t *quality);
/* ID matcher scores of two 512-byte ID-card templates (KV_FP_FeatureMatch)
 * or two ISO 2005 records (the _ISO forms, with the caller's 102400-byte
 * scratch): *score = score 0..100 x 0.01.  KV_FP_FeatureMatch reads each
 * card in the dialect it was written in (TransTempletXT04), whichever writer
 * of the kit wrote it, and scores it as KV_FP_FeatureMatch_ISO scores the
 * card's ISO record with its minutiae untyped.  The _AdjustSize form brings
 * both records to one common frame first (the caller's records are not
 * changed).
 * Returns 1; -9 (*score 0) when a template cannot be converted, for a null
 * pointer (nothing written then) or when no work memory can be had. */
FP_EXPORT int KV_FP_FeatureMatch(const uint8_t *a, const uint8_t *b, float *score);
FP_EXPORT int KV_FP_FeatureMatch_ISO(const uint8_t *a, const uint8_t *b, float *score, void *scratch);
FP_EXPORT int KV_FP_FeatureMatch_ISO_AdjustSize(const uint8_t *a, const uint8_t *b, float *score,
                                                void *scratch);
/* @@end OLDER */

/* ======================================================================
 * Base64
 * ====================================================================== */
/* @@begin BASE64 */
/* Standard base64 with '=' padding. */
extern FP_EXPORT const char encodingTable[65];
/* Writes ((len + 2) / 3) * 4 characters (no terminating zero) and returns
 * that count, or 0 when outCapacity is smaller or a pointer is null (nothing
 * written). out may be data itself when the buffer holds the encoded length. */
FP_EXPORT unsigned Base64Encode(const uint8_t *data, unsigned len, char *out, unsigned outCapacity);
/* Decodes len characters (a multiple of 4) into out, which holds at least
 * len / 4 * 3 bytes; returns the byte count, or 0 for empty or malformed
 * text or a null pointer (bytes of groups decoded before a fault in the text
 * stay written). */
FP_EXPORT unsigned Base64Decode(const char *text, unsigned len, uint8_t *out);
/* @@end BASE64 */

#ifdef __cplusplus
}
#endif

#endif /* FPKIT_FPALGO_H */
