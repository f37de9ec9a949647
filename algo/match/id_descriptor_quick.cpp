// Spectrum quick matcher: the minutiae of two ISO 2005 records carrying a
// SpectrumArea are paired by the similarity of their 19-byte descriptors,
// and the pairs vote for one rigid transform whose agreement is the score.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define FP_SPECTRUM_AVX2 1
#define FP_AVX2 __attribute__((target("avx2")))
#endif

#include "kit/bytes.h"
#include "match/id_internal.h"
#include "match/id_descriptor_probe.h"

namespace {

using idm::SpectrumDescriptors;
using idm::spectrum_detail::CandidateDescriptors;
using idm::spectrum_detail::Kernel;
using idm::spectrum_detail::kNoCandidate;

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
// similarity being 100 - bucket; the vector forms divide by multiplying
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
constexpr int kKeyIndex = (1 << kKeyShift) - 1;
static_assert(idm::kMaxMinutiae <= kKeyIndex + 1, "a list position fits below the bucket");

// The three rows of descriptor v, 8 bytes each, at dst, dst + 16 and
// dst + 32: bytes 0..7, bytes 8..15, bytes 16..18 then zeros.
inline void put_rows(uint8_t* dst, const uint8_t* v) {
#if defined(__SSE2__)
    // The last row is shifted down from a load that ends at the
    // descriptor's last byte, so nothing past the record is read.
    const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
    const __m128i tail = _mm_srli_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 3)), 13);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), h);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16), _mm_unpackhi_epi64(h, h));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 32), tail);
#else
    std::memcpy(dst, v, 8);
    std::memcpy(dst + 16, v + 8, 8);
    std::memset(dst + 32, 0, 8);
    std::memcpy(dst + 32, v + 16, 3);
#endif
}

// The same rows in both halves of dst, dst + 16 and dst + 32.
inline void put_rows_twice(uint8_t* dst, const uint8_t* v) {
#if defined(__SSE2__)
    const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
    const __m128i tail = _mm_srli_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 3)), 13);
    __m128i* rows = reinterpret_cast<__m128i*>(dst);
    _mm_store_si128(rows, _mm_unpacklo_epi64(h, h));
    _mm_store_si128(rows + 1, _mm_unpackhi_epi64(h, h));
    _mm_store_si128(rows + 2, _mm_unpacklo_epi64(tail, tail));
#else
    put_rows(dst, v);
    put_rows(dst + 8, v);
#endif
}

// Present descriptors of each type among minutiae 0..n-1.
void count_types(const uint8_t* iso, unsigned n, unsigned count[idm::kSpectrumTypes]) {
    for (unsigned k = 0; k < n; ++k) count[iso_type(iso, static_cast<int>(k))] += present(iso, static_cast<int>(k));
}

// ---------------------------------------------------------------- kernels
//
// A kernel gives the smallest keys of nb consecutive probe blocks (at most
// its width) over the n candidate entries of their type: key[j] for slot j
// of the blocks, 2 * nb of them.
using Block = uint8_t[3][16];
using BlockKeys = void (*)(const Block* blk, int nb, const Block* entry, int n, uint16_t* key);

void block_keys_plain(const Block* blk, int nb, const Block* entry, int n, uint16_t* key) {
    for (int j = 0; j < 2 * nb; ++j) {
        const Block& rows = blk[j / 2];
        const int half = 8 * (j % 2);
        uint16_t best = kNoCandidate;
        for (int e = 0; e < n; ++e) {
            int s = 0;
            for (int r = 0; r < 3; ++r)
                for (int i = 0; i < 8; ++i) {
                    const int d = rows[r][half + i] - entry[e][r][i];
                    s += d < 0 ? -d : d;
                }
            const int k = ((s < kBucketCap ? s : kBucketCap) / 19) << kKeyShift | e;
            if (k < best) best = static_cast<uint16_t>(k);
        }
        key[j] = best;
    }
}

