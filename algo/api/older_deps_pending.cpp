// Placeholders for the functions of older_deps.h whose implementations live
// in the ID matcher and have not landed yet.  They are weak, so the real
// definitions replace them at link time; until then every match scores 0
// and no frame is adjusted.  Delete each entry when its real one lands.
#include <cstring>

#include "older_deps.h"

#define FP_PENDING __attribute__((weak))

extern "C" {

FP_PENDING int KVMatchScore_ID(const uint8_t*, const uint8_t*, void*, int) { return 0; }

FP_PENDING int AdjustImageSize(uint8_t*, uint8_t*, FrameOffsets* out) {
    if (out) std::memset(out, 0, sizeof *out);
    return 0;
}

}  // extern "C"
