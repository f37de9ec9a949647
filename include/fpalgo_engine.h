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

/* @@begin IDMATCH */
/* ======================================================================
 * ID matcher on native templates (Template04, 1024 bytes) and the
 * spectrum quick matcher on ISO 2005 records.
 *
 * Every function works on caller buffers only: templates are 1024 bytes,
 * the work area ("MatchScratch") is 102400 bytes and may hold a preloaded
 * probe between calls.  No global state: calls on different scratch
 * buffers may run concurrently.  Coordinates are half pixels, angles whole
 * degrees.
 * ====================================================================== */
#define ID_MAX_MINUTIAE 38
#define ID_SCRATCH_SIZE 102400
#define ID_TEMPLATE_SIZE 1024
#define ID_INDEX_SIZE 1000      /* YIndexTab, WholeTopIndex rows, DisIndexTab */
#define ID_EDGRID_MAX_W 270     /* EdTable capacity */
#define ID_EDGRID_MAX_H 333

typedef struct TzdRecord_ID {
    int16_t angle;   /* degrees 0..359 */
    int16_t x, y;    /* half pixels */
    uint8_t type;    /* 1 ending, 2 bifurcation (ISO decoders: raw ISO type 0..3) */
    uint8_t extra;
    uint8_t quality; /* minutia quality */
} TzdRecord_ID;

typedef struct QydRecord_ID {
    uint16_t x, y;
    uint8_t L;       /* low attribute nibble + 1; L - 1 is a direction in 22.5 degree steps */
    uint8_t H;       /* high attribute nibble */
} QydRecord_ID;

/* One edge from minutia i to minutia j of a neighbourhood graph. */
typedef struct TopCell {
    uint8_t neighbour;  /* j (quick matcher's graphs only) */
    uint8_t distance;   /* 0: no edge */
    int16_t relA;       /* direction of i minus direction i->j, 0..359 */
    int16_t relB;       /* direction of j minus direction j->i, 0..359 */
} TopCell;

/* Relation of one minutia to a singular point. */
typedef struct TqrCell {
    uint8_t index;
    int16_t distance;
    int16_t angle1;
    int16_t angle2;
} TqrCell;

/* The decoded template of the ID matcher. */
typedef struct TzdStruct_ID {
    int16_t count;      /* 0..38 */
    int16_t capacity;   /* 38 */
    int16_t quality;    /* 0..100 */
    int16_t width;      /* frame, half-resolution units, 0..999 */
    int16_t height;
    TzdRecord_ID minutiae[ID_MAX_MINUTIAE];
    uint16_t qydCount;  /* 0..2 */
    uint8_t header;     /* Template04 byte 10 */
    QydRecord_ID qyd[2];
    uint8_t histogram[7];
    uint8_t *coverage;        /* preloaded probe: 1/4-scale coverage map */
    TopCell *topGraph;        /* 38 x 38 cells (row stride: count) */
    TqrCell *relation;        /* preloaded probe: 2 rows of 38 cells */
    uint8_t *disIndex;        /* preloaded probe: 2 x 1000 bytes */
    const uint8_t *raw;       /* the Template04 decoded */
    uint8_t *yIndex;          /* YIndexTab, 1000 bytes */
    uint8_t *wholeTopIndex;   /* preloaded probe: 38 rows of 1000 bytes */
} TzdStruct_ID;

typedef struct TgPair {
    uint8_t a, b;       /* minutia indexes in A and B */
    uint8_t edges;      /* matching edges */
    uint8_t bestCount;  /* matched pairs of the pair's best alignment */
    uint8_t bestScore;  /* that alignment's score */
    uint8_t spare;
} TgPair;

typedef struct TgPairList {
    uint8_t count;
    TgPair pairs[ID_MAX_MINUTIAE];
} TgPairList;

typedef struct TgTransform {
    int16_t bPivot, aPivot;
    int16_t dx, dy;      /* A pivot minus B pivot */
    int16_t rotation;    /* degrees added to B's directions */
    const uint8_t *grid; /* EdTable of the pair */
    int16_t gridW, gridH;/* its size in cells */
    int16_t direction;   /* 0 forward (B into A), 1 reverse (A into B) */
} TgTransform;

typedef struct BasePair {
    uint8_t probe, candidate;
    int16_t score;       /* -1: removed */
    int16_t spare;
} BasePair;

/* A candidate point (x, y) maps onto the probe as
 * (dx + x cos - y sin, dy + x sin + y cos), directions turned by angle. */
typedef struct TrsPara {
    int16_t angle, dx, dy;
} TrsPara;

