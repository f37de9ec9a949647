// Spectrum quick matcher: the minutiae of two ISO 2005 records carrying a
// SpectrumArea are paired by the similarity of their 19-byte descriptors,
// and the pairs vote for one rigid transform whose agreement is the score.
#include <cstring>

#include "match/id_internal.h"

namespace {

constexpr int kVectorSize = 19;
constexpr int kSpectrumStart = 302;
constexpr int kPresentByte = 12;  // a descriptor whose byte 12 is 0 is absent
constexpr int kPairThreshold = 35;
constexpr int kPairThresholdT04 = 70;

const uint8_t* vector_of(const uint8_t* rec, int k) { return rec + kSpectrumStart + kVectorSize * k; }
bool present(const uint8_t* rec, int k) { return vector_of(rec, k)[kPresentByte] != 0; }
int iso_type(const uint8_t* rec, int k) { return rec[28 + 6 * k] >> 6; }

constexpr int kPadded = 32;

// Similarity from the sum of absolute differences S of two descriptors:
// 100 - S / 19, 0 above 1918.
int similarity(int s) { return s > 1918 ? 0 : 100 - s / 19; }

int sad(const uint8_t* a, const uint8_t* b) {
    int s = 0;
    for (int i = 0; i < kPadded; ++i) s += a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
    return s;
}

// Steps after the pairing, shared by the three quick scores.
int score_pairs(const TzdStruct_ID& probe, const TzdStruct_ID& cand, const BasePair* pairs, int n) {
    const int need = probe.count < 3 ? probe.count : 3;
    if (n < need) return 0;
    TrsPara para{};
    if (Q_CalRotatePara_ID(&probe, &cand, pairs, static_cast<int16_t>(n), &para) == 0) return 0;
    const int s = Q_CalTrsSimDegree_ID(&probe, &cand, pairs, static_cast<int16_t>(n), &para);
    return s > 100 ? 100 : s;
}

}  // namespace

extern "C" {

int matchSpectrumVector(const uint8_t* a, const uint8_t* b) {
    if (a == nullptr || b == nullptr) return 0;
    int s = 0;
    for (int i = 0; i < kVectorSize; ++i) s += a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
    return similarity(s);
}

int Q_FilterBasePair(BasePair* list, int16_t* count) {
    if (list == nullptr || count == nullptr) return 0;
    uint16_t n = static_cast<uint16_t>(*count < 0 ? 0 : *count);
    const int kept = Q_FilterBasePair_ID(list, &n);
    *count = static_cast<int16_t>(kept);
    return kept;
}

int FeatureMatchSpectrum(const uint8_t* probe, const uint8_t* cand, BasePair* out, int threshold) {
    if (probe == nullptr || cand == nullptr || out == nullptr) return 0;
    const int np = probe[27], nc = cand[27];
    if (np > idm::kMaxMinutiae || nc > idm::kMaxMinutiae) return 0;
    // The candidate's present descriptors, zero-padded to 32 bytes so that
    // the sum of absolute differences runs over whole vector registers.
    alignas(32) uint8_t padded[idm::kMaxMinutiae][kPadded];
    int index[idm::kMaxMinutiae], type[idm::kMaxMinutiae], m = 0;
    for (int i = 0; i < nc; ++i) {
        if (!present(cand, i)) continue;
        std::memset(padded[m], 0, kPadded);
        std::memcpy(padded[m], vector_of(cand, i), kVectorSize);
        index[m] = i;
        type[m++] = iso_type(cand, i);
    }
    int16_t n = 0;
    for (int k = 0; k < np; ++k) {
        if (!present(probe, k)) continue;
        alignas(32) uint8_t v[kPadded] = {};
        std::memcpy(v, vector_of(probe, k), kVectorSize);
        const int t = iso_type(probe, k);
        int best = -1, bestI = 0;
        for (int q = 0; q < m; ++q) {
            if (type[q] != t) continue;
            const int s = similarity(sad(padded[q], v));
            if (s > best) best = s, bestI = index[q];
        }
        if (best >= threshold && best >= 0)
            out[n++] = BasePair{static_cast<uint8_t>(k), static_cast<uint8_t>(bestI), static_cast<int16_t>(best), 0};
    }
    return Q_FilterBasePair(out, &n);
}

int QuickMatch_Spectrum_New_AdjustSize(const uint8_t* cand, const uint8_t* probe, const FrameOffsets* offsets) {
    if (cand == nullptr || probe == nullptr || offsets == nullptr) return 0;
    TzdStruct_ID c, p;
    DecodeISO_T_PV_AdjustSize(cand, &c, offsets->candidateX, offsets->candidateY);
    DecodeISO_T_PV_AdjustSize(probe, &p, offsets->probeX, offsets->probeY);
    BasePair pairs[idm::kMaxMinutiae];
    const int n = FeatureMatchSpectrum(probe, cand, pairs, kPairThreshold);
    return score_pairs(p, c, pairs, n);
}

int QuickMatch_Spectrum_New(const uint8_t* cand, const uint8_t* probe) {
    if (cand == nullptr || probe == nullptr) return 0;
    TzdStruct_ID c, p;
    DecodeISO_T_PV(cand, &c);
    DecodeISO_T_PV(probe, &p);
    BasePair pairs[idm::kMaxMinutiae];
    const int n = FeatureMatchSpectrum(probe, cand, pairs, kPairThreshold);
    return score_pairs(p, c, pairs, n);
}

int QuickMatch_Spectrum(const uint8_t* cand, const uint8_t* probe) {
    if (cand == nullptr || probe == nullptr) return 0;
    uint8_t c04[idm::kTemplateSize] = {}, p04[idm::kTemplateSize] = {};
    if (TransTempletISOT04(cand, c04) != 0 || TransTempletISOT04(probe, p04) != 0) return -9;
    TzdStruct_ID c, p;
    std::memset(&c, 0, sizeof c);
    std::memset(&p, 0, sizeof p);
    const BufferRef rc{c04, idm::kTemplateSize}, rp{p04, idm::kTemplateSize};
    if (!DecodeTemp_ID(&rc, &c) || !DecodeTemp_ID(&rp, &p)) return 0;
    BasePair pairs[idm::kMaxMinutiae];
    const int n = FeatureMatchSpectrum(probe, cand, pairs, kPairThresholdT04);
    return score_pairs(p, c, pairs, n);
}

int pv_sum(const uint8_t* buf, int length) {
    if (buf == nullptr || length <= 0) return 0;
    for (int i = 0; i < length; ++i)
        if (buf[i] != 0) return 1;
    return 0;
}

}  // extern "C"
