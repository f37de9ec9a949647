/*
 * libfpalgo: fingerprint templates, extraction and matching.
 *
 * Every function of the library has C linkage and is exported.  Images are
 * 8-bit grey, row-major, 500 dpi.  Template buffers are supplied by the
 * caller: 1024 bytes (ISO, ANSI, native), 512 bytes (ID card).
 * Results: 0 for success or a negative AlgoErrorCode (see fperror.h); the
 * older FP_ / KV_FP_ families return 1 for success.
 *
 * Threads: the library creates no threads, takes no locks and keeps no state
 * between calls; each call allocates its own work memory.  Extraction,
 * quality, the format judge and conversions, and 1:1 verification (the pv
 * verification functions, their _Dev forms with one scratch per thread,
 * FP_FeatureMatch, FP_FeatureMatch_ISO and kvP_FeatureMatch) may run on
 * several threads at once and give exactly the results of serial calls.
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
 * Checksums and base64
 * ====================================================================== */
/* @@begin CHECKSUMS */
/* CRC-8/DVB-S2: polynomial 0xD5, MSB first, initial 0, no final XOR. */
extern uint8_t crctable[256];
void make_crc_table(void); /* recomputes crctable from its rule */
void CRC8_InitChecksum(uint8_t *crc);
void CRC8_Update(uint8_t *crc, uint8_t byte);
void CRC8_UpdateChecksum(uint8_t *crc, const uint8_t *data, unsigned len);
void CRC8_FinishChecksum(uint8_t *crc);
/* CRC-8 of len bytes (0 for len <= 0). */
uint8_t CRC8_BlockChecksum(const uint8_t *data, int len);

/* Standard base64 with '=' padding. */
extern const char encodingTable[65];
/* Writes ((len + 2) / 3) * 4 characters (no terminating zero) and returns
 * that count, or 0 when outCapacity is smaller (nothing written). out may be
 * data itself when the buffer holds the encoded length. */
unsigned Base64Encode(const uint8_t *data, unsigned len, char *out, unsigned outCapacity);
/* Decodes len characters (a multiple of 4) into out, which holds at least
 * len / 4 * 3 bytes; returns the byte count, or 0 for empty or malformed
 * text (bytes of groups decoded before the fault stay written). */
unsigned Base64Decode(const char *text, unsigned len, uint8_t *out);
/* @@end CHECKSUMS */

/* ======================================================================
 * Integer trigonometry and arithmetic
 * ====================================================================== */
/* @@begin TRIG */
/* Whole-degree tables. */
extern const int16_t TanTabInt128_ID[91]; /* floor(128 tan d), d = 0..89; [90] = 9999 */
extern const int16_t SinTabInt1024_ID[91]; /* floor(1024 sin d), d = 0..90 */
extern const int16_t SinTabInt100_ID[91];  /* floor(100 sin d), d = 0..90 */
extern const float TanTab_ID[90];          /* tan d, six decimals, d = 0..89 */
extern const float SinTab_ID[91];          /* sin d, six decimals, d = 0..90 */