/* Offsets that bring two ISO records into their common frame (half of the
 * growth of each record's width and height). */
typedef struct FrameOffsets {
    int32_t probeX, probeY;
    int32_t candidateX, candidateY;
} FrameOffsets;

/* --- Entry points ------------------------------------------------------ */
/* Version text of the ID matcher: writes exactly 100 bytes (text, zeros). */
FP_EXPORT int KVVersion_ID(char *buf);
/* Preloads a Template04 probe (9-bit packing) into scratch (102400 bytes):
 * 1 preloaded, 0 refused or a null pointer. */
FP_EXPORT int KVLoadFeature_ID(const uint8_t *probe, void *scratch);
/* Quick score 0..100 of a Template04 candidate against the preloaded probe. */
FP_EXPORT int KVQuickMatch_ID(const uint8_t *candidate, void *scratch);
/* Detailed match of two Template04 (a is the first template): 1 when the
 * score reaches the threshold of level (1..5: 14 23 34 48 61, else 34). */
FP_EXPORT int KVMatch_ID(const uint8_t *a, const uint8_t *b, void *scratch, int level);
/* Detailed score 0..100, b taken as the first template. */
FP_EXPORT int KVMatchScore_ID(const uint8_t *a, const uint8_t *b, void *scratch, int unused);
FP_EXPORT int KVDetailMatch_ID(void); /* always 0 */
/* Chooses the best-quality of count (2..10) consecutive Template04 and
 * copies it to out; 1 when it matches every other with a score >= 50. */
FP_EXPORT int KVFingerMerge_ID(const uint8_t *templates, int count, uint8_t *out, void *scratch);
/* Rewrites the image size of two ISO 2005 records (bytes 14..17) to their
 * common frame (larger size rounded up to 8) and gives the offsets.
 * Returns 1, 0 for a null pointer. */
FP_EXPORT int AdjustImageSize(uint8_t *a, uint8_t *b, FrameOffsets *out);
/* Common frame of probe and candidate ISO records; re-encodes the probe into
 * probe04 (and, reload 1, preloads it) when it had to move.  1 ready, -9 the
 * probe could not be converted, 0 the preload was refused (or a null pointer). */
FP_EXPORT int KVGetNewDecodeTz(uint8_t *probe, uint8_t *candidate, FrameOffsets *out, uint8_t *probe04,
                               void *scratch, int reload);

/* --- Decoders and tables ----------------------------------------------- */
/* Template04 -> decoded form: 1, or 0 refused (type, checksum, quality above
 * 100, a frame of 1000 or more, an angle of 360 or more).  Plain packing;
 * _AdjustSize: 9-bit packing; Q_: the quick matcher's quality/extra. */
FP_EXPORT int DecodeTemp_ID(const BufferRef *tmpl, TzdStruct_ID *out);
FP_EXPORT int DecodeTemp_ID_AdjustSize(const BufferRef *tmpl, TzdStruct_ID *out);
FP_EXPORT int Q_DecodeTemp_ID(const BufferRef *tmpl, TzdStruct_ID *out);
FP_EXPORT int Q_DecodeTemp_ID_AdjustSize(const BufferRef *tmpl, TzdStruct_ID *out);
/* ISO 2005 record (1024 bytes) -> decoded form (count, minutiae, quality);
 * returns out (null for a null pointer). */
FP_EXPORT TzdStruct_ID *DecodeISO_T_PV(const uint8_t *iso, TzdStruct_ID *out);
FP_EXPORT TzdStruct_ID *DecodeISO_T_PV_AdjustSize(const uint8_t *iso, TzdStruct_ID *out, int dx, int dy);
/* Minutiae bounding box {minX, maxX, minY, maxY}. */
FP_EXPORT void CalcEDFromTzd_ID(const TzdStruct_ID *t, int16_t box[4]);
FP_EXPORT void Q_CalcEDFromTzd_ID(const TzdStruct_ID *t, int16_t box[4]);
/* EdTable of a and b into grid (270 x 333 bytes): bit 0 a's box, bit 1 b's. */
FP_EXPORT void CalcEDTabelFromTzd_ID(const TzdStruct_ID *a, const TzdStruct_ID *b, uint8_t *grid);
/* Sets the box cells of t's coverage map (stride width / 4, height / 4 rows). */
FP_EXPORT void Q_RebuildGndTab_ID(const TzdStruct_ID *t, uint8_t *map);
/* YIndexTab: the first length entries (at most 1000). */
FP_EXPORT void BuildYIndexTab_ID(uint8_t *table, int length, const TzdRecord_ID *minutiae, int count);
FP_EXPORT void Q_BuildYIndexTab_ID(uint8_t *table, int length, const TzdRecord_ID *minutiae, int count);
/* Binds the preload layout of scratch (102400 bytes): 1, 0 for null. */
FP_EXPORT int Q_WriteFeaPointer_ID(TzdStruct_ID **holder, void *scratch);
/* Copies the preloaded record out of scratch: 1, 0 for a null pointer. */
FP_EXPORT int Q_ReadFeaPointer_ID(TzdStruct_ID *out, const void *scratch);
/* 1 - bit 7 of byte 6 of a Template04. */
FP_EXPORT int Q_TemplateType_ID(const uint8_t *tmpl);
/* Foreground-span maps (width x height bytes out, frame from the decoded t). */
FP_EXPORT int DecodeGndData_ID(const uint8_t *tmpl, int width, int height, uint8_t *map);
FP_EXPORT int Q_DecodeGndData_ID(const uint8_t *tmpl, int width, int height, uint8_t *map);
FP_EXPORT int ReadGndTabel_ID(const uint8_t *a, const uint8_t *b, int width, int height, uint8_t *map);

