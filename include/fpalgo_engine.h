/*
 * libfpalgo engine functions.
 *
 * The library exports its engines' functions too (matchers, decoders, search
 * routes, image and file helpers); applications normally need only fpalgo.h.
 * Everything here has C linkage.
 *
 * Null pointers: every pointer argument is required unless its comment says
 * what a null one means (ignored arguments may be null, and so may a list
 * whose count argument is 0 or an empty first/end range).  A required pointer
 * that is null makes the call return at once without writing anything, with
 * the failure value its comment gives; a function whose comment gives a
 * single result returns -1 instead of 0 (0 instead of 1), one that returns a
 * direction returns its "none" value (-1, 255 or 0xFFFF), a count, score,
 * weight or rotation correction 0, kvTestMEx (and its older forms) and
 * kvSingualarsPoints their start value, kvSingualarLine 0x7FFFFFFF (no line accepted), bilinear 255,
 * and a void function just returns.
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

/* ===============================================================
 * Checksums
 * ====================================================================== */
/* @@begin CHECKSUMS */
/* CRC-8/DVB-S2: polynomial 0xD5, MSB first, initial 0, no final XOR. */
extern FP_EXPORT uint8_t crctable[256];
FP_EXPORT void make_crc_table(void); /* recomputes crctable from its rule */
FP_EXPORT void CRC8_InitChecksum(uint8_t *crc);
FP_EXPORT void CRC8_Update(uint8_t *crc, uint8_t byte);
FP_EXPORT void CRC8_UpdateChecksum(uint8_t *crc, const uint8_t *data, unsigned len);
FP_EXPORT void CRC8_FinishChecksum(uint8_t *crc);
/* CRC-8 of len bytes (0 for len <= 0). */
FP_EXPORT uint8_t CRC8_BlockChecksum(const uint8_t *data, int len);

/* @@end CHECKSUMS */

/* ======================================================================
 * Integer trigonometry and arithmetic
 * ====================================================================== */
/* @@begin TRIG */
/* Whole-degree tables. */
extern FP_EXPORT const int16_t TanTabInt128_ID[91]; /* floor(128 tan d), d = 0..89; [90] = 9999 */
extern FP_EXPORT const int16_t SinTabInt1024_ID[91]; /* floor(1024 sin d), d = 0..90 */
extern FP_EXPORT const int16_t SinTabInt100_ID[91];  /* floor(100 sin d), d = 0..90 */
extern FP_EXPORT const float TanTab_ID[90];          /* tan d, six decimals, d = 0..89 */
extern FP_EXPORT const float SinTab_ID[91];          /* sin d, six decimals, d = 0..90 */

