// Format identifiers, the format judge and the exported conversions between
// template forms.  Each conversion judges its input, then chains converters.
#include <cstring>

#include "fpalgo_engine.h"
#include "kit/bytes.h"

namespace {

// Header probes: fmr wants bytes 0-2 to read FMR. v20 wants byte 4 equal to 0x20 and bytes 5-6 to
// read 20, and v030 wants bytes 4-6 to read 030.
bool fmr(const uint8_t* t) { return std::memcmp(t, "FMR", 3) == 0; }
bool v20(const uint8_t* t) { return t[4] == 0x20 && t[5] == '2' && t[6] == '0'; }
bool v030(const uint8_t* t) { return std::memcmp(t + 4, "030", 3) == 0; }

// A two-step conversion: first into a zeroed 1024-byte ISO 2005 record, then
// from it to the ID card; the first step's failure is returned as it is.
int via_iso2005(int (*first)(const uint8_t*, uint8_t*), const uint8_t* in, uint8_t* out) {
    uint8_t iso[FP_TEMPLATE_SIZE] = {0};
    const int r = first(in, iso);
    // A zero or negative first result stops the chain, so the ID-card step sees only a record the
    // first converter reported as written.
    if (r <= 0) return r;
    return pvTransISO2005_IDCard(iso, out);
}

}  // namespace

