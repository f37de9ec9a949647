// Verification and search entry points: every typed verification converts
// both templates to ISO 2005, then to the ID-card form, and scores them with
// the kv matcher; the raw score is reshaped and reported as 0..100 or
// compared with the threshold of a security level.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "api/verify_score.h"
#include "formats/idcard.h"
#include "match/search_engine.h"
#include "fpalgo_engine.h"

namespace {

constexpr int kModeDecision = 21;
constexpr int kModeScore = 22;

// Bytes 1..3 of the ID-card templates this library writes.
bool own_template(const uint8_t* t) { return t[1] == 1 && t[2] == 18 && t[3] == 14; }

// The matcher compares cards in the ISO-based dialect, whose angles turn the
// other way from those of the older extraction's cards and their re-fits.  A
// card of the kit's other dialects (one that passes the readers' checks) is
// brought to the ISO-based dialect through its ISO record, as the format-1
// verification does; its singular points do not come along, as on that road.
void to_iso_based(uint8_t* t) {
    // Every verification passes here with ISO-based cards: the dialect is
    // told before the CRC is computed.
    if (t[19] == 0 || t[19] > idcard::kMaxItems || idcard::dialect_of(t) == idcard::CardDialect::IsoBased ||
        !idcard::valid(t, false))
        return;
    uint8_t iso[FP_TEMPLATE_SIZE];
    if (TransTzIDtoISO(t, iso, 256, 360) == 0) return;
    uint8_t card[FP_IDCARD_SIZE] = {0};
    if (TransTzISOtoID(iso, card) == FP_IDCARD_SIZE) std::memcpy(t, card, FP_IDCARD_SIZE);
}

// Brings one ID-card template to the form the matcher compares: own
// templates are re-fitted and their quality restored, foreign ones lose
// their singular points.  False when the re-fit refuses the template.
bool prepare(uint8_t* t) {
    to_iso_based(t);
    if (own_template(t)) {
        if (TransTempletStandard140511TStandard(t, 512, 512) != 0) return false;
        RecoverTzQuality(t);
        return true;
    }
    std::memset(t + 22, 0, 9);
    t[511] = CRC8_BlockChecksum(t, 511);
    return true;
}

std::unique_ptr<uint8_t[]> new_scratch() {
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[ID_SCRATCH_SIZE]);
}

// Converts a judged template of the given form into an ISO 2005 record.
void to_iso2005(int format, const uint8_t* in, uint8_t* out) {
    switch (format) {
        case FP_FORMAT_IDCARD: pvTransIDCard_ISO2005(in, out); break;
        case FP_FORMAT_ANSI2004: pvTransANSI2004_ISO2005(in, out); break;
        case FP_FORMAT_ANSI2009: pvTransANSI2009_ISO2005(in, out); break;
        case FP_FORMAT_ISO2005: std::memcpy(out, in, FP_TEMPLATE_SIZE); break;
        case FP_FORMAT_ISO2011: pvTransISO2011_ISO2005(in, out); break;
        case FP_FORMAT_ISOONCARD: pvTransISOonCard_ISO2005(in, out); break;
        default: break;
    }
}

}  // namespace

