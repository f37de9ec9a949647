// The WSQ encoder and decoder behind the library's two C entry points.
#ifndef FPKIT_WSQ_CODEC_H
#define FPKIT_WSQ_CODEC_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "wsq_internal.h"

namespace wsq {

struct ImageInfo {
    int width = 0;
    int height = 0;
    int ppi = -1;  // -1 when the stream records none
};

// Decodes len bytes of a WSQ stream into out, which has room for capacity
// pixels.  out may be the stream's own buffer: nothing is written before the
// stream has been read to its end of image.  False, with out untouched, for
// a stream that is corrupt, truncated or larger than capacity.
bool decode(const uint8_t* data, size_t len, uint64_t capacity, uint8_t* out, ImageInfo* info);

// Encodes width x height pixels at the given bits per pixel, recording ppi.
// False for sizes outside kMinSide..kMaxSide, a rate that is not a positive
// number, or bin widths the stream cannot carry.
bool encode(const uint8_t* pixels, int width, int height, int ppi, float bitrate,
            std::vector<uint8_t>* stream);

}  // namespace wsq

#endif  // FPKIT_WSQ_CODEC_H
