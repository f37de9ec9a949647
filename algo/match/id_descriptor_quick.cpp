// Spectrum quick matcher: the minutiae of two ISO 2005 records carrying a
// SpectrumArea are paired by the similarity of their 19-byte descriptors,
// and the pairs vote for one rigid transform whose agreement is the score.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kit/bytes.h"
#include "match/id_internal.h"
#include "match/spectrum_probe.h"

namespace {

using idm::spectrum_detail::CandidateDescriptors;
using idm::SpectrumDescriptors;

constexpr int kVectorSize = 19;
constexpr int kSpectrumStart = 302;
constexpr int kPresentByte = 12;  // a descriptor whose byte 12 is 0 is absent
constexpr int kPairThreshold = 35;
constexpr int kPairThresholdT04 = 70;

const uint8_t* vector_of(const uint8_t* rec, int k) { return rec + kSpectrumStart + kVectorSize * k; }
bool present(const uint8_t* rec, int k) { return vector_of(rec, k)[kPresentByte] != 0; }
int iso_type(const uint8_t* rec, int k) { return rec[28 + 6 * k] >> 6; }

// Similarity from the sum of absolute differences S of two descriptors:
// 100 - S / 19, 0 above 1918.
constexpr int similarity(int s) { return s > 1918 ? 0 : 100 - s / 19; }

// The comparisons rank a sum S by its bucket min(S, 1900) / 19, the
// similarity being 100 - bucket; the vector form divides by multiplying
// with 3450 / 65536, exact over 0..1900.
constexpr int kBucketCap = 1900;
constexpr int kBucketMul = 3450;
constexpr bool bucket_division_exact() {
    for (int s = 0; s <= kBucketCap; ++s)
        if ((s * kBucketMul) >> 16 != s / 19 || 100 - s / 19 != similarity(s)) return false;
    return similarity(kBucketCap + 1) == 0;
}
static_assert(bucket_division_exact(), "the bucket of every sum is its similarity");

// A key orders the candidates of one probe descriptor: bucket first, then
// the position in the candidate list, so the smallest key is the first of
// the most similar.
constexpr int kKeyShift = 6;
static_assert(idm::kMaxMinutiae <= (1 << kKeyShift), "a list position fits below the bucket");

// Row r of a descriptor into 8 bytes: bytes 8r..8r+7, the last row its 3
// bytes then zeros.
void put_row(uint8_t* dst, const uint8_t* v, int row) {
    if (row < 2) {
        std::memcpy(dst, v + 8 * row, 8);
    } else {
        std::memset(dst, 0, 8);
        std::memcpy(dst, v + 16, 3);
    }
}

// The present descriptors of a record by type: type of minutia k, or -1.
int present_types(const uint8_t* iso, int n, int8_t type[], int count[idm::kSpectrumTypes]) {
    int m = 0;
    for (int k = 0; k < n; ++k) {
        type[k] = present(iso, k) ? static_cast<int8_t>(iso_type(iso, k)) : int8_t{-1};
        if (type[k] >= 0) ++count[type[k]], ++m;
    }
    return m;
}

// Pairs every present probe descriptor with its most similar candidate
// descriptor of the same type when that similarity reaches threshold, in
// probe order, then filters the list. 0 when either record claims more
// than 38 minutiae.
int pair_up(const SpectrumDescriptors& probe, const uint8_t* cand, BasePair* out, int threshold) {
    CandidateDescriptors c;
    if (probe.count > idm::kMaxMinutiae || !idm::spectrum_detail::pack_candidate(c, cand)) return 0;
    uint16_t best[idm::kMaxMinutiae];
    idm::spectrum_detail::best_candidates(probe, c, best);
    int16_t n = 0;
    for (int k = 0; k < probe.count; ++k) {
        if (best[k] == idm::spectrum_detail::kNoCandidate) continue;
        const int s = 100 - (best[k] >> kKeyShift);
        if (s < threshold) continue;
        out[n++] = BasePair{static_cast<uint8_t>(k), static_cast<uint8_t>(best[k] & ((1 << kKeyShift) - 1)),
                            static_cast<int16_t>(s), 0};
    }
    return Q_FilterBasePair(out, &n);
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

#if defined(__SSE2__)
// Sums of absolute differences of a probe block (two descriptors) with a
// candidate entry: one 64-bit lane per probe slot.
inline __m128i block_sad(const __m128i p[3], const uint8_t (*e)[16]) {
    const __m128i* r = reinterpret_cast<const __m128i*>(e);
    return _mm_add_epi32(_mm_add_epi32(_mm_sad_epu8(p[0], _mm_load_si128(r)), _mm_sad_epu8(p[1], _mm_load_si128(r + 1))),
                         _mm_sad_epu8(p[2], _mm_load_si128(r + 2)));
}

// Keys of sums in the even 16-bit lanes (the odd ones are zero and give
// meaningless keys that are never read).
inline __m128i keys_of(__m128i sums, __m128i pos) {
    const __m128i b = _mm_mulhi_epu16(_mm_min_epi16(sums, _mm_set1_epi16(kBucketCap)), _mm_set1_epi16(kBucketMul));
    return _mm_or_si128(_mm_slli_epi16(b, kKeyShift), pos);
}

// Smallest keys of the probe blocks blk[0..nb) (nb 1 or 2) over n candidate
// entries; slot j of the blocks in key[j].
void block_keys(const uint8_t (*blk)[3][16], int nb, const uint8_t (*entry)[3][16], int n, uint16_t key[4]) {
    __m128i p0[3], p1[3];
    for (int r = 0; r < 3; ++r) {
        p0[r] = _mm_load_si128(reinterpret_cast<const __m128i*>(blk[0][r]));
        p1[r] = nb > 1 ? _mm_load_si128(reinterpret_cast<const __m128i*>(blk[1][r])) : _mm_setzero_si128();
    }
    __m128i acc = _mm_set1_epi16(idm::spectrum_detail::kNoCandidate), pos = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(1);
    if (nb > 1) {
        for (int e = 0; e < n; ++e) {
            const __m128i s = _mm_packs_epi32(block_sad(p0, entry[e]), block_sad(p1, entry[e]));
            acc = _mm_min_epi16(acc, keys_of(s, pos));
            pos = _mm_add_epi16(pos, one);
        }
    } else {
        for (int e = 0; e < n; ++e) {
            const __m128i s = block_sad(p0, entry[e]);
            acc = _mm_min_epi16(acc, keys_of(_mm_packs_epi32(s, s), pos));
            pos = _mm_add_epi16(pos, one);
        }
    }
    key[0] = static_cast<uint16_t>(_mm_extract_epi16(acc, 0));
    key[1] = static_cast<uint16_t>(_mm_extract_epi16(acc, 2));
    key[2] = static_cast<uint16_t>(_mm_extract_epi16(acc, 4));
    key[3] = static_cast<uint16_t>(_mm_extract_epi16(acc, 6));
}
#endif

// The same keys in plain C++.
void block_keys_plain(const uint8_t (*blk)[3][16], int nb, const uint8_t (*entry)[3][16], int n, uint16_t key[4]) {
    for (int j = 0; j < 2 * nb; ++j) {
        const uint8_t(*rows)[16] = blk[j / 2];
        const int half = 8 * (j % 2);
        uint16_t k = idm::spectrum_detail::kNoCandidate;
        for (int e = 0; e < n; ++e) {
            int s = 0;
            for (int r = 0; r < 3; ++r)
                for (int i = 0; i < 8; ++i) {
                    const int d = rows[r][half + i] - entry[e][r][i];
                    s += d < 0 ? -d : d;
                }
            const int kv = ((s < kBucketCap ? s : kBucketCap) / 19) << kKeyShift | e;
            if (kv < k) k = static_cast<uint16_t>(kv);
        }
        key[j] = k;
    }
}

using BlockKeys = void (*)(const uint8_t (*)[3][16], int, const uint8_t (*)[3][16], int, uint16_t*);

// Runs keys over every type, two probe blocks at a time, and turns each
// slot's key into bucket * 64 + candidate minutia index.
void best_by_type(const SpectrumDescriptors& p, const CandidateDescriptors& c, uint16_t best[], BlockKeys keys) {
    for (int k = 0; k < idm::kMaxMinutiae; ++k) best[k] = idm::spectrum_detail::kNoCandidate;
    for (int t = 0; t < idm::kSpectrumTypes; ++t) {
        const int slots = p.slots[t], n = c.count[t];
        if (slots == 0 || n == 0) continue;
        const uint8_t(*entry)[3][16] = c.entry + c.first[t];
        const uint8_t* minutia = c.minutia + c.first[t];
        const int blocks = (slots + 1) / 2;
        for (int b = 0; b < blocks; b += 2) {
            const int nb = blocks - b < 2 ? blocks - b : 2;
            uint16_t key[4];
            keys(p.block + p.first[t] + b, nb, entry, n, key);
            for (int j = 0; j < 2 * nb && 2 * b + j < slots; ++j) {
                const int pos = key[j] & ((1 << kKeyShift) - 1);
                best[p.minutia[2 * (p.first[t] + b) + j]] =
                    static_cast<uint16_t>((key[j] >> kKeyShift) << kKeyShift | minutia[pos]);
            }
        }
    }
}

}  // namespace

namespace idm {
namespace spectrum_detail {

bool pack_probe(SpectrumDescriptors& out, const uint8_t* iso) {
    std::memset(out.first, 0, sizeof out.first);
    std::memset(out.slots, 0, sizeof out.slots);
    out.count = iso[27];
    if (out.count > kMaxMinutiae) return false;
    int8_t type[kMaxMinutiae];
    int count[kSpectrumTypes] = {};
    present_types(iso, out.count, type, count);
    int fill[kSpectrumTypes], blocks = 0;
    for (int t = 0; t < kSpectrumTypes; ++t) {
        out.first[t] = static_cast<uint8_t>(blocks);
        out.slots[t] = static_cast<uint8_t>(count[t]);
        fill[t] = 2 * blocks;
        blocks += (count[t] + 1) / 2;
    }
    // The empty slot a type with an odd count leaves compares as zeros.
    std::memset(out.block, 0, sizeof out.block[0] * static_cast<std::size_t>(blocks));
    for (int k = 0; k < out.count; ++k) {
        if (type[k] < 0) continue;
        const int s = fill[type[k]]++;
        out.minutia[s] = static_cast<uint8_t>(k);
        for (int r = 0; r < 3; ++r) put_row(out.block[s / 2][r] + 8 * (s % 2), vector_of(iso, k), r);
    }
    return true;
}

bool pack_candidate(CandidateDescriptors& out, const uint8_t* iso) {
    std::memset(out.first, 0, sizeof out.first);
    std::memset(out.count, 0, sizeof out.count);
    const int n = iso[27];
    if (n > kMaxMinutiae) return false;
    int8_t type[kMaxMinutiae];
    int count[kSpectrumTypes] = {};
    present_types(iso, n, type, count);
    int fill[kSpectrumTypes], entries = 0;
    for (int t = 0; t < kSpectrumTypes; ++t) {
        out.first[t] = static_cast<uint8_t>(entries);
        out.count[t] = static_cast<uint8_t>(count[t]);
        fill[t] = entries;
        entries += count[t];
    }
    for (int k = 0; k < n; ++k) {
        if (type[k] < 0) continue;
        const int e = fill[type[k]]++;
        out.minutia[e] = static_cast<uint8_t>(k);
        const uint8_t* v = vector_of(iso, k);
#if defined(__SSE2__)
        // Bytes 0..15, and bytes 16..18 shifted down from a load that ends
        // at the descriptor's last byte (never past the record).
        const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
        const __m128i tail = _mm_srli_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 3)), 13);
        __m128i* rows = reinterpret_cast<__m128i*>(out.entry[e]);
        _mm_store_si128(rows, _mm_unpacklo_epi64(h, h));
        _mm_store_si128(rows + 1, _mm_unpackhi_epi64(h, h));
        _mm_store_si128(rows + 2, _mm_unpacklo_epi64(tail, tail));
#else
        for (int r = 0; r < 3; ++r) {
            put_row(out.entry[e][r], v, r);
            std::memcpy(out.entry[e][r] + 8, out.entry[e][r], 8);
        }
#endif
    }
    return true;
}

