// Bridge for callers that hold plain-packed native templates (the ID-card
// and plain ISO converters): the detailed ID match reads the 9-bit packing
// and the frame of bytes 52..55, so such templates are re-packed first.
#ifndef FPKIT_ALGO_MATCH_ID_REPACK_H
#define FPKIT_ALGO_MATCH_ID_REPACK_H

#include <cstdint>

namespace idm {

// Frame of the plain converters' output, in half pixels (they re-centre
// every minutia into it).
constexpr int kPlainFrameWidth = 256;
constexpr int kPlainFrameHeight = 360;

// Re-packs a plain-packed Template04 (1024 bytes) into the 9-bit packing
// with the given frame in bytes 52..55, keeping every other byte, and
// re-seals its byte-sum.  False (out cleared) when the input does not decode.
bool plain_to_adjust(const uint8_t* plain, uint8_t* out, int frameWidth = kPlainFrameWidth,
                     int frameHeight = kPlainFrameHeight);

}  // namespace idm

#endif  // FPKIT_ALGO_MATCH_ID_REPACK_H