/* --- Topology graphs ---------------------------------------------------- */
FP_EXPORT int BuildTopCell_ID(const TzdRecord_ID *p, const TzdRecord_ID *q, TopCell *out, int limit);
FP_EXPORT void BuildWholeTopGraph_ID(const TzdStruct_ID *t, TopCell *graph, int limit);
FP_EXPORT void SortTopCell_ID(TopCell *row, int n);
FP_EXPORT int EdgeCmprOf2Vertex_New_ID(const TopCell *rowA, const TopCell *rowB, const uint8_t *rowIndex,
                                       int nA, int nB);
/* Base pairs of a and b; both graphs are built where the records point. */
FP_EXPORT int ExtrTgGraph_New_ID(TzdStruct_ID *a, TzdStruct_ID *b, TgPairList *out);
FP_EXPORT int CompareAngle_ID(int16_t a, int16_t b, int16_t tolerance);

/* --- Detailed scoring --------------------------------------------------- */
/* Score 0..100 of two Template04 (9-bit packing); a null a uses the probe
 * preloaded in scratch.  0 refused, -1 b (or scratch) null. */
FP_EXPORT int Match_ID(const BufferRef *a, const BufferRef *b, const BufferRef *scratch);
/* Score word: low byte the score, high byte the number of matched pairs. */
FP_EXPORT int FeatureMatch_ID(TzdStruct_ID *a, const TzdStruct_ID *b, TgPairList *pairs, const uint8_t *edTable);
FP_EXPORT int RotateAndTranslate_ID(const TzdStruct_ID *t, TzdStruct_ID *out, const TgTransform *tr);
FP_EXPORT int CalcTgScore_ID(const TzdStruct_ID *a, const TzdStruct_ID *bMoved, const TgPairList *pairs,
                             const TgTransform *tr, int16_t overlap);

/* --- Quick matching ----------------------------------------------------- */
FP_EXPORT int Q_LoadFeature_ID(const BufferRef *probe, const BufferRef *scratch);
/* 0..100; -1 refused by the histogram gate. */
FP_EXPORT int Q_QuickMatch_ID(const BufferRef *candidate, const BufferRef *scratch, int16_t mode);
FP_EXPORT int Q_HistogramMatch_ID(const uint8_t *h1, const uint8_t *h2, int16_t n);
FP_EXPORT int Q_ExtrBasePairTopQuick_ID(TzdStruct_ID *probe, TzdStruct_ID *candidate, BasePair *out,
                                        int16_t *count, int16_t mode);
FP_EXPORT int Q_ExtrBasePairQydQuick_ID(TzdStruct_ID *probe, TzdStruct_ID *candidate, BasePair *out,
                                        int16_t *count);
/* Candidate graph: 38 rows of 3 cells. */
FP_EXPORT void Q_BuildSimpTopGraph_ID(const TzdStruct_ID *candidate, TopCell *graph, int limit, int16_t mode);
FP_EXPORT int Q_Cmpr2TopGraph_ID(const TzdStruct_ID *probe, const TzdStruct_ID *candidate, BasePair *out,
                                 int16_t mode);
FP_EXPORT int Q_Cmpr2Vertex_ID(const TopCell *probeRow, const TopCell *candRow, int c, int cells,
                               const uint8_t *index, const TzdRecord_ID *probeMin, const TzdRecord_ID *candMin,
                               int o, int m, int edgeCount);