#if defined(__SSE2__)
// Sums of a probe block (rows p) with a candidate entry: one 64-bit lane
// per slot.
inline __m128i block_sad(const __m128i p[3], const Block& e) {
    const __m128i* r = reinterpret_cast<const __m128i*>(e);
    return _mm_add_epi32(
        _mm_add_epi32(_mm_sad_epu8(p[0], _mm_load_si128(r)), _mm_sad_epu8(p[1], _mm_load_si128(r + 1))),
        _mm_sad_epu8(p[2], _mm_load_si128(r + 2)));
}

// Keys of sums held in the even 16-bit lanes (the odd lanes are zero and
// give keys that are never read).
inline __m128i keys_of(__m128i sums, __m128i pos) {
    const __m128i b = _mm_mulhi_epu16(_mm_min_epi16(sums, _mm_set1_epi16(kBucketCap)), _mm_set1_epi16(kBucketMul));
    return _mm_or_si128(_mm_slli_epi16(b, kKeyShift), pos);
}

// Width 2: both blocks against one entry per step, their four sums packed
// into one register of keys.
void block_keys_sse2(const Block* blk, int nb, const Block* entry, int n, uint16_t* key) {
    __m128i p0[3], p1[3];
    for (int r = 0; r < 3; ++r) {
        p0[r] = _mm_load_si128(reinterpret_cast<const __m128i*>(blk[0][r]));
        p1[r] = nb > 1 ? _mm_load_si128(reinterpret_cast<const __m128i*>(blk[1][r])) : _mm_setzero_si128();
    }
    __m128i acc = _mm_set1_epi16(kNoCandidate), pos = _mm_setzero_si128();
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
    alignas(16) uint16_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
    for (int j = 0; j < 2 * nb; ++j) key[j] = lanes[2 * j];
}
#endif

#if defined(FP_SPECTRUM_AVX2)
bool cpu_has_avx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

FP_AVX2 inline __m256i block_sad_avx2(const __m256i p[3], const Block& e) {
    const __m128i* r = reinterpret_cast<const __m128i*>(e);
    const __m256i c0 = _mm256_broadcastsi128_si256(_mm_load_si128(r));
    const __m256i c1 = _mm256_broadcastsi128_si256(_mm_load_si128(r + 1));
    const __m256i c2 = _mm256_broadcastsi128_si256(_mm_load_si128(r + 2));
    return _mm256_add_epi32(_mm256_add_epi32(_mm256_sad_epu8(p[0], c0), _mm256_sad_epu8(p[1], c1)),
                            _mm256_sad_epu8(p[2], c2));
}

FP_AVX2 inline __m256i keys_of_avx2(__m256i sums, __m256i pos) {
    const __m256i b =
        _mm256_mulhi_epu16(_mm256_min_epi16(sums, _mm256_set1_epi16(kBucketCap)), _mm256_set1_epi16(kBucketMul));
    return _mm256_or_si256(_mm256_slli_epi16(b, kKeyShift), pos);
}

// Rows r of blocks lo and hi (zeros past nb) in the two halves of a register.
FP_AVX2 inline __m256i two_rows(const Block* blk, int nb, int lo, int hi, int r) {
    const __m128i a = lo < nb ? _mm_load_si128(reinterpret_cast<const __m128i*>(blk[lo][r])) : _mm_setzero_si128();
    const __m128i b = hi < nb ? _mm_load_si128(reinterpret_cast<const __m128i*>(blk[hi][r])) : _mm_setzero_si128();
    return _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1);
}