/* Angle -90..90 whose tangent is y / x. */
FP_EXPORT int16_t ATanInt_ID(int y, int x);
/* Direction 0..360 of the vector (x1, y1) -> (x2, y2), from +x towards +y. */
FP_EXPORT int16_t CalcIntAngle_ID(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
/* floor(sqrt(v)); 0 for v <= 0, 32767 from 2^30 up. */
FP_EXPORT int16_t SqrtLong_ID(int32_t v);
/* Sine and cosine of an angle in whole degrees (any value, taken modulo
 * 360): x 1024 (-1024..1024), x 100, and as floats from the tables. */
FP_EXPORT int16_t SinInt1024(int16_t angle);
FP_EXPORT int16_t CosInt1024(int16_t angle);
FP_EXPORT int16_t SinInt100_ID(int16_t angle);
FP_EXPORT int16_t CosInt100_ID(int16_t angle);
FP_EXPORT float SinInt_ID(int16_t angle);
FP_EXPORT float CosInt_ID(int16_t angle);
/* Tangent from the table; 100.0 at 90 and -100.0 at 270 degrees. */
FP_EXPORT float TanInt_ID(int16_t angle);
/* Absolute values (-32768 stays -32768). */
FP_EXPORT int16_t myabs_i_ID(int16_t v);
FP_EXPORT float myfabs_f_ID(float v);
/* Mean of two directions 0..359, across the 0/360 seam. */
FP_EXPORT int16_t CalcMeanDir_ID(int16_t a, int16_t b);
/* e to the x by its power series. */
FP_EXPORT double myexp_ID(double x);
/* Plain copies and fills (a negative length copies nothing). */
FP_EXPORT void memcpyI2I_ID(void *dst, const void *src, int length);
FP_EXPORT void memcpyI2O_ID(void *dst, const void *src, int length);
FP_EXPORT void memcpyO2I_ID(void *dst, const void *src, int length);
FP_EXPORT void memcpyO2O_ID(void *dst, const void *src, int length);
FP_EXPORT void memcpybackI2I_ID(void *dst, const void *src, int length); /* may overlap */
FP_EXPORT void memsetI_ID(void *buffer, int value, int length);
FP_EXPORT void memsetO_ID(void *buffer, int value, int length);
/* @@end TRIG */

/* ======================================================================
 * QB minutia string and extractor record
 * ====================================================================== */
/* @@begin QB */
#define TZD_CAPACITY 119        /* minutia records of a TzdStruct */
#define TZD9F00_CAPACITY 250     /* records of a TzdList9F00 */
#define QB_MAX_MINUTIAE 38       /* minutiae the extractor hands on */
#define QB_STRING_BYTES 520      /* the Minex string as written, bytes 0..519 */
/* ExtractorRecord (1024 bytes): the Minex string, then the SpectrumArea from
 * this offset on (written over the string's zero tail). */
#define SPECTRUM_AREA_OFFSET 301

/* One minutia of the extractor's final list. */
typedef struct TzdPoint9F00 {
    int16_t x;      /* pixel column */
    int16_t y;      /* pixel row */
    uint8_t type;   /* 1 ridge ending, 2 bifurcation */
    uint8_t dir256; /* direction in 256 steps from +x towards +y */
} TzdPoint9F00;

/* The extractor's final minutia list (at most 38 used). */
typedef struct TzdList9F00 {
    uint16_t reserved; /* always 0 */
    uint16_t count;
    TzdPoint9F00 points[TZD9F00_CAPACITY];
} TzdList9F00;

typedef struct TzdMinutia {
    int16_t angle;
    int16_t x;
    int16_t y;
    uint8_t type;    /* 1 ending, 2 bifurcation */
    uint8_t extra;   /* packed extra bits kept in place (bits 3..1) */
    uint8_t quality; /* even, 0..14 */
    uint8_t unused;
} TzdMinutia;

typedef struct TzdSingular {
    uint16_t x;
    int16_t y;
    uint8_t L; /* low attribute nibble + 1 */
    uint8_t H; /* high attribute nibble */
} TzdSingular;

/* The decoded template shared by the template codecs. Coordinates and angles
 * mean what the codec that filled it says. */
typedef struct TzdStruct {
    int16_t count;
    int16_t capacity; /* 119 */
    int16_t quality;
    int16_t reserved0;
    uint16_t width;
    uint16_t height;
    int16_t reserved1;
    TzdMinutia minutiae[TZD_CAPACITY];
    int16_t singularCount; /* 0..2 */
    uint8_t byte10;        /* native template byte 10 */
    TzdSingular singular[2];
    uint8_t histogram[7];
    const uint8_t *raw;    /* the template it was decoded from */
} TzdStruct;

/* Writers: clear the output (520 bytes Minex, 488 the others), then pack at
 * most 38 minutiae of the list in list order. Return 0. */
FP_EXPORT int Trans9F00TStand180625_Minex(const TzdList9F00 *list, uint8_t *out);
FP_EXPORT int Trans9F00TStand140511(const TzdList9F00 *list, uint8_t *out);
FP_EXPORT int Trans9F00TStand(const TzdList9F00 *list, uint8_t *out);
/* Readers: set the count and each minutia's angle, x, y and type; the caller
 * clears the structure first. At most 119 minutiae (38 for the 140511
 * reader) are decoded, whatever the count byte says. */
FP_EXPORT int TransQBTtzdStruct180627_Minex(TzdStruct *out, const uint8_t *string);
FP_EXPORT int TransQBTtzdStruct140511(TzdStruct *out, const uint8_t *string);
/* Classic dialect: returns 1 for an empty string (nothing written), else 0. */
FP_EXPORT int TransQBTtzdStruct(TzdStruct *out, const uint8_t *string);
/* Copies quality and singular points of a decoded native template. */
FP_EXPORT int MergePVandQBTZ(const TzdStruct *native, TzdStruct *decodedString);
/* @@end QB */

/* ======================================================================
 * ISO/IEC 19794-2 templates (2005, 2011) and edition conversion
 * ====================================================================== */
/* @@begin ISO */
/* SpectrumMarker: bytes 12..13 of ISO 2005 and ANSI records, bytes 29..30 of
 * ISO 2011 records; announces a SpectrumArea at SPECTRUM_AREA_OFFSET. */
#define SPECTRUM_MARKER_0 0x12
#define SPECTRUM_MARKER_1 0x34
#define ISO_MAX_MINUTIAE 38 /* minutiae the library's 1024-byte records hold */

/* Bytes 0..23 of an ISO 2005 record: magic, version, size, 197/197, one view.
 * Returns 1. */
FP_EXPORT int SetRecordHeader_IDISO(uint8_t *record, int width, int height);
/* ISO 2005 record from an ExtractorRecord's minutia string: returns 30 + 6n
 * (n <= 38) and writes exactly that many bytes; 0 (nothing written) when iso
 * is null or fewer than 7 minutiae. */
FP_EXPORT int MergeTZTISO_170227(const uint8_t *extractorRecord, uint8_t *iso, int quality, int width, int height);
/* 2005 -> 2011 (1024-byte buffers): 54 + 6n; 0 without minutiae (output
 * untouched); -1 for a record it refuses. keepSpectrum 1 carries the
 * SpectrumMarker and SpectrumArea. */
FP_EXPORT int TransISO_V2005TV2011(const uint8_t *iso2005, uint8_t *iso2011, int keepSpectrum);
/* 2011 -> 2005 (1024-byte buffers): 30 + 6n, n <= 38; -1 for a record that is
 * not a 2011 record (output cleared) or whose blocks or minutiae run past the
 * 1024-byte buffer (nothing written). */
FP_EXPORT int TransISO_V2011TV2005(const uint8_t *iso2011, uint8_t *iso2005);
/* Keeps the (at most 38) minutiae nearest the centroid, nearest first, in
 * 6-byte slots of out (228 bytes cleared first). Returns the number kept. */
FP_EXPORT int ScreenTzd(const uint8_t *minutiae, int count, uint8_t *out, int fieldLength);
/* Ascending exchange sort of keys with their indexes: a later key is swapped
 * forward only when strictly smaller. */
FP_EXPORT int sortDataT(uint32_t *keys, int32_t *indexes, int count);
/* Quality class 1..5 back to a quality: clamp(120 - 20 * class, 0, 100). */
FP_EXPORT int RenewQlt(int qualityClass);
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


/* Native template (1024 bytes, type byte 4) reader: 1 decoded, 0 refused
 * (type, count above 119, quality above 100, byte-sum).  Plain packing. */
FP_EXPORT int DecodeTemp_H4(const BufferRef *tmpl, TzdStruct *out);
/* The 128-byte variant (type byte 5, minutiae from byte 20, at most 27). */
FP_EXPORT int DecodeTemp_H5(const BufferRef *tmpl, TzdStruct *out);

/* ISO 2005 record -> native template, plain packing, re-centred into the
 * 256 x 360 half-pixel frame: 0 on success, -1 on failure. */
FP_EXPORT int TransTempletISOT04(const uint8_t *iso, uint8_t *out);
FP_EXPORT int Record_ISOmbToKVmb(const uint8_t *iso, uint8_t *out);
/* First finger view -> native template: 6 * count + 6, 0 without minutiae,
 * -1 for a rejected view. */
FP_EXPORT int ISOmbToKVmb(const uint8_t *view, uint8_t *out, int xResolution, int yResolution);
/* Size-keeping packing: coordinates shifted by dx, dy before halving, the
 * record's width / 2 and height / 2 in bytes 52..55. */
FP_EXPORT int TransTempletISOT04_AdjustSize(const uint8_t *iso, uint8_t *out, int dx, int dy);
FP_EXPORT int Record_ISOmbToKVmb_AdjustSize(const uint8_t *iso, uint8_t *out, int dx, int dy);
FP_EXPORT int ISOmbToKVmb_AdjustSize(const uint8_t *view, uint8_t *out, int xResolution, int yResolution,
                                     int dx, int dy);
/* Decodes and re-encodes in place (type and extra bits dropped): 0, or 1
 * when the template does not decode. */
FP_EXPORT int TransTemplet04T04(uint8_t *t);

/* ID card -> native template (plain packing).  All check the card (CRC-8,
 * 'C', byte 4 = 1, count 1..120, length below 490): 0, or -1 with the
 * output cleared.  Each card is read in the dialect it was written in, as
 * TransTzIDtoISO tells it, with the angles turned into native-template
 * degrees: a card converts alike whoever wrote it.  _QB (the road of
 * TransTempletXT04 and KV_FP_FeatureMatch) keeps endings only, at most 38,
 * and re-centres; the others keep the types, and read every card whose
 * fourth bytes are all FC as 04-based, their own dialect; _PV_20140523
 * (alias _PV_20130603) and _QB_org undo the alternating offset of the
 * merging writer. */
FP_EXPORT int TransTempletStandardT04_QB(const uint8_t *id, uint8_t *out);
FP_EXPORT int TransTempletStandardT04_PV(const uint8_t *id, uint8_t *out);
FP_EXPORT int TransTempletStandardT04_PV_20140523(const uint8_t *id, uint8_t *out);
FP_EXPORT int TransTempletStandardT04_PV_20130603(const uint8_t *id, uint8_t *out);
FP_EXPORT int TransTempletStandardT04_QB_org(const uint8_t *id, uint8_t *out);
/* 0 on success, 1 on failure (the _QB road). */
FP_EXPORT int TransTempletXT04(const uint8_t *id, uint8_t *out);

/* @@end NATIVE */

/* ======================================================================
 * ID-card template (512 bytes) and its converters
 * ====================================================================== */
/* @@begin IDCARD */

/* Writers into a 512-byte card.  codeA/codeB are the producer codes of bytes
 * 2 and 5 (18 and 99 for the library's own templates). */
/* Native template (1024 bytes) -> 04-based dialect: 0, or 1 when it does not
 * decode. */
FP_EXPORT int TransTemplet04TStandard(const uint8_t *native, uint8_t *out, int codeA, int codeB);
/* The empty form (FailTemplet) with byte 4 = hasFeatures: 0. */
FP_EXPORT int TransTemplet04TX2(const uint8_t *ignored, uint8_t *out, int codeA, int codeB, int hasFeatures);
/* mode 1: TransTemplet04TStandard; otherwise the empty form. */
FP_EXPORT int TransTemplet04TX(const uint8_t *native, uint8_t *out, int codeA, int codeB, int mode);
/* Extractor record (its minutia string) -> 140511 dialect, at most 38
 * minutiae, quality 0: returns 0. */
FP_EXPORT int MergeTZTStandardTZ140511(const uint8_t *ignored, const uint8_t *extractorRecord, int codeA,
                                       int codeB, uint8_t *out);
/* ISO 2005 -> ISO-based dialect: 512, or 0 without "FMR" or minutiae.  A
 * record whose x or y do not fit 8 / 9 bits is re-centred on its mean and
 * the minutiae still outside are left out. */
FP_EXPORT int TransTzISOtoID(const uint8_t *iso, uint8_t *out);
/* Classic minutia string (479 bytes read) and 7-byte singular points:
 * returns 0. */
FP_EXPORT int TransTZTStandardTZ(const uint8_t *singularPoints, const uint8_t *string, int codeA, int codeB,
                                 uint8_t *out);
/* Native template + classic string -> 04-based dialect with the
 * alternating offset: 0, or 1. */
FP_EXPORT int MergeTZTStandardTZ(const uint8_t *native, const uint8_t *string, int codeA, int codeB,
                                 uint8_t *out);
/* Rewrite bytes 19..510 of an existing card from full-pixel minutiae (04-based
 * dialect; 140511 re-fit dialect): return 0. */
FP_EXPORT int CodeToStandard_PV(const TzdStruct *decoded, uint8_t *out);
FP_EXPORT int CodeToStandard_PV140511(const TzdStruct *decoded, uint8_t *out);

/* Readers. */
/* ID card -> ISO 2005 record of width x height: 30 + 6n, or 0 (byte 0 not
 * 'C', count 0 or above 120).  Each card is read in the dialect its minutiae
 * were written in: the ISO-based one (that of TransTzISOtoID) exactly as it
 * stands; the 140511 dialect and its re-fit with positions as stored, type
 * 'other' and the card's restored quality; the 04-based dialect with its
 * types and without its trailer.  A card whose minutiae all have the bits
 * F8 in their fourth byte is one of the kit's own dialects: an ISO-based
 * card is read as one only if every minutia is a bifurcation of quality 120
 * or more.  A card whose fourth bytes are all FC is 04-based when every y is
 * even and a re-fit otherwise. */
FP_EXPORT int TransTzIDtoISO(const uint8_t *id, uint8_t *iso, int width, int height);
/* 04-based dialect at full resolution: 0, or -1 (checks, typeMask >= 2).
 * ISO-based and 140511 cards keep their own positions and their directions
 * in native-template degrees. */
FP_EXPORT int DecodeStandardTemplet(const uint8_t *id, TzdStruct *out, unsigned typeMask);
/* Decode turned by half a turn: 0, or -1 on a CRC mismatch.  _PV reads the
 * 04-based dialect (angles in native-template degrees), _PV140511 the
 * 140511 re-fit dialect (angles in the minutia string's degrees, as the
 * older extraction's cards hold them); a card of another dialect is read in
 * its own and its angles come out in the reader's degrees. */
FP_EXPORT int DecodeTzData_PV(const uint8_t *id, TzdStruct *out);
FP_EXPORT int DecodeTzData_PV140511(const uint8_t *id, TzdStruct *out);

/* Re-fitting and marks. */
/* Re-fits the library's own 140511-dialect card (byte 3 0x0E) into the frame
 * in place: 0 (also when byte 3 differs: nothing done), -1 when the card
 * fails its checks (CRC-8, 'C', byte 4 = 1, count). */
FP_EXPORT int TransTempletStandard140511TStandard(uint8_t *id, int frameWidth, int frameHeight);
/* Applies the alternating offset to a 04-based card in place: 0, or -1. */
FP_EXPORT int TransTempletStandard0603TStandard(uint8_t *id, int mode);
/* Lower (at extraction) and restore (before matching) the quality byte of
 * the library's own cards: 0. */
FP_EXPORT int AdjustTzQuality(uint8_t *id);
FP_EXPORT int RecoverTzQuality(uint8_t *id);
/* Fits decoded minutiae into a 512 x 512 frame with a 6-pixel margin. */
FP_EXPORT int FilterTZPoint(TzdMinutia *minutiae, int *count);

/* @@end IDCARD */

/* ======================================================================
 * ANSI INCITS 378 templates (2004, 2009) and the on-card form
 * ====================================================================== */
/* @@begin ANSI */

/* ISO 2005 -> ANSI 2004 (at most 38 minutiae): 32 + 6n, 0 when out is null.
 * keepSpectrum = 1 carries the spectrum marker and bytes 301..1023. */
FP_EXPORT int pvTransTemplet_IsoToAnsi_fft(const uint8_t *iso, uint8_t *out, int keepSpectrum);
/* ANSI 2004 -> ISO 2005: 30 + 6n, 0 when out is null. */
FP_EXPORT int pvTransTemplet_AnsiToIso_fft(const uint8_t *ansi, uint8_t *out);
FP_EXPORT int ANSI2004ToANSI2009(const uint8_t *in, uint8_t *out); /* 40 + 6n */
FP_EXPORT int ANSI2009ToANSI2004(const uint8_t *in, uint8_t *out); /* 32 + 6n */
/* ISO 2005 -> on-card form (3 x min(count, 38) bytes): 0, -1 without "FMR". */
FP_EXPORT int pvTransTemplet_IsoToCard(const uint8_t *iso, uint8_t *card);
/* On-card form (at most 114 bytes read) -> ISO 2005: 30 + 6n. */
FP_EXPORT int pvTransTemplet_CardToIso(const uint8_t *card, uint8_t *out);
/* Header writers: bytes 0..25 of an ANSI 2004 record of width x height
 * (resolution 197, one view), bytes 0..20 of an ANSI 2009 record: return 1. */
FP_EXPORT int SetRecordHeader_ID_Minex(uint8_t *record, int width, int height);
FP_EXPORT int SetRecordHeader_ANSI2004(uint8_t *record, int width, int height);
FP_EXPORT int SetRecordHeader_ANSI2009(uint8_t *record);
/* ANSI 2004 record without minutiae: 32, 0 when out is null. */
FP_EXPORT int TransFailTemplet_T_ANSI(uint8_t *out, int width, int height);
/* Finger quality rounded to 20, 40, 60, 80, 100, 254 or 255. */
FP_EXPORT int getNearestNeighbour(int quality);

/* @@end ANSI */

/* ======================================================================
 * Extraction pipeline: driver, smoothing, orientation, enhancement, ridge period
 * ====================================================================== */
/* @@begin PIPELINE_FRONT */
/* The extraction pipeline: image (width 150..812, height 166..1000, changed in
 * place) to a 1024-byte extractor record (minutia string, then the spectral
 * area from byte 301) and the image quality 0..100. Returns 0, or -1 when the
 * size is outside the window or the work area cannot be allocated (nothing is
 * written then). */
FP_EXPORT int pv_EnrollTemplate(uint8_t *image, int width, int height, uint8_t *out, int *quality);
/* dst[i] = src[i] XOR a fixed mask; src and dst may be the same buffer. */
FP_EXPORT void ChangeTable_New(const uint8_t *src, uint8_t *dst, unsigned len);

/* 3x3 mean, clipped at the borders, in place. Returns 0. */
FP_EXPORT int SmoothImg_New(uint8_t *image, int width, int height);
/* Local grey stretch: each pixel mapped from [M - E, M + E] onto 0..255, with
 * M the 7x7 mean and E the 9x9 mean absolute deviation from it; in place. */
FP_EXPORT void NDF_SYGrayStrenchNew_T(uint8_t *image, int width, int height);
/* Copies len bytes forwards, byte by byte. */
FP_EXPORT void NDF_MoveData_T(const uint8_t *src, uint8_t *dst, int len);
/* Cross-shaped smoothing of src into dst, weights 1-1-1-1-4 (>> 3). Returns 0. */
FP_EXPORT int SmoothStrenchImg_New(uint8_t *dst, const uint8_t *src, int width, int height);
/* The same with weights 1-1-1-1-5 (/ 9). Returns 0. */
FP_EXPORT int SmoothStrenchImg_New_pv(uint8_t *dst, const uint8_t *src, int width, int height);

/* Five contrasts (four directional, one total) of count 5x5 neighbourhoods
 * whose top-left pixels are p + 3i, rows stride bytes apart. */
FP_EXPORT void CalFiveDirValue(const uint8_t *p, int stride, int16_t (*out)[5], int count);
/* Orientation map with background bit into map (2 x blocks bytes of room, the
 * second half is scratch); returns the image quality 0..100. */
FP_EXPORT int CalImageDir_New(uint8_t *unused, const uint8_t *image, uint8_t *map, void *unused2,
                              int width, int height);
/* The older twin of CalImageDir_New, grading off-centre prints 2..5. */
FP_EXPORT int CalImageDir_New_org(uint8_t *unused, const uint8_t *image, uint8_t *map, void *unused2,
                                  int width, int height);
/* Smoothing, stretch and orientation on the image (changed in place); returns
 * the image quality 0..100, or -1 for a size outside the extraction window. */
FP_EXPORT int GetTzQuality_QB_new1(void *unused, uint8_t *image, int width, int height);

/* Smooths every pixel along the ridge orientation of its block; in place. */
FP_EXPORT void FilterEnhanceImg_New(uint8_t *image, int width, int height, const uint8_t *dirMap,
                                    void *unused);
/* Ridge-period map (0 none, 16..144) from the enhanced image; gndMap must be
 * zero on entry. */
FP_EXPORT void CalImageGnd_New(const uint8_t *image, int width, int height, const uint8_t *dirMap,
                               uint8_t *gndMap, void *unused);
/* @@end PIPELINE_FRONT */

/* ======================================================================
 * Extraction pipeline: filter bank, binarisation, thinning, minutiae
 * ====================================================================== */
/* @@begin PIPELINE_BACK */
/* Binary and skeleton images hold 0 for ridge and 255 for background; any
 * other non-zero value is read as background.  Maps are the pipeline's
 * DirMap and GndMap: one byte per 3 x 3 block, (width / 3 - 1) x
 * (height / 3 - 1) blocks.  Directions run from +x turning towards +y
 * (rows grow downwards): 240 steps (dir240) or 256 steps (dir256). */

#define TZD_LIST_CAPACITY 250 /* raw minutiae collected per image */

/* One raw minutia. type: 1 ridge ending, 2 bifurcation; dir240 = 255 marks
 * a deleted one. */
typedef struct TzdPoint {
    int16_t x;
    int16_t y;
    uint8_t type;
    uint8_t dir240;
    uint8_t dir256;
    uint8_t reserved;
} TzdPoint;

/* The working minutia list (2004 bytes). */
typedef struct TzdList {
    uint32_t count;
    TzdPoint points[TZD_LIST_CAPACITY];
} TzdList;

/* Directional filter bank: filters every block that has a ridge period
 * with one of 160 filters chosen by direction and period.  In place. */
FP_EXPORT void sub_100058D0_Minex(uint8_t *image, int width, int height, const uint8_t *dirMap,
                                  const uint8_t *gndMap, void *unused);

/* Window binarisation: each pixel of a block with a period becomes 255 when
 * it is at or above the mean of a 7, 11 or 15 pixel window (by period),
 * else 0; every other pixel becomes 255.  In place. */
FP_EXPORT void BinImg_New(uint8_t *image, int width, int height, const uint8_t *gndMap);

/* Fills every 4-connected white region of fewer than 30 pixels.  The image
 * comes back binary (0/255).  Returns 0. */
FP_EXPORT int FilterBinImg_New(uint8_t *image, int width, int height);

/* Thins the black ridges to one pixel (at most six passes).  Returns height
 * when height < 3, 1 when it stopped before the sixth pass, else 0. */
FP_EXPORT int ThinImg_New(uint8_t *image, int width, int height, void *unused);

/* Collects at most 250 ridge endings and bifurcations of the skeleton into
 * list and returns their count.  Removes the short spurs it meets. */
FP_EXPORT int ExtraTzd_New(uint8_t *skeleton, const uint8_t *smoothed, int width, int height,
                           const uint8_t *dirMap, TzdList *list, void *unused);

/* Crossing number of pixel (x, y) and its neighbourhood code (bit 0 north,
 * then clockwise; a bit is set for a white neighbour).  The caller keeps
 * 1 <= x <= width - 2 and 1 <= y <= height - 2. */
FP_EXPORT int JudgeTzdType_New(int y, int x, uint8_t *code, const uint8_t *img, int width, void *unused);

/* One tracing step: erases (x, y), appends it to rows/cols (one entry) and
 * moves to the neighbour given by code. */
FP_EXPORT void GetNewRowCol_New(int *x, int *y, uint8_t *img, int width, int *rows, int *cols, int *n,
                                uint8_t code, void *unused);

/* Direction 0..239 of the vector from (x0, y0) to (x1, y1). */
FP_EXPORT int GetDirFromXY_New(int y1, int x1, int x0, int y0, void *unused);

/* Direction of a ridge ending (traced up to 10 pixels), or -1.  The traced
 * pixels stay erased and are appended to rows/cols (room for 10). */
FP_EXPORT int ProcessLinePoint_New(uint8_t *img, int width, int height, int y, int x, int *rows, int *cols,
                                   int *n);
/* The same with the traced pixels restored. */
FP_EXPORT int CalLineDir_New(uint8_t *img, int width, int height, int y, int x, void *unused);

/* Traces the three branches of a bifurcation (at most maxLength pixels
 * each); dirs[k] = 255 for a branch shorter than minLength.  The traced
 * pixels stay erased and listed: rows/cols need room for 3 * maxLength + 8
 * entries.  Returns 1 when a spur test ran. */
FP_EXPORT int ProcessForkDir_New(uint8_t dirs[3], uint8_t *img, int width, int height, int y, int x,
                                 int minLength, int maxLength, uint8_t lengths[3], int *rows, int *cols,
                                 int *n);
/* Spur test at a branch point met by a trace: 1 when exactly one of its two
 * sub-branches was a short dead end (then removed), else 0.  Needs room for
 * 8 entries beyond *n. */
FP_EXPORT int CheckForkNeighbour_New(uint8_t *img, int width, int height, int y, int x, int *rows, int *cols,
                                     int *n);
/* Direction of a bifurcation, or -1; *type becomes 1 when it was a spur on
 * a ridge ending (the spur is then removed), else 2. */
FP_EXPORT int CalForkDir_New(uint8_t *img, int width, int height, int y, int x, uint8_t *type, void *unused);

/* Appends the digital line from (x0, y0) to (x1, y1), start included, end
 * excluded: max(|x1 - x0|, |y1 - y0|) entries. */
FP_EXPORT void FindConnectPoint_New(int y0, int x0, int y1, int x1, int *rows, int *cols, int *n);
/* 1 when the middle of the line between two image points crosses no ridge
 * pixel, else 0.  Both points must lie inside the image. */
FP_EXPORT int ProcessConnectPoint_New(const uint8_t *img, int width, int x0, int y0, int x1, int y1);

/* floor(sqrt(v)) limited to 255; -1 for v < 0. */
FP_EXPORT int CalSqrt_New(int v, void *unused);

/* Traces the three branches of a bifurcation: three unconditional steps,
 * then on through plain ridge up to 10 steps; lengths[k] = steps made.
 * Traced pixels stay erased and listed (room for 30 entries). */
FP_EXPORT void GetForkNeighbourPoint_New(uint8_t *img, int width, int height, int y, int x,
                                         uint8_t lengths[3], int *rows, int *cols, int *n);
/* Bifurcation (*x, *y) of skeleton checked against image, the binary image
 * of the same size (0 ridge): when exactly one of its branches (traced as
 * GetForkNeighbourPoint_New does) runs over background, that branch is
 * erased up to where its trace stopped, *x, *y move there and the new
 * ending's direction 0..239 is returned.  -1 when no branch or more than
 * one runs over background, -2 when the ending has no direction; the
 * skeleton and *x, *y are then unchanged. */
FP_EXPORT int LastCheckFork_New(const uint8_t *image, uint8_t *skeleton, int width, int height, int *y, int *x,
                                void *unused);

/* Broken-ridge repair: joins facing ridge endings across short gaps and
 * deletes both.  The list's points must lie inside the skeleton.  Returns
 * the (unchanged) count. */
FP_EXPORT int FilterTzd_New(uint8_t *skeleton, int width, TzdList *list, void *unused);

/* Drops border, background, clustered and false edge minutiae, measures
 * the directions again and writes at most QB_MAX_MINUTIAE (38) minutiae
 * to out. */
FP_EXPORT void CorrectTzd_New(uint8_t *skeleton, int width, int height, const uint8_t *dirMap,
                              TzdList *list, TzdList9F00 *out, void *unused);

/* Ending direction from a 20-pixel trace: 0..239, or 255. */
FP_EXPORT int CorrectLineDir_New(uint8_t *img, int width, int height, int y, int x, void *unused);
/* Ending direction in 256 steps from a 20-pixel trace, or 255. */
FP_EXPORT int CorrectLineDirTwo_New(uint8_t *img, int width, int height, int y, int x, void *unused);
/* The trace of CorrectLineDirTwo_New; pixels stay erased and listed (room
 * for 20). */
FP_EXPORT int CalLineDirXYDiff_New(uint8_t *img, int width, int height, int y, int x, int *rows, int *cols,
                                   int *n);
/* Direction 0..255 of the vector (dx, dy). */
FP_EXPORT int GetDirFromXYDiff_New_0(void *unused, int dx, int dy);

/* Bifurcation direction from 20-pixel branch traces: 0..239, or 255. */
FP_EXPORT int CorrectForkDir_New(uint8_t *img, int width, int height, int y, int x, void *unused);
/* The same in 256 steps: 0..255, or 0xFFFF. */
FP_EXPORT int CorrectForkDirTwo_New(uint8_t *img, int width, int height, int y, int x, void *unused);
/* Branch traces of CorrectForkDirTwo_New; pixels stay erased and listed
 * (room for 68 entries).  Returns 1 when a spur test ran. */
FP_EXPORT int ProcessForkDirTwo_New(uint16_t dirs[3], uint8_t *img, int width, int height, int y, int x,
                                    uint16_t lengths[3], int *rows, int *cols, int *n);

/* Sorts keys ascending in place, moving indexes alongside.  Returns 1. */
FP_EXPORT int SortTzd_New(int n, uint32_t keys[], uint32_t indexes[]);
/* @@end PIPELINE_BACK */

/* ======================================================================
 * Resampling, rotation, spectral descriptors and transforms
 * ====================================================================== */
/* @@begin SPECTRAL */
/* 500 -> 320 dpi resampling, in place; the new size goes to *width320, *height320. */
FP_EXPORT void DpiChg_500Dpito320Dpi(uint8_t *image, int width, int height, int *width320, int *height320);
FP_EXPORT void ConvertX_500Dpito320Dpi(uint8_t *image, int width, int rows, int *newWidth);
FP_EXPORT void ConvertY_500Dpito320Dpi(uint8_t *image, int width, int height, int *newHeight);
/* Rotation about the centre by whole degrees, bilinear; scratch holds width * height bytes. */
FP_EXPORT void RotateImg_T(uint8_t *image, int width, int height, int angle, uint8_t *scratch);
/* Older geometry routines, exported but not used by the pipeline. */
/* Bilinear sample at (x, y) of a 1- or 3-channel image (mode 1 or 3, one
 * byte a channel): 255 outside the image, 0 for another mode. */
FP_EXPORT int bilinear(const uint8_t *data, int width, int height, int mode, double x, double y);
/* Rotation about the centre in floating point, in place. */
FP_EXPORT void RotateImg(uint8_t *image, int width, int height, int angle);
/* In-place 2x enlargement (sides at most 1000): image holds 4 x width x
 * height bytes. */
FP_EXPORT void ImageZoomIn(uint8_t *image, int width, int height);
/* In-place 2:1 decimation to width / 2 x height / 2. */
FP_EXPORT void ImageDpiDown(uint8_t *image, int width, int height);
/* 2x linear resampling of the rows, of the columns, and of both (the buffer
 * holds the new size). */
FP_EXPORT void ConvertX_T500(uint8_t *image, int newWidth, int ignored, int oldWidth, int rows);
FP_EXPORT void ConvertY_T500(uint8_t *image, int width, int newHeight, int ignored, int oldHeight);
FP_EXPORT void ChansformImgTwo(uint8_t *image, int newWidth, int newHeight, int oldWidth, int oldHeight);

/* Spectral descriptors: bytes 301..1023 of a 1024-byte record whose start
 * holds the QB minutia string (Minex dialect). */
#define SPECTRUM_ENERGY_OFFSET 301
#define SPECTRUM_VECTOR_OFFSET 302
#define SPECTRUM_VECTOR_SIZE 19
/* The 5-bit bit-reversal permutation. */
extern FP_EXPORT const int32_t SortTab_32[32];
/* Writes the SpectrumArea of record (1024 bytes) from the minutia string at
 * its start and the 320-dpi image. */
FP_EXPORT void Gettzdneighbor_kest_mar_new(const uint8_t *image320, int width320, int height320,
                                           uint8_t record[1024]);
/* Magnitude maps of a 16 x 16 / 32 x 32 block (zero frequency at the centre).
 * work holds at least 2 * 1024 int64 values. */
FP_EXPORT int FourierTransfer_Block_16Dots(const uint8_t block[256], uint8_t map[256], int size, int64_t *work);
FP_EXPORT int FourierTransfer_Block_32Dots(const uint8_t block[1024], uint8_t map[1024], int size, int64_t *work);
/* One 32-point fixed-point transform in place; output in bit-reversed order. */
FP_EXPORT void FFT1D_DIF_32Dots(int64_t re[32], int64_t im[32]);

/* Transform utilities (exported, not used by the pipeline). */
/* Spectrum image of a square, power-of-two src (width x width bytes) into
 * dst; other sizes are refused with a warning. */
FP_EXPORT void testFFT(const uint8_t *src, uint8_t *dst, int height, int width);
/* Forward transform of 2^log2n points (log2n <= 7), natural order; returns
 * the last value written (0 for a log2n out of range). */
FP_EXPORT int FFT_New_INT(const int32_t *reIn, const int32_t *imIn, int32_t *reOut, int32_t *imOut, int log2n);
/* Integer magnitude spectrum written into the image: 0, or -1 (no memory or
 * an empty size; image unchanged). */
FP_EXPORT int Fourier_New_INT(uint8_t *image, int width, int height, int mode);
/* rows x columns float matrix (null when it cannot be had), and its release. */
FP_EXPORT float **malloc2d(int rows, int columns);
FP_EXPORT void free2d(float **matrix);
/* 1 when v is a positive power of two, else 0. */
FP_EXPORT int powerOf2(int v);
/* r | g << 8 | b << 16 | a << 24, each modulo 256. */
FP_EXPORT uint32_t toRGBA(int r, int g, int b, int a);
/* dst = src with both halves of both axes exchanged. */
FP_EXPORT void center(float **src, float **dst, int rows, int columns);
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
 * Each comparison allocates its own work area: safe on several threads. */
FP_EXPORT int kvP_FeatureMatch(const unsigned char *a, const unsigned char *b, float *score);
/* Points both minutia sets at their storage in the state and sets the
 * exchange band (24, 250); no work area is bound. */
FP_EXPORT void kvDefaultHMEx(struct MatchingEx *state);
/* Binds a work area of the comparison's own: 1, or 0 when none can be had. */
FP_EXPORT int kvCreateMatchingEx(struct MatchingEx *state);
/* Frees and unbinds that work area: 0. */
FP_EXPORT int kvDeleteMatchingEx(struct MatchingEx *state);
/* Unpacks a 512-byte ID-card template into a minutia set: 0. */
FP_EXPORT int kvUnpackMinutiaesEx_U(struct MinutiaSetEx *set, const unsigned char *idcard);
/* Writes the curvature weights of the records first .. end - 1. */
FP_EXPORT void kvTT2013_U(struct MinutiaEx *first, struct MinutiaEx *end);
/* Unpacks template b (512 bytes) into the second set and matches: the raw
 * score >> 5, or 0 (two minutiae or fewer). */
FP_EXPORT int kvMatchPackedEx(struct MatchingEx *state, const unsigned char *b);
/* Runs the passes; stores the raw score and returns it >> 5 (0 when no work
 * area can be had). */
FP_EXPORT int kvMatchEx(struct MatchingEx *state);
/* Swaps the two set descriptors whole: 1. */
FP_EXPORT int kvExchangeMData_New(struct MinutiaSetEx *one, struct MinutiaSetEx *other);
/* Dimensions of the length windows (default 34, 202): a pair of length L
 * matches pairs of about (a L - b) / (a + 1) .. ((a + 1) L + b) / a.
 * Comparisons that begin afterwards use them (on every thread); one already
 * running keeps its own.  a < 1, or windows that do not fit 16 bits, change
 * nothing.  The frame size stays 360. */
FP_EXPORT void kvSetMatchingDimension(int ignored, int a, int b);
/* One matching pass (1 or 2): its result, >= 0, 16.16 fixed point. */
FP_EXPORT int Match1old_new(struct MatchingEx *state, int pass);

/* Arithmetic */
/* Ascending sort of count unsigned values (count < 2 does nothing). */
FP_EXPORT void kvqsort_int(uint32_t *array, unsigned count);
/* Exchange sort of a few values (the median-of-three step of the sort). */
FP_EXPORT void sortData(uint32_t *array, int count);
/* Partitions in place, values <= pivot first; returns their number. */
FP_EXPORT int kvsplit_int(uint32_t *array, int count, uint32_t pivot);
/* floor(sqrt(n)). */
FP_EXPORT uint32_t kvlsqrt(uint32_t n);
/* Direction byte (1/256 turn) of the vector (dx, dy); the Short forms need
 * |dx|, |dy| <= 63, the Down forms dy >= 0 and give a signed byte. */
FP_EXPORT int kvGetPixelDirection(int dx, int dy);
FP_EXPORT int kvGetPixelDirectionShort(int dx, int dy);
FP_EXPORT int kvGetPixelDirectionDown(int dx, int dy);
FP_EXPORT int kvGetPixelDirectionDownShort(int dx, int dy);
/* Fills count entries (count <= 0 does nothing). */
FP_EXPORT void memset_int32(int32_t *array, int32_t value, int count);
/* The multiplication table is constant: does nothing. */
FP_EXPORT void kvInitMulMap(void);

/* Pair lists */
/* Builds the first set's reference pair list and the pass parameters. */
FP_EXPORT void kvInitLatentEx(struct MatchingEx *state);
/* The reference pair list of the first set; returns its pair count. */
FP_EXPORT int kvFindNext6Ex(struct MatchingEx *state);
/* Keys of all pairs of the n records with squared length <= cut (unsorted);
 * returns their number. */
FP_EXPORT int kvRemove2(uint32_t *keys, const struct MinutiaEx *m, int n, uint32_t cut);
/* Decodes n keys into records (squared length, i, j). */
FP_EXPORT void kvGCC_4(struct PairEx *out, const uint32_t *keys, int n);
/* Decodes keys from .. to - 1 into those records and ends the list after them. */
FP_EXPORT void kvGCC_2(struct PairEx *records, const uint32_t *keys, int from, int to);
/* Completes the records of squared length <= 4095; returns their number. */
FP_EXPORT int kvRemove0(struct PairEx *records, const struct MinutiaEx *m);
/* Completes the remaining records up to the end mark. */
FP_EXPORT int kvG_10(struct PairEx *records, const struct MinutiaEx *m);
/* Number of leading records with squared length <= value (binary search). */
FP_EXPORT int kvRemo3(const struct PairEx *records, int n, uint32_t value);
/* Completes angles and direction of the records of squared length <= 4095;
 * returns their number. */
FP_EXPORT int kvAlloc3(struct PairEx *records, const struct MinutiaEx *m);
/* Completes the records of squared length <= cut; returns their number. */
FP_EXPORT int kvG_11(struct PairEx *records, uint32_t cut, const struct MinutiaEx *m);

/* Correspondences and rotation candidates */
/* Correspondences of the other set's pairs with the reference list; returns
 * their number (the pairs consumed are stored in the state). */
FP_EXPORT int kvRemo6_New(struct MatchingEx *state, int otherCount, const struct MinutiaEx *other,
                          struct KvCorrespondenceArea *out, int pass);
/* Up to 8 rotation candidates into rotations, then -1. */
FP_EXPORT int kvG_12ExNew(struct KvCorrespondenceArea *area, int32_t *rotations, struct MatchingEx *state);

/* Singular points */
/* Copies of count singular points rotated by rotation (1/256 turn). */
FP_EXPORT void kvComp1Ex(struct SingularEx *out, const struct SingularEx *in, int count, int rotation);
/* Fills the three comparison slots: 0. */
FP_EXPORT int kvCompareSingualarsEx(struct KvSingularSlots *slots, const struct SingularEx *other,
                                    int otherCount, const struct SingularEx *ref, int refCount);
/* The singular-point score of the slots from start on. */
FP_EXPORT int kvSingualarsPoints(const struct KvSingularSlots *slots, int start);
/* A rotation from the 256 windowed rotation sums, or -1; *value its sum. */
FP_EXPORT int kvAlloc2New(int32_t *sums, struct MatchingEx *state, int32_t *value);
/* Length difference of the lines a1-a2 and b1-b2; *best (in and out) the
 * best so far, *rotation the rotation between them. */
FP_EXPORT int kvSingualarLine(const struct SingularEx *a1, const struct SingularEx *a2,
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
/* Rotated copies about the origin; centre in: (180, 180) as (y, x), out: the
 * offset that makes the rotation one about the centre. */
FP_EXPORT void kvComp0(struct MinutiaEx *out, const struct MinutiaEx *in, int n, int32_t centre[2],
                       int rotation);
/* Up to four translation candidates. cand has room for 8 int32: in, cand[0..1]
 * = the centre offset (y, x); out, cand[2k..2k+1] = absolute offset (y, x) of
 * candidate k. Returns the number of candidates 0..4. */
FP_EXPORT int kvFindShiftsEx(const struct MinutiaEx *other, int otherCount, const struct MinutiaEx *ref,
                             int refCount, const struct KvSingularSlots *slots, struct PairMatchEx *matches,
                             int matchCount, int32_t *cand, int rotation, int tolerance,
                             struct KvWorkArea *work);
/* Peaks of a 1024-bin translation histogram: their number 0..2. */
FP_EXPORT int kvComp2(int32_t *hist, int32_t *peaks);
/* Centroid offset -10..10 of the sums above threshold within 10 bins of
 * centre (bins outside lowest..highest are cleared first); 0 when none. */
FP_EXPORT int kvWeightHistogram(int32_t *centre, int32_t *lowest, int32_t *highest, int threshold);
/* Adds dy to the y and dx to the x of n 16-byte records (MinutiaEx or SingularEx). */
FP_EXPORT void kvAlloc1(void *records, int n, int dx, int dy);
/* Translation score of one rotation: start plus the weights of the
 * correspondences that agree. */
FP_EXPORT int kvTestMEx(const struct MinutiaEx *ref, const struct MinutiaEx *other,
                        const struct PairEx *refPairs, const struct PairEx *otherPairs,
                        struct PairMatchEx *matches, int start);
/* Older forms, not used by the matcher.  kvTestMEx_bk: the same weights and
 * score by another walk over the list.  kvTestM: the weights from the signed
 * length difference (reference minus other; an other pair the longer counts
 * as the same length), always the other pair's length, and the relative
 * angles matched straight when the other pair was taken reversed. */
FP_EXPORT int kvTestMEx_bk(const struct MinutiaEx *ref, const struct MinutiaEx *other,
                           const struct PairEx *refPairs, const struct PairEx *otherPairs,
                           struct PairMatchEx *matches, int start);
FP_EXPORT int kvTestM(const struct MinutiaEx *ref, const struct MinutiaEx *other,
                      const struct PairEx *refPairs, const struct PairEx *otherPairs,
                      struct PairMatchEx *matches, int start);
/* Resolves the verified correspondences into minutia pairs, written to
 * work->loop.paired; *pairCount their number, *partial the weight of the
 * pairs before the pair limit. Returns the total consistent weight. */
FP_EXPORT int kvNewPoints(int32_t *partial, int32_t *pairCount, struct KvWorkArea *work, int refCount,
                          int otherCount, int pairLimit, const struct PairMatchEx *matches, int matchCount);

/* Alignment refinement */
/* Least-squares refinement; moves other and its singular points, writes the
 * map to work->loop.affine and returns the rotation correction. */
FP_EXPORT int kvCopyRS_New(struct MinutiaEx *other, int otherCount, const struct MinutiaEx *ref,
                           int refCount, struct SingularEx *otherSingular, int singularCount,
                           const struct KvPairedMinutia *paired, int pairCount, struct MatchingEx *state);
/* The older form (not used by the matcher): the same fit, trimming and
 * limits, with the same results. */
FP_EXPORT int kvCopyRS_New_old(struct MinutiaEx *other, int otherCount, const struct MinutiaEx *ref,
                               int refCount, struct SingularEx *otherSingular, int singularCount,
                               const struct KvPairedMinutia *paired, int pairCount, struct MatchingEx *state);

/* Verification and score */
/* The verified result of one candidate rotation (>= 0, 16.16). */
FP_EXPORT int kvFindNext4Ex_New(struct MinutiaEx *other, int otherCount, struct MinutiaEx *ref,
                                int refCount, struct SingularEx *otherSingular, int otherSingularCount,
                                struct MatchingEx *state, const struct PairEx *refPairs,
                                struct KvWorkArea *work, int u, int rotation, int correction, int unused,
                                int pass);
/* Compact lists (room for 112 entries each) and the overlap of the two sets'
 * boxes; returns the number of reference compact entries. */
FP_EXPORT int kvRM_New(struct MinutiaEx *otherCompact, int *otherCompactCount, struct MinutiaEx *refCompact,
                       struct MinutiaEx *other, int otherCount, struct MinutiaEx *ref, int refCount,
                       struct MatchingEx *state, struct KvRegion *overlap, int margin, int pass);
/* Pairs the inside other entries with reference compact entries within the
 * window by position and direction; partner weights and indexes go into the
 * entries' working marks. */
FP_EXPORT void kvMM(struct MinutiaEx *otherCompact, int otherCount, struct MinutiaEx *refCompact,
                    int refCount, const uint8_t *distWeights, int distWeightsLength, int window);
/* (y, x) pairs of the records, then the 0x7FFF end (room for 2n + 2). */
FP_EXPORT void kvM2XY(int32_t *out, const struct MinutiaEx *first, const struct MinutiaEx *end);
/* 1 when (x, y) lies inside the convex hull of the (y, x) points listed
 * (y order, ended by y = 0x7FFF or at end); the boundary counts as inside. */
FP_EXPORT int kvT5(const int32_t *list, const int32_t *end, int x, int y);
/* Neighbour list of the records within 35 pixels of the box, then its end. */
FP_EXPORT void kvRangeM4(struct KvNear *out, const struct KvRegion *box, const struct MinutiaEx *first,
                         const struct MinutiaEx *end);
/* Direction-disagreement penalty of the records whose weight mark is 0. */
FP_EXPORT int kvSearchNearsEx(const struct MinutiaEx *first, const struct MinutiaEx *end,
                              const struct KvNear *list);
/* Rotation penalty: scores up to 5760 fade out for rotations between about
 * 54 and 157 degrees (rotation in 1/256 turn, read as a signed byte). */
FP_EXPORT int kvGT(int score, int rotation);

/* Vote maps */
/* Vote maps of one verification: returns V0, the agreement weight of the
 * heaviest region; *v1 its area in cells; *v2 the cells where disagreement
 * dominates.  Paired reference entries move to the midpoint of their pair. */
FP_EXPORT int kvDeleteGTEx2(int32_t *v1, int32_t *v2, const struct MinutiaEx *otherCompact, int otherCount,
                            struct MinutiaEx *refCompact, int refCount,
                            const struct KvSingularVote *singular, int singularCount,
                            const struct KvRegion *overlap, struct KvVoteMaps *maps);
/* Kernels at the 8-pixel cell of (x, y), 0..511 each; origin is cell (0, 0)
 * of a map with the margins of KvVoteMaps.  kvSubTMap5H works on the
 * 16-pixel coarse map. */
FP_EXPORT void kvAddTMap6(int32_t *origin, int x, int y);
FP_EXPORT void kvAddTMap6S(int32_t *origin, int x, int y);
FP_EXPORT void kvSubTMap5H(int32_t *origin, int x, int y);
/* Narrows the window (in cells) to the box of the positive agreement cells,
 * marks their convex hull and returns the column, inside the box, of the
 * first positive cell of its top row; -1 when they lie in one row or there
 * are none. */
FP_EXPORT int kvRemoveGTEx(struct KvVoteMaps *maps, int *column, int *row, int *width, int *height);
/* One hull chain's column per row: the ceiling (left chain) or the floor
 * (right chain) for rows row0 .. row0 + rows - 1. */
FP_EXPORT void kvBoundEx(const int32_t *vy, const int32_t *vx, int vertices, int row0, int rows, int left,
                         int32_t *out);
/* Scan-line flood fill inside the window: hull cells 4-connected to the
 * seed get `label`; returns the number relabelled. */
FP_EXPORT int kvFillMap(struct KvVoteMaps *maps, int seed_column, int seed_row, int column, int row,
                        int width, int height, int label);
/* @@end KV_BACK */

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
#define ID_TEMPLATE_SIZE FP_TEMPLATE_SIZE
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
/* Edge from p to q when q lies within limit of p: 1 (out filled), else 0. */
FP_EXPORT int BuildTopCell_ID(const TzdRecord_ID *p, const TzdRecord_ID *q, TopCell *out, int limit);
/* The graph of t (count x count cells), edges up to limit (65 detailed). */
FP_EXPORT void BuildWholeTopGraph_ID(const TzdStruct_ID *t, TopCell *graph, int limit);
/* Compacts and sorts one row of n cells. */
FP_EXPORT void SortTopCell_ID(TopCell *row, int n);
/* Number of rowB edges with a match in the sorted rowA. */
FP_EXPORT int EdgeCmprOf2Vertex_New_ID(const TopCell *rowA, const TopCell *rowB, const uint8_t *rowIndex,
                                       int nA, int nB);
/* Base pairs of a and b; both graphs are built where the records point. */
FP_EXPORT int ExtrTgGraph_New_ID(TzdStruct_ID *a, TzdStruct_ID *b, TgPairList *out);
/* 1 when the folded difference of a and b is at most tolerance, else 0. */
FP_EXPORT int CompareAngle_ID(int16_t a, int16_t b, int16_t tolerance);

/* --- Detailed scoring --------------------------------------------------- */
/* Score 0..100 of two Template04 (9-bit packing); a null a uses the probe
 * preloaded in scratch.  0 refused, -1 b (or scratch) null. */
FP_EXPORT int Match_ID(const BufferRef *a, const BufferRef *b, const BufferRef *scratch);
/* Score word: low byte the score, high byte the number of matched pairs. */
FP_EXPORT int FeatureMatch_ID(TzdStruct_ID *a, const TzdStruct_ID *b, TgPairList *pairs, const uint8_t *edTable);
/* Moves t by tr into out; returns how many moved minutiae land in the
 * other template's box. */
FP_EXPORT int RotateAndTranslate_ID(const TzdStruct_ID *t, TzdStruct_ID *out, const TgTransform *tr);
/* Score word (as FeatureMatch_ID) of one alignment. */
FP_EXPORT int CalcTgScore_ID(const TzdStruct_ID *a, const TzdStruct_ID *bMoved, const TgPairList *pairs,
                             const TgTransform *tr, int16_t overlap);

/* --- Quick matching ----------------------------------------------------- */
/* Preloads a Template04 probe ({probe, 1024}) into scratch ({scratch,
 * 102400}): 1, or 0 refused. */
FP_EXPORT int Q_LoadFeature_ID(const BufferRef *probe, const BufferRef *scratch);
/* 0..100; -1 refused by the histogram gate. */
FP_EXPORT int Q_QuickMatch_ID(const BufferRef *candidate, const BufferRef *scratch, int16_t mode);
/* Similarity 0..26000 of two n-entry histograms. */
FP_EXPORT int Q_HistogramMatch_ID(const uint8_t *h1, const uint8_t *h2, int16_t n);
/* Base pairs from the graphs (up to 38 into out), from the singular points;
 * *count and the result: their number. */
FP_EXPORT int Q_ExtrBasePairTopQuick_ID(TzdStruct_ID *probe, TzdStruct_ID *candidate, BasePair *out,
                                        int16_t *count, int16_t mode);
FP_EXPORT int Q_ExtrBasePairQydQuick_ID(TzdStruct_ID *probe, TzdStruct_ID *candidate, BasePair *out,
                                        int16_t *count);
/* Candidate graph: 38 rows of 3 cells. */
FP_EXPORT void Q_BuildSimpTopGraph_ID(const TzdStruct_ID *candidate, TopCell *graph, int limit, int16_t mode);
/* Base pairs of the two graphs by vertex similarity (the pair count), and
 * the similarity of one probe row with one candidate row. */
FP_EXPORT int Q_Cmpr2TopGraph_ID(const TzdStruct_ID *probe, const TzdStruct_ID *candidate, BasePair *out,
                                 int16_t mode);
FP_EXPORT int Q_Cmpr2Vertex_ID(const TopCell *probeRow, const TopCell *candRow, int c, int cells,
                               const uint8_t *index, const TzdRecord_ID *probeMin, const TzdRecord_ID *candMin,
                               int o, int m, int edgeCount);
/* Drops conflicting pairs in place; *count and the result: pairs kept. */
FP_EXPORT int Q_FilterBasePair_ID(BasePair *list, uint16_t *count);
/* The transform most pairs agree on into out; returns their number (0: no
 * transform). */
FP_EXPORT int Q_CalRotatePara_ID(const TzdStruct_ID *probe, const TzdStruct_ID *candidate, const BasePair *list,
                                 int16_t count, TrsPara *out);
/* Similarity 0..100 of the templates under para. */
FP_EXPORT int Q_CalTrsSimDegree_ID(const TzdStruct_ID *probe, const TzdStruct_ID *candidate, const BasePair *list,
                                   int16_t count, const TrsPara *para);
/* |a - b| folded to 0..180. */
FP_EXPORT int16_t Q_CalAbsAngle_ID(int16_t a, int16_t b);
/* The quick matcher's graph and index builders (as the detailed ones). */
FP_EXPORT int Q_BuildTopCell_ID(const TzdRecord_ID *p, const TzdRecord_ID *q, TopCell *out, int limit);
FP_EXPORT void Q_BuildWholeTopGraph_ID(const TzdStruct_ID *t, TopCell *graph, int limit);
FP_EXPORT void Q_SortTopCell_ID(TopCell *row, int n);
FP_EXPORT void BuildWholeTopIndex_ID(const TopCell *graph, int count, uint8_t *index);
/* Singular-point route: the relation row of t to singular point s (38
 * cells), its sort, and its 1000-byte distance index. */
FP_EXPORT void Q_BuildRelationGraph_ID(const TzdStruct_ID *t, const QydRecord_ID *s, TqrCell *row);
FP_EXPORT void Q_SortTQRCell_ID(TqrCell *row, int n);
FP_EXPORT void Q_BuildDisIndexTab_ID(const TqrCell *row, int n, uint8_t *index);
/* Chooses the singular points to pair: i and j (0 or 1) out. */
FP_EXPORT void Q_LocateMatchQyd_ID(const TzdStruct_ID *probe, const TzdStruct_ID *candidate, int *i, int *j);
/* Base pairs from the relation rows (up to 38 into out): their number. */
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
/* The same pair filter as Q_FilterBasePair_ID: pairs kept. */
FP_EXPORT int Q_FilterBasePair(BasePair *list, int16_t *count);
/* Quick score 0..100 of a candidate against a probe, each decoded at its
 * offsets of the common frame. */
FP_EXPORT int QuickMatch_Spectrum_New_AdjustSize(const uint8_t *candidate, const uint8_t *probe,
                                                 const FrameOffsets *offsets);
/* The same without frame offsets. */
FP_EXPORT int QuickMatch_Spectrum_New(const uint8_t *candidate, const uint8_t *probe);
/* Through Template04: -9 a record that cannot be converted. */
FP_EXPORT int QuickMatch_Spectrum(const uint8_t *candidate, const uint8_t *probe);
/* 1 when the byte sum of buf is non-zero. */
FP_EXPORT int pv_sum(const uint8_t *buf, int length);
/* @@end IDMATCH */
/* @@begin SEARCH */
/* ----------------------------------------------------------------------
 * 1:N search.  A gallery is count consecutive 1024-byte slots (an ID-card
 * template in the first 512 bytes of its slot); at most the first 15000 are
 * searched and nothing past min(count, 15000) x 1024 bytes is read.  scratch
 * is a 102400-byte work buffer.  Records and Template04 buffers are 1024
 * bytes; KVSearch_ALL reads 512 bytes of an ID-card probe and 114 of an
 * on-card probe (the rest taken as zero), 1024 of any other, while the route
 * functions below take a 1024-byte probe copy.  Results: the 1-based index of the slot that
 * passed a 1:1 verification at security level 3, 0 when none did (also for
 * count <= 0, a null pointer or a probe that does not convert), -9 when the
 * probe cannot be converted to a Template04.  The gallery and the probe are
 * only read.  Searches with their own scratch may run at the same time; each
 * scans the gallery on several threads and gives the serial answer.
 * ---------------------------------------------------------------------- */
/* Searches a probe of the given format (1..6): the spectrum route first when
 * the probe carries the spectrum marker, then the minutia route. */
FP_EXPORT int KVSearch_ALL(int format, const uint8_t *gallery, int count, const uint8_t *probe,
                           void *scratch);
/* The spectrum route: four passes over the marked slots by widening energy
 * difference (8, 16, 24, 100).  type is the format; probe is not written. */
FP_EXPORT int KVSearch_ISO_ANSI_Spectrum(const uint8_t *gallery, int count, uint8_t *probe,
                                         void *scratch, int type);
/* One spectrum pass at an energy level with the probe as ISO 2005 and as
 * Template04.  taken holds one flag per slot (at least min(count, 15000)
 * bytes): 0 not yet tried, 255 no marker, else the level that tried it. */
FP_EXPORT int Search_Spectrum_Level_Mix(const uint8_t *gallery, int count, const uint8_t *probeIso,
                                        void *scratch, const uint8_t *probe04, int level,
                                        uint8_t *taken, int type);
/* The minutia route: every slot screened by the quick matcher.  type 1..6
 * converts by format, 11..14 are the unmarked ISO 2005, ANSI 2004, ISO 2011
 * and ANSI 2009 probes; probe is not written. */
FP_EXPORT int KVSearch_ISO_ANSI(const uint8_t *gallery, int count, uint8_t *probe, void *scratch,
                                int type);
/* ISO 2005 spectrum search confirmed by the ID matcher (KVMatch_ID), its pass
 * (and the same for ANSI 2004 galleries), and a single pass over every slot
 * without levels. */
FP_EXPORT int KVSearch_ISO_Spectrum(const uint8_t *gallery, int count, const uint8_t *probe,
                                    void *scratch);
FP_EXPORT int Search_Spectrum_Level(const uint8_t *gallery, int count, const uint8_t *probeIso,
                                    void *scratch, const uint8_t *probe04, int level,
                                    uint8_t *taken);
FP_EXPORT int Search_Spectrum_Level_ANSI(const uint8_t *gallery, int count,
                                         const uint8_t *probeIso, void *scratch,
                                         const uint8_t *probe04, int level, uint8_t *taken);
FP_EXPORT int KVSearch_ISO_Spectrum0(const uint8_t *gallery, int count, const uint8_t *probe,
                                     void *scratch);
/* @@end SEARCH */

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
/* Turns an ID card by half a turn on its 256 x 360 frame and writes it back
 * in the 140511 re-fit dialect (positions and directions kept as the card's
 * own dialect means them; types and minutia qualities are not kept).  Returns 0, or -1 (card unchanged)
 * when the card does not decode or is null. */
FP_EXPORT int RotateTZ(uint8_t *card);
/* @@end OLDER */

#ifdef __cplusplus
}
#endif

#endif /* FPKIT_FPALGO_ENGINE_H */
