// Functions of the ID matcher and the spectrum quick matcher that the 1:N
// search calls, declared with the signatures their own units give them.
// Until those units are linked in, search_deps_pending.cpp supplies weak
// placeholders. Once the public engine header declares them, this header
// reduces to including it.
#ifndef FPALGO_MATCH_SEARCH_DEPS_H
#define FPALGO_MATCH_SEARCH_DEPS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The common frame of a probe and a candidate record: half of the amount by
 * which each record's width and height grew (probe x, probe y, candidate x,
 * candidate y). */
typedef struct FrameOffsets {
    int32_t probeX, probeY, candidateX, candidateY;
} FrameOffsets;

/* Preloads a probe Template04 (1024 bytes) into the 102400-byte scratch:
 * 1 preloaded, 0 refused. */
int KVLoadFeature_ID(const uint8_t *probe, void *scratch);
/* Quick score 0..100 of a candidate Template04 against the preloaded probe. */
int KVQuickMatch_ID(const uint8_t *candidate, void *scratch);
/* Spectrum quick score 0..100 of two ISO 2005 records in their common frame. */
int QuickMatch_Spectrum_New_AdjustSize(const uint8_t *candidate, const uint8_t *probe,
                                       const FrameOffsets *offsets);
/* Rewrites both record headers to the common frame and, when the probe had
 * to move, re-encodes probe04 (and with reload 1 preloads it): 1 ready, -9
 * probe not re-encoded, 0 reload refused. */
int KVGetNewDecodeTz(uint8_t *probe, uint8_t *candidate, FrameOffsets *offsets, uint8_t *probe04,
                     void *scratch, int reload);
/* Detailed 1:1 match of two Template04 at a security level: 1 accepted, 0. */
int KVMatch_ID(const uint8_t *a, const uint8_t *b, void *scratch, int level);

#ifdef __cplusplus
}
#endif

#endif