void best_candidates(const SpectrumDescriptors& probe, const CandidateDescriptors& cand,
                     uint16_t best[kMaxMinutiae]) {
#if defined(__SSE2__)
    best_by_type(probe, cand, best, block_keys);
#else
    best_by_type(probe, cand, best, block_keys_plain);
#endif
}

void best_candidates_plain(const SpectrumDescriptors& probe, const CandidateDescriptors& cand,
                           uint16_t best[kMaxMinutiae]) {
    best_by_type(probe, cand, best, block_keys_plain);
}

}  // namespace spectrum_detail

bool prepare(SpectrumProbe& probe, const uint8_t* iso) {
    if (iso == nullptr) {
        std::memset(&probe, 0, sizeof probe);
        return false;
    }
    spectrum_detail::pack_probe(probe.descriptors, iso);
    DecodeISO_T_PV(iso, &probe.decoded);
    // The decoder's coordinates before its frame offset: 14 bits, scaled to
    // 500 dpi unless the resolution field is 197 or 500 (0 gives 0).
    const int rx = kit::get_be16(iso + 18), ry = kit::get_be16(iso + 20);
    auto scale = [](int v, int r) { return (r == 197 || r == 500) ? v : (r == 0 ? 0 : v * 500 / r); };
    for (int i = 0; i < probe.decoded.count; ++i) {
        const uint8_t* m = iso + 28 + 6 * i;
        probe.fullX[i] = scale(kit::get_be16(m) & 0x3FFF, rx);
        probe.fullY[i] = scale(kit::get_be16(m + 2) & 0x3FFF, ry);
    }
    return true;
}