extern "C" {

// Returns 0 when tz looks like format and ALGO_ERR_FEATURE_FORMAT when it does not. A null tz, or
// a format outside IDCARD..ISOONCARD in numeric order, gives ALGO_ERR_PARAM. Only a few header
// bytes are examined.
int pvFeatureFormatJudge(int format, const uint8_t* tz) {
    if (format < FP_FORMAT_IDCARD || format > FP_FORMAT_ISOONCARD) return ALGO_ERR_PARAM;
    if (tz == nullptr) return ALGO_ERR_PARAM;
    bool ok = false;
    switch (format) {
        case FP_FORMAT_IDCARD: ok = tz[0] == 'C'; break;
        // ANSI 2004 and ISO 2005 share both probes and differ only in bytes 8-9: either byte
        // nonzero means ANSI 2004, and both zero means ISO 2005.
        case FP_FORMAT_ANSI2004: ok = fmr(tz) && v20(tz) && (tz[8] != 0 || tz[9] != 0); break;
        case FP_FORMAT_ANSI2009: ok = fmr(tz) && v030(tz) && tz[19] == 1 && tz[20] == 0; break;
        case FP_FORMAT_ISO2005: ok = fmr(tz) && v20(tz) && tz[8] == 0 && tz[9] == 0; break;
        case FP_FORMAT_ISO2011: ok = fmr(tz) && v030(tz) && tz[12] == 0 && tz[13] == 1; break;
        // On-card is accepted unless the template starts with FMR followed by a zero byte.
        case FP_FORMAT_ISOONCARD: ok = !(fmr(tz) && tz[3] == 0); break;
    }
    return ok ? 0 : ALGO_ERR_FEATURE_FORMAT;
}

// Finds where width and height sit as big-endian 16-bit values. Offsets 16 and 18 give 0, offsets
// 14 and 16 give 1, and neither gives -1. The first layout is tried first, so a template matching
// both gives 0.
int pvJudgeISO(const uint8_t* tz, int width, int height) {
    if (tz == nullptr || !fmr(tz)) return -1;
    if (kit::get_be16(tz + 16) == width && kit::get_be16(tz + 18) == height) return 0;
    if (kit::get_be16(tz + 14) == width && kit::get_be16(tz + 16) == height) return 1;
    return -1;
}

// Returns the judge's nonzero code from the enclosing function, so every converter below refuses
// input of the wrong format before converting.
#define FP_JUDGE(form, in)                            \
    do {                                              \
        const int j = pvFeatureFormatJudge(form, in); \
        if (j != 0) return j;                         \
    } while (0)

int pvTransISO2005_ISO2011(const uint8_t* in, uint8_t* out) {
    if (!in || !out) return ALGO_ERR_PARAM;
    FP_JUDGE(FP_FORMAT_ISO2005, in);
    return TransISO_V2005TV2011(in, out, 1);
}

int pvTransISO2005_ISOonCard(const uint8_t* in, uint8_t* out) {
    if (!in || !out) return ALGO_ERR_PARAM;
    FP_JUDGE(FP_FORMAT_ISO2005, in);
    return pvTransTemplet_IsoToCard(in, out);
}

int pvTransISO2005_ANSI2004(const uint8_t* in, uint8_t* out) {
    if (!in || !out) return ALGO_ERR_PARAM;
    FP_JUDGE(FP_FORMAT_ISO2005, in);
    return pvTransTemplet_IsoToAnsi_fft(in, out, 1);
}

int pvTransISO2005_ANSI2009(const uint8_t* in, uint8_t* out) {
    if (!in || !out) return ALGO_ERR_PARAM;
    FP_JUDGE(FP_FORMAT_ISO2005, in);
    uint8_t ansi[FP_TEMPLATE_SIZE] = {0};
    // The first step's result is not consulted; only the ANSI2004ToANSI2009 result is returned.
    pvTransTemplet_IsoToAnsi_fft(in, ansi, 1);
    return ANSI2004ToANSI2009(ansi, out);
}

int pvTransISO2005_IDCard(const uint8_t* in, uint8_t* out) {
    if (!in || !out) return ALGO_ERR_PARAM;
    FP_JUDGE(FP_FORMAT_ISO2005, in);
    return TransTzISOtoID(in, out);
}

int pvTransISO2011_ISO2005(const uint8_t* in, uint8_t* out) {
    if (!in || !out) return ALGO_ERR_PARAM;
    FP_JUDGE(FP_FORMAT_ISO2011, in);
    return TransISO_V2011TV2005(in, out);
}

int pvTransISO2011_IDCard(const uint8_t* in, uint8_t* out) {
    if (!in || !out) return ALGO_ERR_PARAM;
    FP_JUDGE(FP_FORMAT_ISO2011, in);
    return via_iso2005(pvTransISO2011_ISO2005, in, out);
}

int pvTransISOonCard_ISO2005(const uint8_t* in, uint8_t* out) {
    if (!in || !out) return ALGO_ERR_PARAM;
    FP_JUDGE(FP_FORMAT_ISOONCARD, in);
    return pvTransTemplet_CardToIso(in, out);
}

int pvTransANSI2004_ISO2005(const uint8_t* in, uint8_t* out) {
    if (!in || !out) return ALGO_ERR_PARAM;
    FP_JUDGE(FP_FORMAT_ANSI2004, in);
    return pvTransTemplet_AnsiToIso_fft(in, out);
}

int pvTransANSI2004_IDCard(const uint8_t* in, uint8_t* out) {
    if (!in || !out) return ALGO_ERR_PARAM;
    FP_JUDGE(FP_FORMAT_ANSI2004, in);
    return via_iso2005(pvTransANSI2004_ISO2005, in, out);
}

int pvTransANSI2009_ISO2005(const uint8_t* in, uint8_t* out) {
    if (!in || !out) return ALGO_ERR_PARAM;
    FP_JUDGE(FP_FORMAT_ANSI2009, in);
    uint8_t ansi[FP_TEMPLATE_SIZE] = {0};
    // As with the reverse chain, only the second step's result is returned.
    ANSI2009ToANSI2004(in, ansi);
    return pvTransTemplet_AnsiToIso_fft(ansi, out);
}

int pvTransANSI2009_IDCard(const uint8_t* in, uint8_t* out) {
    if (!in || !out) return ALGO_ERR_PARAM;
    FP_JUDGE(FP_FORMAT_ANSI2009, in);
    return via_iso2005(pvTransANSI2009_ISO2005, in, out);
}

int pvTransIDCard_ISO2005(const uint8_t* in, uint8_t* out) {
    if (!in || !out) return ALGO_ERR_PARAM;
    FP_JUDGE(FP_FORMAT_IDCARD, in);
    return TransTzIDtoISO(in, out, 256, 360);
}

// The only converter here with no format judge. A zero from TransTempletISOT04 gives 0; any other
// value, or a null argument, gives -1.
int pvTransTempletXT04_ISO(const uint8_t* in, uint8_t* out) {
    if (!in || !out) return -1;
    return TransTempletISOT04(in, out) == 0 ? 0 : -1;
}

}  // extern "C"