extern "C" {

int FP_FeatureMatch(const uint8_t* a, const uint8_t* b, float* score) {
    if (a == nullptr || b == nullptr || score == nullptr) return -1;
    *score = 0.0f;
    uint8_t A[FP_IDCARD_SIZE], B[FP_IDCARD_SIZE];
    std::memcpy(A, a, FP_IDCARD_SIZE);
    std::memcpy(B, b, FP_IDCARD_SIZE);
    if (A[0] != 'C' || B[0] != 'C') return -1;
    if (!prepare(A) || !prepare(B)) return -1;
    float raw = 0.0f;
    const int r = kvP_FeatureMatch(A, B, &raw);
    *score = r == 1 ? verify::reshape_score(raw) : 0.0f;
    return r;
}

int FP_FeatureMatch_ISO(const uint8_t* a, const uint8_t* b, float* score, void* ignored) {
    (void)ignored;
    if (a == nullptr || b == nullptr || score == nullptr) return -1;
    uint8_t A[FP_IDCARD_SIZE] = {0}, B[FP_IDCARD_SIZE] = {0};
    TransTzISOtoID(a, A);
    TransTzISOtoID(b, B);
    return FP_FeatureMatch(A, B, score);
}

int pvVerifyFingerPrint_ISO_Dev(const uint8_t* tz1, const uint8_t* tz2, void* scratch, int level) {
    float score = 0.0f;
    const int r = FP_FeatureMatch_ISO(tz1, tz2, &score, scratch);
    if (r != 1) return r;
    return verify::accepted(verify::score_percent(score), level) ? 1 : 0;
}

int pvVerifyFingerPrintByScore_ISO_Dev(const uint8_t* tz1, const uint8_t* tz2, void* scratch,
                                       int ignored) {
    (void)ignored;
    float score = 0.0f;
    if (FP_FeatureMatch_ISO(tz1, tz2, &score, scratch) != 1) return -11;
    return verify::score_percent(score);
}

int pvVerifyFingerPrint_ISO(const uint8_t* tz1, const uint8_t* tz2, int level) {
    if (!tz1 || !tz2) return ALGO_ERR_PARAM;
    auto scratch = new_scratch();
    if (!scratch) return ALGO_ERR_MEMORY;
    const int r = pvVerifyFingerPrint_ISO_Dev(tz1, tz2, scratch.get(), level);
    return r == 1 ? 0 : ALGO_ERR_MATCH;
}

int pvVerifyFingerPrintByScore_ISO(const uint8_t* tz1, const uint8_t* tz2, int level) {
    if (!tz1 || !tz2) return ALGO_ERR_PARAM;
    auto scratch = new_scratch();
    if (!scratch) return ALGO_ERR_MEMORY;
    const int r = pvVerifyFingerPrintByScore_ISO_Dev(tz1, tz2, scratch.get(), level);
    return r < 0 ? 0 : r;
}

int pvVerifyFingerPrint_Type(int format, int mode, const uint8_t* tz1, const uint8_t* tz2,
                             int level) {
    uint8_t A[FP_TEMPLATE_SIZE] = {0}, B[FP_TEMPLATE_SIZE] = {0};
    int r = pvFeatureFormatJudge(format, tz1);
    if (r != 0) return r;
    r = pvFeatureFormatJudge(format, tz2);
    if (r != 0) return r;
    // Whatever a converter leaves is matched; an unusable record is not comparable.
    to_iso2005(format, tz1, A);
    to_iso2005(format, tz2, B);
    return mode == kModeDecision ? pvVerifyFingerPrint_ISO(A, B, level)
                                 : pvVerifyFingerPrintByScore_ISO(A, B, level);
}

int pvFingerprintFeatureMatchResult(int format, const uint8_t* tz1, const uint8_t* tz2, int level) {
    return pvVerifyFingerPrint_Type(format, kModeDecision, tz1, tz2, level);
}

int pvFingerprintFeatureMatchScore(int format, const uint8_t* tz1, const uint8_t* tz2, int level) {
    return pvVerifyFingerPrint_Type(format, kModeScore, tz1, tz2, level);
}

#define FP_FIXED_FORMAT_VERIFY(suffix, format)                                                   \
    int pvVerifyFingerPrint_##suffix(const uint8_t* tz1, const uint8_t* tz2, int level) {        \
        return pvVerifyFingerPrint_Type(format, kModeDecision, tz1, tz2, level);                 \
    }                                                                                            \
    int pvVerifyFingerPrintByScore_##suffix(const uint8_t* tz1, const uint8_t* tz2, int level) { \
        return pvVerifyFingerPrint_Type(format, kModeScore, tz1, tz2, level);                    \
    }                                                                                            \
    int pvKVSearch_##suffix(const uint8_t* gallery, int count, const uint8_t* probe) {            \
        return pvFingerprintFeatureSearch(format, gallery, count, probe);                        \
    }

FP_FIXED_FORMAT_VERIFY(ID, FP_FORMAT_IDCARD)
FP_FIXED_FORMAT_VERIFY(ANSI, FP_FORMAT_ANSI2004)
FP_FIXED_FORMAT_VERIFY(ANSI_V2009, FP_FORMAT_ANSI2009)
FP_FIXED_FORMAT_VERIFY(ISO_V2005, FP_FORMAT_ISO2005)
FP_FIXED_FORMAT_VERIFY(ISO_V2011, FP_FORMAT_ISO2011)
FP_FIXED_FORMAT_VERIFY(ISO_OnCard, FP_FORMAT_ISOONCARD)
#undef FP_FIXED_FORMAT_VERIFY

int pvFingerprintFeatureSearch(int format, const uint8_t* gallery, int count, const uint8_t* probe) {
    if (format < FP_FORMAT_IDCARD || format > FP_FORMAT_ISOONCARD) return ALGO_ERR_PARAM;
    if (count <= 0) return 0;
    if (gallery == nullptr || probe == nullptr) return ALGO_ERR_PARAM;
    uint8_t slot[FP_TEMPLATE_SIZE];
    for (int i = 0; i < count; ++i) {
        std::memcpy(slot, gallery + FP_TEMPLATE_SIZE * static_cast<std::size_t>(i), FP_TEMPLATE_SIZE);
        const int r = pvFeatureFormatJudge(format, slot);
        if (r != 0) return r;
    }
    std::memset(slot, 0, sizeof slot);
    std::memcpy(slot, probe, static_cast<std::size_t>(search::probe_size(format)));
    const int r = pvFeatureFormatJudge(format, slot);
    if (r != 0) return r;
    auto scratch = new_scratch();
    if (!scratch) return ALGO_ERR_MEMORY;
    const int found = KVSearch_ALL(format, gallery, count, probe, scratch.get());
    return found < 0 ? 0 : found;
}

int pvKVLoadFeature_ISO(const uint8_t* probe, void* scratch) {
    return KVLoadFeature_ID(probe, scratch);
}

int pvKVQuickMatch_ISO(const uint8_t* candidate, void* scratch) {
    return KVQuickMatch_ID(candidate, scratch);
}

}  // extern "C"
