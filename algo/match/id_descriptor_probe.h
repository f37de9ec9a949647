// Spectrum quick matcher with a prepared probe: a search compares one probe
// with thousands of candidates, so the probe's descriptors are packed and its
// minutiae decoded once, and each candidate then costs its own packing, the
// descriptor comparisons and the transform vote.
#ifndef FPKIT_ALGO_MATCH_ID_DESCRIPTOR_PROBE_H
#define FPKIT_ALGO_MATCH_ID_DESCRIPTOR_PROBE_H

#include <cstdint>

#include "fpalgo_engine.h"

namespace idm {

constexpr int kSpectrumTypes = 4;  // the two type bits of an ISO minutia
// Probe descriptors are held two to a block; each type may leave one slot
// of its last block empty.
constexpr int kSpectrumBlocks = (ID_MAX_MINUTIAE + kSpectrumTypes) / 2;

// One record's present descriptors (byte 12 non-zero), grouped by minutia
// type in minutia order. Block b holds the descriptors of slots 2b and 2b+1
// as three 16-byte rows: bytes 0..7 of both, bytes 8..15 of both, bytes
// 16..18 of both, each half zero-padded to 8 bytes, so that one sum of
// absolute differences per row compares both with one candidate.
struct SpectrumDescriptors {
    alignas(16) uint8_t block[kSpectrumBlocks][3][16];
    uint8_t minutia[kSpectrumBlocks * 2];  // slot -> minutia index
    uint8_t first[kSpectrumTypes];         // first block of each type
    uint8_t slots[kSpectrumTypes];         // descriptors of each type
    int count;                             // minutiae claimed by the record (byte 27)
};

// A probe prepared for many quick scores.
struct SpectrumProbe {
    SpectrumDescriptors descriptors;
    TzdStruct_ID decoded;  // DecodeISO_T_PV of the record (no frame offsets)
    // Minutia coordinates at full resolution before the frame offset and
    // the halving of the decoder.
    int32_t fullX[ID_MAX_MINUTIAE], fullY[ID_MAX_MINUTIAE];
};

// Prepares probe from an ISO 2005 record with its SpectrumArea. False only
// for a null record; the probe then scores 0 against every candidate. A
// record claiming more than 38 minutiae is prepared and scores 0 as well.
bool prepare(SpectrumProbe& probe, const uint8_t* probeIso);

// QuickMatch_Spectrum_New_AdjustSize(candIso, the prepared record, &offsets).
// Only reads probe, so one prepared probe may serve several threads. Framing
// a pair (AdjustImageSize) rewrites only the frame fields of the records
// (bytes 14..17), which the matcher does not read: a probe prepared before
// framing serves every framed pair, given that pair's offsets.
int quick_score(const SpectrumProbe& probe, const uint8_t* candIso, const FrameOffsets& offsets);

// The probe's minutiae as DecodeISO_T_PV_AdjustSize(record, out, dx, dy) gives them.
void decoded_probe(const SpectrumProbe& probe, int dx, int dy, TzdStruct_ID* out);

namespace spectrum_detail {

// A candidate's present descriptors grouped by type in minutia order, one
// entry each: its three rows, each repeated in both halves.
struct CandidateDescriptors {
    alignas(16) uint8_t entry[ID_MAX_MINUTIAE][3][16];
    uint8_t minutia[ID_MAX_MINUTIAE];  // entry -> minutia index
    uint8_t first[kSpectrumTypes];     // first entry of each type
    uint8_t count[kSpectrumTypes];     // entries of each type
};

// Pack a record's descriptors; false when it claims more than 38 minutiae.
bool pack_probe(SpectrumDescriptors& out, const uint8_t* iso);
bool pack_candidate(CandidateDescriptors& out, const uint8_t* iso);

// The comparison of every probe descriptor with the candidate descriptors
// of its type. For each probe minutia k, best[k] is bucket * 64 + i: with S
// the smallest sum of absolute differences, the bucket min(S, 1900) / 19
// (the similarity is 100 - bucket), and i the first candidate minutia whose
// sum falls in that bucket; kNoCandidate when k has no descriptor or its
// type no candidate descriptor.
constexpr uint16_t kNoCandidate = 0x7FFF;

// Forms of the comparison, all with the same results: plain C++, SSE2, and
// AVX2 (chosen at run time where the processor has it).
enum class Kernel { Plain, Sse2, Avx2 };
bool kernel_available(Kernel k);
// The fastest available form.
void best_candidates(const SpectrumDescriptors& probe, const CandidateDescriptors& cand,
                     uint16_t best[ID_MAX_MINUTIAE]);
// The given form (plain when it is not available).
void best_candidates(const SpectrumDescriptors& probe, const CandidateDescriptors& cand, uint16_t best[ID_MAX_MINUTIAE],
                     Kernel k);

}  // namespace spectrum_detail

}  // namespace idm

#endif  // FPKIT_ALGO_MATCH_ID_DESCRIPTOR_PROBE_H
