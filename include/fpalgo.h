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
/* Library version texts. */
extern const char *const g_szFingeAlgVersion;
extern const char *const g_szFingeAlgServeVersion;
extern const char *const g_szFingeAlgIdentificationVersion;
extern const char *const g_szFingeAlgRegistrationVersion;

/* Extraction to an ISO 2005 record in tz (1024 bytes). Images 150..812 wide
 * and 166..1000 high; 152x200 is enlarged to 208x288 first. flag 1 keeps the
 * spectral area (bytes 301..1023) and marks it in bytes 12..13; any other flag
 * zeroes bytes 301..1023. Returns 0, -100008 (size), -100009 (memory),
 * -100010 (no usable record), -100015 (null pointer). */
int pvGetTz_ISO(const uint8_t *image, int width, int height, uint8_t *tz, int flag);
/* Extraction to a template format: 1 ID card (512 bytes), 2 ANSI 2004,
 * 3 ANSI 2009, 4 ISO 2005, 5 ISO 2011 (1024 bytes each), 6 ISO on-card
 * (3 bytes a minutia). tz is written only on success; a format outside 1..6
 * returns -100015 after the extraction. */
int pvFingerprintFeatureExtract(int format, const uint8_t *image, int width, int height,
                                uint8_t *tz, int flag);
int pvGetTz_ID(const uint8_t *image, int width, int height, uint8_t *tz, int flag);
int pvGetTz_ANSI(const uint8_t *image, int width, int height, uint8_t *tz, int flag);
int pvGetTz_ANSI_V2009(const uint8_t *image, int width, int height, uint8_t *tz, int flag);
int pvGetTz_ISO_V2005(const uint8_t *image, int width, int height, uint8_t *tz, int flag);
int pvGetTz_ISO_V2011(const uint8_t *image, int width, int height, uint8_t *tz, int flag);
int pvGetTz_ISO_OnCard(const uint8_t *image, int width, int height, uint8_t *tz, int flag);
/* Extraction through the ID-card template on the caller's image (changed in
 * place) to an ISO 2005 record framed 256x360. Returns 1, or -9. */
int pvGetTz_ISO_Dev(uint8_t *image, int width, int height, uint8_t *iso);
/* The older steps of the same road, on the caller's image (changed in place).
 * Return 1, -1 (no record, or a size outside the window: out untouched),
 * -2 (null image). The first two arguments are not used. */
int FP_FeatureExtract_ISO(int a, int b, uint8_t *image, int width, int height, uint8_t *out,
                          int flag);
int KV_FP_FeatureExtract_ISO(int a, int b, uint8_t *image, int width, int height, uint8_t *out);

/* Copy a version text (with its NUL) into buf. Return 0. */
int pvGetVersion(char *buf);
int pvGet_Serve_Version(char *buf);
int pvGet_IdentiServe_Version(char *buf);
int pvGet_RegistServe_Version(char *buf);
/* The matcher version text, 100 bytes. */
int pvGetFpVersion_ISO(char *buf);

/* StartTime marks now; RunTime gives the milliseconds since the last mark.
 * Both share two process-wide records without a lock. GetMillisecond returns
 * the time of day in microseconds, whatever its name says. */
int StartTime(void);
float RunTime(void);
int64_t GetMillisecond(void);
/* @@end EXTRACT_API */

/* ======================================================================
 * Fixed image-size conversions
 * ====================================================================== */
/* @@begin IMAGESIZE */
/* In-place enlargement of a 152x200 image to 208x288 (the buffer must hold
 * 59904 bytes): the row pass to 209x200, the column pass to 209x275, then the
 * crop and pad to 208x288 (6 white rows above, 7 below). */
void ConvertX_152to209(uint8_t *image);
void ConvertY_200to275(uint8_t *image);
void Convert_209X275to208X288(uint8_t *image);
void ChansformImg_152X200T208X288(uint8_t *image);
/* Cuts a cutWidth x cutHeight window centred on the finger and moves it to
 * the start of the buffer. Returns 1 when every interior block is a finger
 * centre, else 0; 0 with the image untouched when nothing can be measured or
 * the window does not fit (at most 10000 blocks of 8x8, the window at least
 * 5 pixels narrower and lower than the image). */
int CutImg_400X500T256X360(uint8_t *image, int width, int height, int cutWidth, int cutHeight);
/* @@end IMAGESIZE */

/* ======================================================================
 * Image quality, quality class and finger area
 * ====================================================================== */
/* @@begin QUALITY */
/* Image quality 0..100 of a copy of the image (size window of extraction).
 * Returns 0, -100008, -100009, -100015 (null pointer) or -100016. */
int pvGetQualityScore(const uint8_t *image, int width, int height, uint8_t *quality);
/* Quality class 1..5 (1 best) = min((120 - quality) / 20, 5). */
int pvGetQualityNFIQScore(const uint8_t *image, int width, int height, uint8_t *nfiq);
/* Quality of the image, changed in place. Returns 1, or -1 for a size outside
 * the extraction window. */
int KVGetQualityScore(uint8_t *image, int width, int height, uint8_t *quality);
/* Finger area in per cent of the interior 8x8 blocks. -100008 when a side
 * exceeds 1000. */
int pvCalcFingerArea(const uint8_t *image, int width, int height);
/* The same for sides that are multiples of 8 and at most 1440 blocks (else 0,
 * blockmap untouched); blockmap receives one contrast byte per block. */
int CalcFingerArea_256X360_V105(const uint8_t *image, int width, int height, uint8_t *blockmap);
/* The sensor variant (also in libfpdriver): at most 50 x 62 blocks, else 0. */
int CalcFingerArea_KR71(const uint8_t *image, int width, int height);
/* Number of grey levels occurring more than 4 times in the central 64x64
 * window; -1 for an image smaller than 64x64. */
int DetectGrayRange(const uint8_t *image, int width, int height);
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
