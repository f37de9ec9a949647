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
/* The kv matcher's records and state; their layout is internal to the library. */
struct MatchingEx;
struct MinutiaSetEx;
struct MinutiaEx;
struct SingularEx;
struct PairEx;
struct KvCorrespondenceArea;
struct KvSingularSlots;

/* 1:1 comparison of two 512-byte ID-card templates. Always returns 1;
 * *score = raw similarity 0..1 (0 when either template lists no minutia).
 * Not re-entrant: comparisons share one process-wide work area. */
int kvP_FeatureMatch(const unsigned char *a, const unsigned char *b, float *score);
void kvDefaultHMEx(struct MatchingEx *state);
int kvCreateMatchingEx(struct MatchingEx *state);
int kvDeleteMatchingEx(struct MatchingEx *state);
int kvUnpackMinutiaesEx_U(struct MinutiaSetEx *set, const unsigned char *idcard);
void kvTT2013_U(struct MinutiaEx *first, struct MinutiaEx *end);
int kvMatchPackedEx(struct MatchingEx *state, const unsigned char *b);
int kvMatchEx(struct MatchingEx *state);
int kvExchangeMData_New(struct MinutiaSetEx *one, struct MinutiaSetEx *other);
void kvSetMatchingDimension(int ignored, int a, int b);
int Match1old_new(struct MatchingEx *state, int pass);

/* Arithmetic */
void kvqsort_int(uint32_t *array, unsigned count);
void sortData(uint32_t *array, int count);
int kvsplit_int(uint32_t *array, int count, uint32_t pivot);
uint32_t kvlsqrt(uint32_t n);
int kvGetPixelDirection(int dx, int dy);
int kvGetPixelDirectionShort(int dx, int dy);
int kvGetPixelDirectionDown(int dx, int dy);
int kvGetPixelDirectionDownShort(int dx, int dy);
void memset_int32(int32_t *array, int32_t value, int count);
void kvInitMulMap(void);

/* Pair lists */
void kvInitLatentEx(struct MatchingEx *state);
int kvFindNext6Ex(struct MatchingEx *state);
int kvRemove2(uint32_t *keys, const struct MinutiaEx *m, int n, uint32_t cut);
void kvGCC_4(struct PairEx *out, const uint32_t *keys, int n);
void kvGCC_2(struct PairEx *records, const uint32_t *keys, int from, int to);
int kvRemove0(struct PairEx *records, const struct MinutiaEx *m);
int kvG_10(struct PairEx *records, const struct MinutiaEx *m);
int kvRemo3(const struct PairEx *records, int n, uint32_t value);
int kvAlloc3(struct PairEx *records, const struct MinutiaEx *m);
int kvG_11(struct PairEx *records, uint32_t cut, const struct MinutiaEx *m);

/* Correspondences and rotation candidates */
int kvRemo6_New(struct MatchingEx *state, int otherCount, const struct MinutiaEx *other,
                struct KvCorrespondenceArea *out, int pass);
int kvG_12ExNew(struct KvCorrespondenceArea *area, int32_t *rotations, struct MatchingEx *state);

/* Singular points */
void kvComp1Ex(struct SingularEx *out, const struct SingularEx *in, int count, int rotation);
int kvCompareSingualarsEx(struct KvSingularSlots *slots, const struct SingularEx *other,
                          int otherCount, const struct SingularEx *ref, int refCount);
int kvSingualarsPoints(const struct KvSingularSlots *slots, int start);
int kvAlloc2New(int32_t *sums, struct MatchingEx *state, int32_t *value);
int kvSingualarLine(const struct SingularEx *a1, const struct SingularEx *a2,
                    const struct SingularEx *b1, const struct SingularEx *b2, int *best,
                    int *rotation);
/* @@end KV_FRONT */

/* ======================================================================
 * kv matcher: alignment, refinement, verification, vote maps
 * ====================================================================== */
/* @@begin KV_BACK */
/* Records of the alignment, verification and vote-map stages; their layout
 * is internal to the library. */
struct KvWorkArea;
struct PairMatchEx;
struct KvPairedMinutia;
struct KvRegion;
struct KvNear;
struct KvSingularVote;
struct KvVoteMaps;