void decoded_probe(const SpectrumProbe& probe, int dx, int dy, TzdStruct_ID* out) {
    *out = probe.decoded;
    for (int i = 0; i < out->count; ++i) {
        out->minutiae[i].x = static_cast<int16_t>(clamp16(probe.fullX[i] + dx) >> 1);
        out->minutiae[i].y = static_cast<int16_t>(clamp16(probe.fullY[i] + dy) >> 1);
    }
}

int quick_score(const SpectrumProbe& probe, const uint8_t* candIso, const FrameOffsets& offsets) {
    if (candIso == nullptr) return 0;
    BasePair pairs[kMaxMinutiae];
    const int n = pair_up(probe.descriptors, candIso, pairs, kPairThreshold);
    // Decoding waits until enough pairs are found.
    const int need = probe.decoded.count < 3 ? probe.decoded.count : 3;
    if (n < need) return 0;
    TzdStruct_ID c;
    DecodeISO_T_PV_AdjustSize(candIso, &c, offsets.candidateX, offsets.candidateY);
    if (offsets.probeX == 0 && offsets.probeY == 0) return score_pairs(probe.decoded, c, pairs, n);
    TzdStruct_ID p;
    decoded_probe(probe, offsets.probeX, offsets.probeY, &p);
    return score_pairs(p, c, pairs, n);
}

}  // namespace idm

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
    SpectrumDescriptors d;
    idm::spectrum_detail::pack_probe(d, probe);
    return pair_up(d, cand, out, threshold);
}

int QuickMatch_Spectrum_New_AdjustSize(const uint8_t* cand, const uint8_t* probe, const FrameOffsets* offsets) {
    if (cand == nullptr || probe == nullptr || offsets == nullptr) return 0;
    idm::SpectrumProbe p;
    idm::prepare(p, probe);
    return idm::quick_score(p, cand, *offsets);
}

// The decoder without offsets is the decoder with zero offsets.
int QuickMatch_Spectrum_New(const uint8_t* cand, const uint8_t* probe) {
    const FrameOffsets none{0, 0, 0, 0};
    return QuickMatch_Spectrum_New_AdjustSize(cand, probe, &none);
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
