// Placeholders for the functions of search_deps.h whose implementations live
// in the ID matcher and the spectrum quick matcher and have not landed yet.
// They are weak, so the real definitions replace them at link time; until
// then no probe preloads, every quick score is 0 and the search finds
// nothing. Delete this file when the real definitions land.
#include <cstring>

#include "match/search_deps.h"

#define FP_PENDING __attribute__((weak))

extern "C" {

FP_PENDING int KVLoadFeature_ID(const uint8_t*, void*) { return 0; }

FP_PENDING int KVQuickMatch_ID(const uint8_t*, void*) { return 0; }

FP_PENDING int QuickMatch_Spectrum_New_AdjustSize(const uint8_t*, const uint8_t*,
                                                  const FrameOffsets*) {
    return 0;
}

FP_PENDING int KVGetNewDecodeTz(uint8_t*, uint8_t*, FrameOffsets* offsets, uint8_t*, void*, int) {
    std::memset(offsets, 0, sizeof *offsets);
    return 1;
}

FP_PENDING int KVMatch_ID(const uint8_t*, const uint8_t*, void*, int) { return 0; }

}  // extern "C"