FP_EXPORT int Q_FilterBasePair_ID(BasePair *list, uint16_t *count);
FP_EXPORT int Q_CalRotatePara_ID(const TzdStruct_ID *probe, const TzdStruct_ID *candidate, const BasePair *list,
                                 int16_t count, TrsPara *out);
FP_EXPORT int Q_CalTrsSimDegree_ID(const TzdStruct_ID *probe, const TzdStruct_ID *candidate, const BasePair *list,
                                   int16_t count, const TrsPara *para);
FP_EXPORT int16_t Q_CalAbsAngle_ID(int16_t a, int16_t b);
FP_EXPORT int Q_BuildTopCell_ID(const TzdRecord_ID *p, const TzdRecord_ID *q, TopCell *out, int limit);
FP_EXPORT void Q_BuildWholeTopGraph_ID(const TzdStruct_ID *t, TopCell *graph, int limit);
FP_EXPORT void Q_SortTopCell_ID(TopCell *row, int n);
FP_EXPORT void BuildWholeTopIndex_ID(const TopCell *graph, int count, uint8_t *index);
FP_EXPORT void Q_BuildRelationGraph_ID(const TzdStruct_ID *t, const QydRecord_ID *s, TqrCell *row);
FP_EXPORT void Q_SortTQRCell_ID(TqrCell *row, int n);
FP_EXPORT void Q_BuildDisIndexTab_ID(const TqrCell *row, int n, uint8_t *index);
/* Chooses the singular points to pair: i and j (0 or 1) out. */
FP_EXPORT void Q_LocateMatchQyd_ID(const TzdStruct_ID *probe, const TzdStruct_ID *candidate, int *i, int *j);
FP_EXPORT int Q_ExtrBasePairQyd_ID(const TqrCell *probeRow, const uint8_t *index, int probeCount,
                                   const TqrCell *candRow, int candCount, const TzdStruct_ID *probe,
                                   const TzdStruct_ID *candidate, BasePair *out);
/* Pieces of the detailed quick family (not called by the library). */
/* Exchange sort by falling score. */
FP_EXPORT void Q_SortBasePair_ID(BasePair *list, int16_t count);
/* Transform of one base pair: the angle difference and the shift that maps
 * its candidate minutia onto its probe minutia. 1, 0 for a null pointer. */
FP_EXPORT int Q_CalBasePara_ID(const TzdStruct_ID *probe, const TzdStruct_ID *candidate, const BasePair *pair,
                               TrsPara *out);
/* Pairs from full graphs of both templates (limit 65, mode 4), filtered. */
FP_EXPORT int Q_ExtrBasePairTopDetail_ID(TzdStruct_ID *probe, TzdStruct_ID *candidate, BasePair *out,
                                         int16_t *count);
/* Pairs from the singular points; builds and sorts the probe's relation
 * row when the probe is not preloaded. */
FP_EXPORT int Q_ExtrBasePairQydDetail_ID(TzdStruct_ID *probe, TzdStruct_ID *candidate, BasePair *out,
                                         int16_t *count);
/* Histogram similarity of two raw Template04 (bytes 11..17). */
FP_EXPORT int Q_WidHistMatch_ID(const uint8_t *a, const uint8_t *b);

/* --- Spectrum quick matcher (ISO 2005 records with a SpectrumArea) ------ */
/* Similarity 0..100 of two 19-byte descriptors. */
FP_EXPORT int matchSpectrumVector(const uint8_t *a, const uint8_t *b);
/* Pairs by descriptor similarity >= threshold, filtered: the pair count. */
FP_EXPORT int FeatureMatchSpectrum(const uint8_t *probe, const uint8_t *candidate, BasePair *out, int threshold);
FP_EXPORT int Q_FilterBasePair(BasePair *list, int16_t *count);
/* Quick score 0..100 of a candidate against a probe, each decoded at its
 * offsets of the common frame. */
FP_EXPORT int QuickMatch_Spectrum_New_AdjustSize(const uint8_t *candidate, const uint8_t *probe,
                                                 const FrameOffsets *offsets);
FP_EXPORT int QuickMatch_Spectrum_New(const uint8_t *candidate, const uint8_t *probe);
/* Through Template04: -9 a record that cannot be converted. */
FP_EXPORT int QuickMatch_Spectrum(const uint8_t *candidate, const uint8_t *probe);
/* 1 when the byte sum of buf is non-zero. */
FP_EXPORT int pv_sum(const uint8_t *buf, int length);
/* @@end IDMATCH */

#ifdef __cplusplus
}
#endif

#endif /* FPKIT_FPALGO_ENGINE_H */