/* Alignment search */
void kvComp0(struct MinutiaEx *out, const struct MinutiaEx *in, int n, int32_t centre[2],
             int rotation);
int kvFindShiftsEx(const struct MinutiaEx *other, int otherCount, const struct MinutiaEx *ref,
                   int refCount, const struct KvSingularSlots *slots, struct PairMatchEx *matches,
                   int matchCount, int32_t *cand, int rotation, int tolerance,
                   struct KvWorkArea *work);
int kvComp2(int32_t *hist, int32_t *peaks);
int kvWeightHistogram(int32_t *centre, int32_t *lowest, int32_t *highest, int threshold);
void kvAlloc1(void *records, int n, int dx, int dy);
int kvTestMEx(const struct MinutiaEx *ref, const struct MinutiaEx *other,
              const struct PairEx *refPairs, const struct PairEx *otherPairs,
              struct PairMatchEx *matches, int start);
int kvNewPoints(int32_t *partial, int32_t *pairCount, struct KvWorkArea *work, int refCount,
                int otherCount, int pairLimit, const struct PairMatchEx *matches, int matchCount);

/* Alignment refinement */
int kvCopyRS_New(struct MinutiaEx *other, int otherCount, const struct MinutiaEx *ref,
                 int refCount, struct SingularEx *otherSingular, int singularCount,
                 const struct KvPairedMinutia *paired, int pairCount, struct MatchingEx *state);

/* Verification and score */
int kvFindNext4Ex_New(struct MinutiaEx *other, int otherCount, struct MinutiaEx *ref,
                      int refCount, struct SingularEx *otherSingular, int otherSingularCount,
                      struct MatchingEx *state, const struct PairEx *refPairs,
                      struct KvWorkArea *work, int u, int rotation, int correction, int unused,
                      int pass);
int kvRM_New(struct MinutiaEx *otherCompact, int *otherCompactCount, struct MinutiaEx *refCompact,
             struct MinutiaEx *other, int otherCount, struct MinutiaEx *ref, int refCount,
             struct MatchingEx *state, struct KvRegion *overlap, int margin, int pass);
void kvMM(struct MinutiaEx *otherCompact, int otherCount, struct MinutiaEx *refCompact,
          int refCount, const uint8_t *distWeights, int distWeightsLength, int window);
void kvM2XY(int32_t *out, const struct MinutiaEx *first, const struct MinutiaEx *end);
/* 1 when (x, y) lies inside the convex hull of the (y, x) points listed
 * (y order, ended by y = 0x7FFF or at end); the boundary counts as inside. */
int kvT5(const int32_t *list, const int32_t *end, int x, int y);
void kvRangeM4(struct KvNear *out, const struct KvRegion *box, const struct MinutiaEx *first,
               const struct MinutiaEx *end);
int kvSearchNearsEx(const struct MinutiaEx *first, const struct MinutiaEx *end,
                    const struct KvNear *list);
/* Rotation penalty: scores up to 5760 fade out for rotations between about
 * 54 and 157 degrees (rotation in 1/256 turn, read as a signed byte). */
int kvGT(int score, int rotation);

/* Vote maps */
int kvDeleteGTEx2(int32_t *v1, int32_t *v2, const struct MinutiaEx *otherCompact, int otherCount,
                  struct MinutiaEx *refCompact, int refCount,
                  const struct KvSingularVote *singular, int singularCount,
                  const struct KvRegion *overlap, struct KvVoteMaps *maps);
void kvAddTMap6(int32_t *origin, int x, int y);
void kvAddTMap6S(int32_t *origin, int x, int y);
void kvSubTMap5H(int32_t *origin, int x, int y);
int kvRemoveGTEx(struct KvVoteMaps *maps, int *column, int *row, int *width, int *height);
void kvBoundEx(const int32_t *vy, const int32_t *vx, int vertices, int row0, int rows, int left,
               int32_t *out);
int kvFillMap(struct KvVoteMaps *maps, int seed_column, int seed_row, int column, int row,
              int width, int height, int label);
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