// Width 4: blocks 0 and 1 in the halves of one set of rows, 2 and 3 in the
// other; the packed keys hold, per half, a block of the first set then one
// of the second.
FP_AVX2 void block_keys_avx2(const Block* blk, int nb, const Block* entry, int n, uint16_t* key) {
    __m256i a[3], b[3];
    for (int r = 0; r < 3; ++r) {
        a[r] = two_rows(blk, nb, 0, 1, r);
        b[r] = two_rows(blk, nb, 2, 3, r);
    }
    __m256i acc = _mm256_set1_epi16(kNoCandidate), pos = _mm256_setzero_si256();
    const __m256i one = _mm256_set1_epi16(1);
    if (nb > 2) {
        for (int e = 0; e < n; ++e) {
            const __m256i s = _mm256_packs_epi32(block_sad_avx2(a, entry[e]), block_sad_avx2(b, entry[e]));
            acc = _mm256_min_epi16(acc, keys_of_avx2(s, pos));
            pos = _mm256_add_epi16(pos, one);
        }
    } else {
        for (int e = 0; e < n; ++e) {
            const __m256i s = block_sad_avx2(a, entry[e]);
            acc = _mm256_min_epi16(acc, keys_of_avx2(_mm256_packs_epi32(s, s), pos));
            pos = _mm256_add_epi16(pos, one);
        }
    }
    alignas(32) uint16_t lanes[16];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), acc);
    // Word of slot j: 8 for the upper half ((j / 2) % 2), 4 for the second
    // set of rows (j / 4), 2 for the second slot of a block (j % 2).
    static const uint8_t kLane[8] = {0, 2, 8, 10, 4, 6, 12, 14};
    for (int j = 0; j < 2 * nb; ++j) key[j] = lanes[kLane[j]];
}
#endif

struct KernelChoice {
    BlockKeys keys;
    int width;  // blocks per call
};

KernelChoice kernel(Kernel k) {
    switch (k) {
#if defined(FP_SPECTRUM_AVX2)
        case Kernel::Avx2: return {block_keys_avx2, 4};
#endif
#if defined(__SSE2__)
        case Kernel::Sse2: return {block_keys_sse2, 2};
#endif
        default: return {block_keys_plain, 2};
    }
}

// Runs the kernel over every type and turns each slot's key into
// bucket * 64 + candidate minutia index.
void best_by_type(const SpectrumDescriptors& p, const CandidateDescriptors& c, uint16_t best[], KernelChoice k) {
    for (int i = 0; i < idm::kMaxMinutiae; ++i) best[i] = kNoCandidate;
    for (int t = 0; t < idm::kSpectrumTypes; ++t) {
        const int slots = p.slots[t], n = c.count[t];
        if (slots == 0 || n == 0) continue;
        const Block* entry = c.entry + c.first[t];
        const uint8_t* minutia = c.minutia + c.first[t];
        const int blocks = (slots + 1) / 2;
        for (int b = 0; b < blocks; b += k.width) {
            const int nb = blocks - b < k.width ? blocks - b : k.width;
            uint16_t key[8];
            k.keys(p.block + p.first[t] + b, nb, entry, n, key);
            const int first = 2 * (p.first[t] + b);
            for (int j = 0; j < 2 * nb && 2 * b + j < slots; ++j)
                best[p.minutia[first + j]] = static_cast<uint16_t>((key[j] & ~kKeyIndex) | minutia[key[j] & kKeyIndex]);
        }
    }
}

// ---------------------------------------------------------------- scoring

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
        if (best[k] == kNoCandidate) continue;
        const int s = 100 - (best[k] >> kKeyShift);
        if (s < threshold) continue;
        out[n++] =
            BasePair{static_cast<uint8_t>(k), static_cast<uint8_t>(best[k] & kKeyIndex), static_cast<int16_t>(s), 0};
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

// The quick score of a candidate against packed probe descriptors; the
// records are decoded (decodeProbe() gives the probe's decoded form) only
// when the pairs are enough for a vote.
template <class DecodeProbe>
int score_candidate(const SpectrumDescriptors& probe, const uint8_t* cand, const FrameOffsets& offsets,
                    DecodeProbe&& decodeProbe) {
    BasePair pairs[idm::kMaxMinutiae];
    const int n = pair_up(probe, cand, pairs, kPairThreshold);
    const int count = probe.count < idm::kMaxMinutiae ? probe.count : idm::kMaxMinutiae;
    if (n < (count < 3 ? count : 3)) return 0;
    TzdStruct_ID c;
    DecodeISO_T_PV_AdjustSize(cand, &c, offsets.candidateX, offsets.candidateY);
    return score_pairs(decodeProbe(), c, pairs, n);
}

}  // namespace