/* Angle -90..90 whose tangent is y / x. */
int16_t ATanInt_ID(int y, int x);
/* Direction 0..360 of the vector (x1, y1) -> (x2, y2), from +x towards +y. */
int16_t CalcIntAngle_ID(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
/* floor(sqrt(v)); 0 for v <= 0, 32767 from 2^30 up. */
int16_t SqrtLong_ID(int32_t v);
int16_t SinInt1024(int16_t angle);
int16_t CosInt1024(int16_t angle);
int16_t SinInt100_ID(int16_t angle);
int16_t CosInt100_ID(int16_t angle);
float SinInt_ID(int16_t angle);
float CosInt_ID(int16_t angle);
float TanInt_ID(int16_t angle);
int16_t myabs_i_ID(int16_t v);
float myfabs_f_ID(float v);
/* Mean of two directions 0..359, across the 0/360 seam. */
int16_t CalcMeanDir_ID(int16_t a, int16_t b);
double myexp_ID(double x);
/* Plain copies and fills (a negative length copies nothing). */
void memcpyI2I_ID(void *dst, const void *src, int length);
void memcpyI2O_ID(void *dst, const void *src, int length);
void memcpyO2I_ID(void *dst, const void *src, int length);
void memcpyO2O_ID(void *dst, const void *src, int length);
void memcpybackI2I_ID(void *dst, const void *src, int length); /* may overlap */
void memsetI_ID(void *buffer, int value, int length);
void memsetO_ID(void *buffer, int value, int length);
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
int Trans9F00TStand180625_Minex(const TzdList9F00 *list, uint8_t *out);
int Trans9F00TStand140511(const TzdList9F00 *list, uint8_t *out);
int Trans9F00TStand(const TzdList9F00 *list, uint8_t *out);
/* Readers: set the count and each minutia's angle, x, y and type; the caller
 * clears the structure first. At most 119 minutiae (38 for the 140511
 * reader) are decoded, whatever the count byte says. */
int TransQBTtzdStruct180627_Minex(TzdStruct *out, const uint8_t *string);
int TransQBTtzdStruct140511(TzdStruct *out, const uint8_t *string);
/* Classic dialect: returns 1 for an empty string (nothing written), else 0. */
int TransQBTtzdStruct(TzdStruct *out, const uint8_t *string);
/* Copies quality and singular points of a decoded native template. */
int MergePVandQBTZ(const TzdStruct *native, TzdStruct *decodedString);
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
int SetRecordHeader_IDISO(uint8_t *record, int width, int height);
/* ISO 2005 record from an ExtractorRecord's minutia string: returns 30 + 6n
 * (n <= 38) and writes exactly that many bytes; 0 (nothing written) when iso
 * is null or fewer than 7 minutiae. */
int MergeTZTISO_170227(const uint8_t *extractorRecord, uint8_t *iso, int quality, int width, int height);
/* 2005 -> 2011 (1024-byte buffers): 54 + 6n; 0 without minutiae (output
 * untouched); -1 for a record it refuses. keepSpectrum 1 carries the
 * SpectrumMarker and SpectrumArea. */
int TransISO_V2005TV2011(const uint8_t *iso2005, uint8_t *iso2011, int keepSpectrum);
/* 2011 -> 2005 (1024-byte buffers): 30 + 6n, n <= 38; -1 for a record that is
 * not a 2011 record (output cleared) or whose blocks or minutiae run past the
 * 1024-byte buffer (nothing written). */
int TransISO_V2011TV2005(const uint8_t *iso2011, uint8_t *iso2005);
/* Keeps the (at most 38) minutiae nearest the centroid, nearest first, in
 * 6-byte slots of out (228 bytes cleared first). Returns the number kept. */
int ScreenTzd(const uint8_t *minutiae, int count, uint8_t *out, int fieldLength);
/* Ascending exchange sort of keys with their indexes: a later key is swapped
 * forward only when strictly smaller. */
int sortDataT(uint32_t *keys, int32_t *indexes, int count);
/* Quality class 1..5 back to a quality: clamp(120 - 20 * class, 0, 100). */
int RenewQlt(int qualityClass);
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
int DecodeTemp_H4(const BufferRef *tmpl, TzdStruct *out);
/* The 128-byte variant (type byte 5, minutiae from byte 20, at most 27). */
int DecodeTemp_H5(const BufferRef *tmpl, TzdStruct *out);

/* ISO 2005 record -> native template, plain packing, re-centred into the
 * 256 x 360 half-pixel frame: 0 on success, -1 on failure. */
int TransTempletISOT04(const uint8_t *iso, uint8_t *out);
int Record_ISOmbToKVmb(const uint8_t *iso, uint8_t *out);
/* First finger view -> native template: 6 * count + 6, 0 without minutiae,
 * -1 for a rejected view. */
int ISOmbToKVmb(const uint8_t *view, uint8_t *out, int xResolution, int yResolution);
/* Size-keeping packing: coordinates shifted by dx, dy before halving, the
 * record's width / 2 and height / 2 in bytes 52..55. */
int TransTempletISOT04_AdjustSize(const uint8_t *iso, uint8_t *out, int dx, int dy);
int Record_ISOmbToKVmb_AdjustSize(const uint8_t *iso, uint8_t *out, int dx, int dy);
int ISOmbToKVmb_AdjustSize(const uint8_t *view, uint8_t *out, int xResolution, int yResolution,
                           int dx, int dy);
/* Decodes and re-encodes in place (type and extra bits dropped): 0, or 1
 * when the template does not decode. */
int TransTemplet04T04(uint8_t *t);

/* ID card -> native template (plain packing).  All check the card (CRC-8,
 * 'C', byte 4 = 1, count 1..120, length below 490): 0, or -1 with the
 * output cleared.  _QB reads the 140511 dialect and re-centres; the others
 * read the 04-based dialect; _PV_20140523 (alias _PV_20130603) and _QB_org
 * undo the alternating offset of the merging writer. */
int TransTempletStandardT04_QB(const uint8_t *id, uint8_t *out);
int TransTempletStandardT04_PV(const uint8_t *id, uint8_t *out);
int TransTempletStandardT04_PV_20140523(const uint8_t *id, uint8_t *out);
int TransTempletStandardT04_PV_20130603(const uint8_t *id, uint8_t *out);
int TransTempletStandardT04_QB_org(const uint8_t *id, uint8_t *out);
/* 0 on success, 1 on failure (the _QB road). */
int TransTempletXT04(const uint8_t *id, uint8_t *out);

/* @@end NATIVE */

/* ======================================================================
 * ID-card template (512 bytes) and its converters
 * ====================================================================== */
/* @@begin IDCARD */

/* Writers.  codeA/codeB are the producer codes of bytes 2 and 5 (18 and 99
 * for the library's own templates). */
int TransTemplet04TStandard(const uint8_t *native, uint8_t *out, int codeA, int codeB);
/* The empty form (FailTemplet) with byte 4 = hasFeatures: 0. */
int TransTemplet04TX2(const uint8_t *ignored, uint8_t *out, int codeA, int codeB, int hasFeatures);
/* mode 1: TransTemplet04TStandard; otherwise the empty form. */
int TransTemplet04TX(const uint8_t *native, uint8_t *out, int codeA, int codeB, int mode);
/* Extractor record (its minutia string) -> 140511 dialect, at most 38. */
int MergeTZTStandardTZ140511(const uint8_t *ignored, const uint8_t *extractorRecord, int codeA,
                             int codeB, uint8_t *out);
/* ISO 2005 -> ISO-based dialect: 512, or 0 without "FMR" or minutiae.  A
 * record whose x or y do not fit 8 / 9 bits is re-centred on its mean and
 * the minutiae still outside are left out. */
int TransTzISOtoID(const uint8_t *iso, uint8_t *out);
/* Classic minutia string (479 bytes read) and 7-byte singular points. */
int TransTZTStandardTZ(const uint8_t *singularPoints, const uint8_t *string, int codeA, int codeB,
                       uint8_t *out);
/* Native template + classic string -> 04-based dialect with the
 * alternating offset: 0, or 1. */
int MergeTZTStandardTZ(const uint8_t *native, const uint8_t *string, int codeA, int codeB,
                       uint8_t *out);
/* Rewrite bytes 19..510 of an existing card from full-pixel minutiae. */
int CodeToStandard_PV(const TzdStruct *decoded, uint8_t *out);
int CodeToStandard_PV140511(const TzdStruct *decoded, uint8_t *out);

/* Readers. */
/* ISO-based dialect -> ISO 2005 record of width x height: 30 + 6n, or 0. */
int TransTzIDtoISO(const uint8_t *id, uint8_t *iso, int width, int height);
/* 04-based dialect at full resolution: 0, or -1 (checks, typeMask >= 2). */
int DecodeStandardTemplet(const uint8_t *id, TzdStruct *out, unsigned typeMask);
/* Decode turned by half a turn: 0, or -1 on a CRC mismatch. */
int DecodeTzData_PV(const uint8_t *id, TzdStruct *out);
int DecodeTzData_PV140511(const uint8_t *id, TzdStruct *out);

/* Re-fitting and marks. */
int TransTempletStandard140511TStandard(uint8_t *id, int frameWidth, int frameHeight);
int TransTempletStandard0603TStandard(uint8_t *id, int mode);
int AdjustTzQuality(uint8_t *id);
int RecoverTzQuality(uint8_t *id);
/* Fits decoded minutiae into a 512 x 512 frame with a 6-pixel margin. */
int FilterTZPoint(TzdMinutia *minutiae, int *count);

/* @@end IDCARD */

/* ======================================================================
 * ANSI INCITS 378 templates (2004, 2009) and the on-card form
 * ====================================================================== */
/* @@begin ANSI */

/* ISO 2005 -> ANSI 2004 (at most 38 minutiae): 32 + 6n, 0 when out is null.
 * keepSpectrum = 1 carries the spectrum marker and bytes 301..1023. */
int pvTransTemplet_IsoToAnsi_fft(const uint8_t *iso, uint8_t *out, int keepSpectrum);
/* ANSI 2004 -> ISO 2005: 30 + 6n, 0 when out is null. */
int pvTransTemplet_AnsiToIso_fft(const uint8_t *ansi, uint8_t *out);
int ANSI2004ToANSI2009(const uint8_t *in, uint8_t *out); /* 40 + 6n */
int ANSI2009ToANSI2004(const uint8_t *in, uint8_t *out); /* 32 + 6n */
/* ISO 2005 -> on-card form (3 x min(count, 38) bytes): 0, -1 without "FMR". */
int pvTransTemplet_IsoToCard(const uint8_t *iso, uint8_t *card);
/* On-card form (at most 114 bytes read) -> ISO 2005: 30 + 6n. */
int pvTransTemplet_CardToIso(const uint8_t *card, uint8_t *out);
int SetRecordHeader_ID_Minex(uint8_t *record, int width, int height);
int SetRecordHeader_ANSI2004(uint8_t *record, int width, int height);
int SetRecordHeader_ANSI2009(uint8_t *record);
/* ANSI 2004 record without minutiae: 32, 0 when out is null. */
int TransFailTemplet_T_ANSI(uint8_t *out, int width, int height);
/* Finger quality rounded to 20, 40, 60, 80, 100, 254 or 255. */
int getNearestNeighbour(int quality);

/* @@end ANSI */

/* ======================================================================
 * Format judge and conversion entry points
 * ====================================================================== */
/* @@begin CONVERT */

/* Template forms of the typed entry points. */
#define FP_FORMAT_IDCARD 1
#define FP_FORMAT_ANSI2004 2
#define FP_FORMAT_ANSI2009 3
#define FP_FORMAT_ISO2005 4
#define FP_FORMAT_ISO2011 5
#define FP_FORMAT_ISOONCARD 6

/* 0 when tz is of the form, -100021 when not, -100015 for a format outside
 * 1..6.  Reads at most 21 bytes. */
int pvFeatureFormatJudge(int format, const uint8_t *tz);
/* 0: ANSI header of width x height; 1: ISO header; -1 otherwise. */
int pvJudgeISO(const uint8_t *tz, int width, int height);

/* Conversions: the input is judged first (-100021, output untouched), then
 * the converters' own results are returned. */
int pvTransISO2005_ISO2011(const uint8_t *in, uint8_t *out);
int pvTransISO2005_ISOonCard(const uint8_t *in, uint8_t *out);
int pvTransISO2005_ANSI2004(const uint8_t *in, uint8_t *out);
int pvTransISO2005_ANSI2009(const uint8_t *in, uint8_t *out);
int pvTransISO2005_IDCard(const uint8_t *in, uint8_t *out);
int pvTransISO2011_ISO2005(const uint8_t *in, uint8_t *out);
int pvTransISO2011_IDCard(const uint8_t *in, uint8_t *out);
int pvTransISOonCard_ISO2005(const uint8_t *in, uint8_t *out);
int pvTransANSI2004_ISO2005(const uint8_t *in, uint8_t *out);
int pvTransANSI2004_IDCard(const uint8_t *in, uint8_t *out);
int pvTransANSI2009_ISO2005(const uint8_t *in, uint8_t *out);
int pvTransANSI2009_IDCard(const uint8_t *in, uint8_t *out);
int pvTransIDCard_ISO2005(const uint8_t *in, uint8_t *out);
/* ISO 2005 -> native template: 0, or -1. */
int pvTransTempletXT04_ISO(const uint8_t *in, uint8_t *out);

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
/* The older extraction to the 512-byte ID card (producer codes a, b; 18 and
 * 99 for FP_FeatureExtract): 1, also when nothing was found (out then holds
 * the empty template); -2 for a null image. The image is worked on in place. */
int KV_FP_FeatureExtract(int a, int b, uint8_t *image, int width, int height, uint8_t *out);
int FP_FeatureExtract(int a, int b, uint8_t *image, int width, int height, uint8_t *out);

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
void sub_100058D0_Minex(uint8_t *image, int width, int height, const uint8_t *dirMap,
                        const uint8_t *gndMap, void *unused);

/* Window binarisation: each pixel of a block with a period becomes 255 when
 * it is at or above the mean of a 7, 11 or 15 pixel window (by period),
 * else 0; every other pixel becomes 255.  In place. */
void BinImg_New(uint8_t *image, int width, int height, const uint8_t *gndMap);

/* Fills every 4-connected white region of fewer than 30 pixels.  The image
 * comes back binary (0/255).  Returns 0. */
int FilterBinImg_New(uint8_t *image, int width, int height);

/* Thins the black ridges to one pixel (at most six passes).  Returns height
 * when height < 3, 1 when it stopped before the sixth pass, else 0. */
int ThinImg_New(uint8_t *image, int width, int height, void *unused);

/* Collects at most 250 ridge endings and bifurcations of the skeleton into
 * list and returns their count.  Removes the short spurs it meets. */
int ExtraTzd_New(uint8_t *skeleton, const uint8_t *smoothed, int width, int height,
                 const uint8_t *dirMap, TzdList *list, void *unused);

/* Crossing number of pixel (x, y) and its neighbourhood code (bit 0 north,
 * then clockwise; a bit is set for a white neighbour).  The caller keeps
 * 1 <= x <= width - 2 and 1 <= y <= height - 2. */
int JudgeTzdType_New(int y, int x, uint8_t *code, const uint8_t *img, int width, void *unused);

/* One tracing step: erases (x, y), appends it to rows/cols (one entry) and
 * moves to the neighbour given by code. */
void GetNewRowCol_New(int *x, int *y, uint8_t *img, int width, int *rows, int *cols, int *n,
                      uint8_t code, void *unused);

/* Direction 0..239 of the vector from (x0, y0) to (x1, y1). */
int GetDirFromXY_New(int y1, int x1, int x0, int y0, void *unused);

/* Direction of a ridge ending (traced up to 10 pixels), or -1.  The traced
 * pixels stay erased and are appended to rows/cols (room for 10). */
int ProcessLinePoint_New(uint8_t *img, int width, int height, int y, int x, int *rows, int *cols,
                         int *n);
/* The same with the traced pixels restored. */
int CalLineDir_New(uint8_t *img, int width, int height, int y, int x, void *unused);

/* Traces the three branches of a bifurcation (at most maxLength pixels
 * each); dirs[k] = 255 for a branch shorter than minLength.  The traced
 * pixels stay erased and listed: rows/cols need room for 3 * maxLength + 8
 * entries.  Returns 1 when a spur test ran. */
int ProcessForkDir_New(uint8_t dirs[3], uint8_t *img, int width, int height, int y, int x,
                       int minLength, int maxLength, uint8_t lengths[3], int *rows, int *cols,
                       int *n);
/* Spur test at a branch point met by a trace: 1 when exactly one of its two
 * sub-branches was a short dead end (then removed), else 0.  Needs room for
 * 8 entries beyond *n. */
int CheckForkNeighbour_New(uint8_t *img, int width, int height, int y, int x, int *rows, int *cols,
                           int *n);
/* Direction of a bifurcation, or -1; *type becomes 1 when it was a spur on
 * a ridge ending (the spur is then removed), else 2. */
int CalForkDir_New(uint8_t *img, int width, int height, int y, int x, uint8_t *type, void *unused);

/* Appends the digital line from (x0, y0) to (x1, y1), start included, end
 * excluded: max(|x1 - x0|, |y1 - y0|) entries. */
void FindConnectPoint_New(int y0, int x0, int y1, int x1, int *rows, int *cols, int *n);
/* 1 when the middle of the line between two image points crosses no ridge
 * pixel, else 0.  Both points must lie inside the image. */
int ProcessConnectPoint_New(const uint8_t *img, int width, int x0, int y0, int x1, int y1);

/* floor(sqrt(v)) limited to 255; -1 for v < 0. */
int CalSqrt_New(int v, void *unused);

/* Traces the three branches of a bifurcation: three unconditional steps,
 * then on through plain ridge up to 10 steps; lengths[k] = steps made.
 * Traced pixels stay erased and listed (room for 30 entries). */
void GetForkNeighbourPoint_New(uint8_t *img, int width, int height, int y, int x,
                               uint8_t lengths[3], int *rows, int *cols, int *n);

/* Broken-ridge repair: joins facing ridge endings across short gaps and
 * deletes both.  The list's points must lie inside the skeleton.  Returns
 * the (unchanged) count. */
int FilterTzd_New(uint8_t *skeleton, int width, TzdList *list, void *unused);

/* Drops border, background, clustered and false edge minutiae, measures
 * the directions again and writes at most QB_MAX_MINUTIAE (38) minutiae
 * to out. */
void CorrectTzd_New(uint8_t *skeleton, int width, int height, const uint8_t *dirMap,
                    TzdList *list, TzdList9F00 *out, void *unused);

/* Ending direction from a 20-pixel trace: 0..239, or 255. */
int CorrectLineDir_New(uint8_t *img, int width, int height, int y, int x, void *unused);
/* Ending direction in 256 steps from a 20-pixel trace, or 255. */
int CorrectLineDirTwo_New(uint8_t *img, int width, int height, int y, int x, void *unused);
/* The trace of CorrectLineDirTwo_New; pixels stay erased and listed (room
 * for 20). */
int CalLineDirXYDiff_New(uint8_t *img, int width, int height, int y, int x, int *rows, int *cols,
                         int *n);
/* Direction 0..255 of the vector (dx, dy). */
int GetDirFromXYDiff_New_0(void *unused, int dx, int dy);

/* Bifurcation direction from 20-pixel branch traces: 0..239, or 255. */
int CorrectForkDir_New(uint8_t *img, int width, int height, int y, int x, void *unused);
/* The same in 256 steps: 0..255, or 0xFFFF. */
int CorrectForkDirTwo_New(uint8_t *img, int width, int height, int y, int x, void *unused);
/* Branch traces of CorrectForkDirTwo_New; pixels stay erased and listed
 * (room for 68 entries).  Returns 1 when a spur test ran. */
int ProcessForkDirTwo_New(uint16_t dirs[3], uint8_t *img, int width, int height, int y, int x,
                          uint16_t lengths[3], int *rows, int *cols, int *n);

/* Sorts keys ascending in place, moving indexes alongside.  Returns 1. */
int SortTzd_New(int n, uint32_t keys[], uint32_t indexes[]);
/* @@end PIPELINE_BACK */

/* ======================================================================
 * Resampling, rotation, spectral descriptors and transforms
 * ====================================================================== */
/* @@begin SPECTRAL */
/* 500 -> 320 dpi resampling, in place; the new size goes to *width320, *height320. */
void DpiChg_500Dpito320Dpi(uint8_t *image, int width, int height, int *width320, int *height320);
void ConvertX_500Dpito320Dpi(uint8_t *image, int width, int rows, int *newWidth);
void ConvertY_500Dpito320Dpi(uint8_t *image, int width, int height, int *newHeight);
/* Rotation about the centre by whole degrees, bilinear; scratch holds width * height bytes. */
void RotateImg_T(uint8_t *image, int width, int height, int angle, uint8_t *scratch);
/* Older geometry routines, exported but not used by the pipeline. */
int bilinear(const uint8_t *data, int width, int height, int mode, double x, double y);
void RotateImg(uint8_t *image, int width, int height, int angle);
void ImageZoomIn(uint8_t *image, int width, int height);
void ImageDpiDown(uint8_t *image, int width, int height);
void ConvertX_T500(uint8_t *image, int newWidth, int ignored, int oldWidth, int rows);
void ConvertY_T500(uint8_t *image, int width, int newHeight, int ignored, int oldHeight);
void ChansformImgTwo(uint8_t *image, int newWidth, int newHeight, int oldWidth, int oldHeight);

/* Spectral descriptors: bytes 301..1023 of a 1024-byte record whose start
 * holds the QB minutia string (Minex dialect). */
#define SPECTRUM_ENERGY_OFFSET 301
#define SPECTRUM_VECTOR_OFFSET 302
#define SPECTRUM_VECTOR_SIZE 19
extern const int32_t SortTab_32[32];
void Gettzdneighbor_kest_mar_new(const uint8_t *image320, int width320, int height320,
                                 uint8_t record[1024]);
/* Magnitude maps of a 16 x 16 / 32 x 32 block (zero frequency at the centre).
 * work holds at least 2 * 1024 int64 values. */
int FourierTransfer_Block_16Dots(const uint8_t block[256], uint8_t map[256], int size, int64_t *work);
int FourierTransfer_Block_32Dots(const uint8_t block[1024], uint8_t map[1024], int size, int64_t *work);
/* One 32-point fixed-point transform in place; output in bit-reversed order. */
void FFT1D_DIF_32Dots(int64_t re[32], int64_t im[32]);

/* Transform utilities (exported, not used by the pipeline). */
void testFFT(const uint8_t *src, uint8_t *dst, int height, int width);
int FFT_New_INT(const int32_t *reIn, const int32_t *imIn, int32_t *reOut, int32_t *imOut, int log2n);
int Fourier_New_INT(uint8_t *image, int width, int height, int mode);
float **malloc2d(int rows, int columns);
void free2d(float **matrix);
int powerOf2(int v);
uint32_t toRGBA(int r, int g, int b, int a);
void center(float **src, float **dst, int rows, int columns);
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
/* Rotated copies about the origin; centre in: (180, 180) as (y, x), out: the
 * offset that makes the rotation one about the centre. */
void kvComp0(struct MinutiaEx *out, const struct MinutiaEx *in, int n, int32_t centre[2],
             int rotation);
/* Up to four translation candidates. cand has room for 8 int32: in, cand[0..1]
 * = the centre offset (y, x); out, cand[2k..2k+1] = absolute offset (y, x) of
 * candidate k. Returns the number of candidates 0..4. */
int kvFindShiftsEx(const struct MinutiaEx *other, int otherCount, const struct MinutiaEx *ref,
                   int refCount, const struct KvSingularSlots *slots, struct PairMatchEx *matches,
                   int matchCount, int32_t *cand, int rotation, int tolerance,
                   struct KvWorkArea *work);
int kvComp2(int32_t *hist, int32_t *peaks);
int kvWeightHistogram(int32_t *centre, int32_t *lowest, int32_t *highest, int threshold);
/* Adds dy to the y and dx to the x of n 16-byte records (MinutiaEx or SingularEx). */
void kvAlloc1(void *records, int n, int dx, int dy);
int kvTestMEx(const struct MinutiaEx *ref, const struct MinutiaEx *other,
              const struct PairEx *refPairs, const struct PairEx *otherPairs,
              struct PairMatchEx *matches, int start);
/* Resolves the verified correspondences into minutia pairs, written to
 * work->loop.paired; *pairCount their number, *partial the weight of the
 * pairs before the pair limit. Returns the total consistent weight. */
int kvNewPoints(int32_t *partial, int32_t *pairCount, struct KvWorkArea *work, int refCount,
                int otherCount, int pairLimit, const struct PairMatchEx *matches, int matchCount);

/* Alignment refinement */
/* Least-squares refinement; moves other and its singular points, writes the
 * map to work->loop.affine and returns the rotation correction. */
int kvCopyRS_New(struct MinutiaEx *other, int otherCount, const struct MinutiaEx *ref,
                 int refCount, struct SingularEx *otherSingular, int singularCount,
                 const struct KvPairedMinutia *paired, int pairCount, struct MatchingEx *state);

/* Verification and score */
/* The verified result of one candidate rotation (>= 0, 16.16). */
int kvFindNext4Ex_New(struct MinutiaEx *other, int otherCount, struct MinutiaEx *ref,
                      int refCount, struct SingularEx *otherSingular, int otherSingularCount,
                      struct MatchingEx *state, const struct PairEx *refPairs,
                      struct KvWorkArea *work, int u, int rotation, int correction, int unused,
                      int pass);
/* Compact lists (room for 112 entries each) and the overlap of the two sets'
 * boxes; returns the number of reference compact entries. */
int kvRM_New(struct MinutiaEx *otherCompact, int *otherCompactCount, struct MinutiaEx *refCompact,
             struct MinutiaEx *other, int otherCount, struct MinutiaEx *ref, int refCount,
             struct MatchingEx *state, struct KvRegion *overlap, int margin, int pass);
/* Pairs the inside other entries with reference compact entries within the
 * window by position and direction; partner weights and indexes go into the
 * entries' working marks. */
void kvMM(struct MinutiaEx *otherCompact, int otherCount, struct MinutiaEx *refCompact,
          int refCount, const uint8_t *distWeights, int distWeightsLength, int window);
/* (y, x) pairs of the records, then the 0x7FFF end (room for 2n + 2). */
void kvM2XY(int32_t *out, const struct MinutiaEx *first, const struct MinutiaEx *end);
/* 1 when (x, y) lies inside the convex hull of the (y, x) points listed
 * (y order, ended by y = 0x7FFF or at end); the boundary counts as inside. */
int kvT5(const int32_t *list, const int32_t *end, int x, int y);
/* Neighbour list of the records within 35 pixels of the box, then its end. */
void kvRangeM4(struct KvNear *out, const struct KvRegion *box, const struct MinutiaEx *first,
               const struct MinutiaEx *end);
/* Direction-disagreement penalty of the records whose weight mark is 0. */
int kvSearchNearsEx(const struct MinutiaEx *first, const struct MinutiaEx *end,
                    const struct KvNear *list);
/* Rotation penalty: scores up to 5760 fade out for rotations between about
 * 54 and 157 degrees (rotation in 1/256 turn, read as a signed byte). */
int kvGT(int score, int rotation);

/* Vote maps */
/* Vote maps of one verification: returns V0, the agreement weight of the
 * heaviest region; *v1 its area in cells; *v2 the cells where disagreement
 * dominates.  Paired reference entries move to the midpoint of their pair. */
int kvDeleteGTEx2(int32_t *v1, int32_t *v2, const struct MinutiaEx *otherCompact, int otherCount,
                  struct MinutiaEx *refCompact, int refCount,
                  const struct KvSingularVote *singular, int singularCount,
                  const struct KvRegion *overlap, struct KvVoteMaps *maps);
/* Kernels at the 8-pixel cell of (x, y), 0..511 each; origin is cell (0, 0)
 * of a map with the margins of KvVoteMaps.  kvSubTMap5H works on the
 * 16-pixel coarse map. */
void kvAddTMap6(int32_t *origin, int x, int y);
void kvAddTMap6S(int32_t *origin, int x, int y);
void kvSubTMap5H(int32_t *origin, int x, int y);
/* Narrows the window (in cells) to the box of the positive agreement cells,
 * marks their convex hull and returns the column, inside the box, of the
 * first positive cell of its top row; -1 when they lie in one row or there
 * are none. */
int kvRemoveGTEx(struct KvVoteMaps *maps, int *column, int *row, int *width, int *height);
/* One hull chain's column per row: the ceiling (left chain) or the floor
 * (right chain) for rows row0 .. row0 + rows - 1. */
void kvBoundEx(const int32_t *vy, const int32_t *vx, int vertices, int row0, int rows, int left,
               int32_t *out);
/* Scan-line flood fill inside the window: hull cells 4-connected to the
 * seed get `label`; returns the number relabelled. */
int kvFillMap(struct KvVoteMaps *maps, int seed_column, int seed_row, int column, int row,
              int width, int height, int label);
/* @@end KV_BACK */

/* ======================================================================
 * Verification and search entry points
 * ====================================================================== */
/* @@begin VERIFY */
/* 1:1 verification.  Both templates are brought to ISO 2005, then to the
 * ID-card form, and compared by the kv matcher; the score runs 0..40 and
 * 81..100.  A security level 1..5 accepts scores above 14, 23, 34, 48, 61
 * (any other level acts as 3).  Safe on several threads at once. */
int pvVerifyFingerPrint_ISO(const uint8_t *tz1, const uint8_t *tz2, int level);
int pvVerifyFingerPrintByScore_ISO(const uint8_t *tz1, const uint8_t *tz2, int level);
/* Judges tz1, then tz2, as `format`; mode 21 decides, any other mode scores. */
int pvVerifyFingerPrint_Type(int format, int mode, const uint8_t *tz1, const uint8_t *tz2,
                             int level);
int pvFingerprintFeatureMatchResult(int format, const uint8_t *tz1, const uint8_t *tz2, int level);
int pvFingerprintFeatureMatchScore(int format, const uint8_t *tz1, const uint8_t *tz2, int level);
int pvVerifyFingerPrint_ID(const uint8_t *tz1, const uint8_t *tz2, int level);
int pvVerifyFingerPrintByScore_ID(const uint8_t *tz1, const uint8_t *tz2, int level);
int pvVerifyFingerPrint_ANSI(const uint8_t *tz1, const uint8_t *tz2, int level);
int pvVerifyFingerPrintByScore_ANSI(const uint8_t *tz1, const uint8_t *tz2, int level);
int pvVerifyFingerPrint_ANSI_V2009(const uint8_t *tz1, const uint8_t *tz2, int level);
int pvVerifyFingerPrintByScore_ANSI_V2009(const uint8_t *tz1, const uint8_t *tz2, int level);
int pvVerifyFingerPrint_ISO_V2005(const uint8_t *tz1, const uint8_t *tz2, int level);
int pvVerifyFingerPrintByScore_ISO_V2005(const uint8_t *tz1, const uint8_t *tz2, int level);
int pvVerifyFingerPrint_ISO_V2011(const uint8_t *tz1, const uint8_t *tz2, int level);
int pvVerifyFingerPrintByScore_ISO_V2011(const uint8_t *tz1, const uint8_t *tz2, int level);
int pvVerifyFingerPrint_ISO_OnCard(const uint8_t *tz1, const uint8_t *tz2, int level);
int pvVerifyFingerPrintByScore_ISO_OnCard(const uint8_t *tz1, const uint8_t *tz2, int level);
/* With a caller's 102400-byte scratch: 1 accepted, 0 rejected, -1 not
 * comparable; the score form returns 0..100 or -11. */
int pvVerifyFingerPrint_ISO_Dev(const uint8_t *tz1, const uint8_t *tz2, void *scratch, int level);
int pvVerifyFingerPrintByScore_ISO_Dev(const uint8_t *tz1, const uint8_t *tz2, void *scratch,
                                       int ignored);
/* ISO 2005 records (a, b) or 512-byte ID-card templates: 1 with *score
 * 0..1, -1 not comparable (*score 0). */
int FP_FeatureMatch_ISO(const uint8_t *a, const uint8_t *b, float *score, void *ignored);
int FP_FeatureMatch(const uint8_t *a, const uint8_t *b, float *score);

/* 1:N search over count slots of 1024 bytes: 1-based index of the hit, 0
 * for none; -100015 for a format outside 1..6, -100021 for a slot or probe
 * of another form (slots are judged first), -100009. */
int pvFingerprintFeatureSearch(int format, const uint8_t *gallery, int count, const uint8_t *probe);
int pvKVSearch_ID(const uint8_t *gallery, int count, const uint8_t *probe);
int pvKVSearch_ANSI(const uint8_t *gallery, int count, const uint8_t *probe);
int pvKVSearch_ANSI_V2009(const uint8_t *gallery, int count, const uint8_t *probe);
int pvKVSearch_ISO_V2005(const uint8_t *gallery, int count, const uint8_t *probe);
int pvKVSearch_ISO_V2011(const uint8_t *gallery, int count, const uint8_t *probe);
int pvKVSearch_ISO_OnCard(const uint8_t *gallery, int count, const uint8_t *probe);
/* Quick matcher on native templates: preload a probe into the scratch, then
 * score candidates against it. */
int pvKVLoadFeature_ISO(const uint8_t *probe, void *scratch);
int pvKVQuickMatch_ISO(const uint8_t *candidate, void *scratch);
/* @@end VERIFY */

/* ======================================================================
 * Compression services and finger image records
 * ====================================================================== */
/* @@begin IMAGES */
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
 * *height, when both positive, state that image size and a larger decoded
 * image fails.  1; -100 not a WSQ stream (nothing written); -9 decoder
 * failure. */
FP_EXPORT int KV_FP_Decompress(const uint8_t *data, int len, uint8_t *image, char *msg,
                               int *resolution, int *width, int *height);
/* rec: a 16-bit little-endian stream length n, then n bytes of WSQ stream.
 * Decodes into image (width*height bytes) and succeeds only when the decoded
 * width, height and resolution equal the expected ones.  1; -9 (also for an
 * empty stream or one longer than width*height bytes); -2 no memory. */
FP_EXPORT int KV_FP_Decompress_old(int width, int height, int resolution, const uint8_t *rec,
                                   uint8_t *image, char *msg);

/* Application layer.  out holds width*height bytes; msg is 256 bytes.
 * pvCompressWSQ: index is the bit-rate index 1..15.  FP_OK;
 * ALGO_ERR_COMPRESS; ALGO_ERR_IMAGE_SIZE for a ratio above 1000:1 (the
 * stream is still delivered in out and *outLen). */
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
 * positive for JPEG 2000).  pvDecompressWSQ: FP_OK; ALGO_ERR_IMAGE_FORMAT
 * (no WSQ markers); ALGO_ERR_DECOMPRESS.  pvDecompressJ2k: FP_OK;
 * ALGO_ERR_DECOMPRESS (msg and resolution are not used). */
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
/* @@end IMAGES */

#ifdef __cplusplus
}
#endif

#endif /* FPKIT_FPALGO_H */