namespace idm {
namespace spectrum_detail {

bool pack_probe(SpectrumDescriptors& out, const uint8_t* iso) {
    std::memset(out.first, 0, sizeof out.first);
    std::memset(out.slots, 0, sizeof out.slots);
    const unsigned n = iso[27];
    out.count = static_cast<int>(n);
    if (n > kMaxMinutiae) return false;
    unsigned count[kSpectrumTypes] = {}, fill[kSpectrumTypes], blocks = 0;
    count_types(iso, n, count);
    for (int t = 0; t < kSpectrumTypes; ++t) {
        out.first[t] = static_cast<uint8_t>(blocks);
        out.slots[t] = static_cast<uint8_t>(count[t]);
        fill[t] = 2 * blocks;
        blocks += (count[t] + 1) / 2;
        // The empty slot of a type with an odd count compares as zeros.
        if (count[t] % 2 != 0)
            for (int r = 0; r < 3; ++r) std::memset(out.block[blocks - 1][r] + 8, 0, 8);
    }
    for (unsigned k = 0; k < n; ++k) {
        if (!present(iso, static_cast<int>(k))) continue;
        const unsigned s = fill[iso_type(iso, static_cast<int>(k))]++;
        out.minutia[s] = static_cast<uint8_t>(k);
        put_rows(out.block[s / 2][0] + 8 * (s % 2), vector_of(iso, static_cast<int>(k)));
    }
    return true;
}

bool pack_candidate(CandidateDescriptors& out, const uint8_t* iso) {
    std::memset(out.first, 0, sizeof out.first);
    std::memset(out.count, 0, sizeof out.count);
    const unsigned n = iso[27];
    if (n > kMaxMinutiae) return false;
    unsigned count[kSpectrumTypes] = {}, fill[kSpectrumTypes], entries = 0;
    count_types(iso, n, count);
    for (int t = 0; t < kSpectrumTypes; ++t) {
        out.first[t] = static_cast<uint8_t>(entries);
        out.count[t] = static_cast<uint8_t>(count[t]);
        fill[t] = entries;
        entries += count[t];
    }
    for (unsigned k = 0; k < n; ++k) {
        if (!present(iso, static_cast<int>(k))) continue;
        const unsigned e = fill[iso_type(iso, static_cast<int>(k))]++;
        out.minutia[e] = static_cast<uint8_t>(k);
        put_rows_twice(out.entry[e][0], vector_of(iso, static_cast<int>(k)));
    }
    return true;
}

bool kernel_available(Kernel k) {
    switch (k) {
        case Kernel::Plain: return true;
#if defined(__SSE2__)
        case Kernel::Sse2: return true;
#endif
#if defined(FP_SPECTRUM_AVX2)
        case Kernel::Avx2: return cpu_has_avx2();
#endif
        default: return false;
    }
}

void best_candidates(const SpectrumDescriptors& probe, const CandidateDescriptors& cand, uint16_t best[kMaxMinutiae],
                     Kernel k) {
    best_by_type(probe, cand, best, kernel(kernel_available(k) ? k : Kernel::Plain));
}

void best_candidates(const SpectrumDescriptors& probe, const CandidateDescriptors& cand, uint16_t best[kMaxMinutiae]) {
#if defined(FP_SPECTRUM_AVX2)
    static const KernelChoice fastest = kernel(cpu_has_avx2() ? Kernel::Avx2 : Kernel::Sse2);
#elif defined(__SSE2__)
    static const KernelChoice fastest = kernel(Kernel::Sse2);
#else
    static const KernelChoice fastest = kernel(Kernel::Plain);
#endif
    best_by_type(probe, cand, best, fastest);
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
    TzdStruct_ID moved;
    return score_candidate(probe.descriptors, candIso, offsets, [&]() -> const TzdStruct_ID& {
        if (offsets.probeX == 0 && offsets.probeY == 0) return probe.decoded;
        decoded_probe(probe, offsets.probeX, offsets.probeY, &moved);
        return moved;
    });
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
    SpectrumDescriptors d;
    idm::spectrum_detail::pack_probe(d, probe);
    TzdStruct_ID p;
    return score_candidate(d, cand, *offsets, [&]() -> const TzdStruct_ID& {
        DecodeISO_T_PV_AdjustSize(probe, &p, offsets->probeX, offsets->probeY);
        return p;
    });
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
