// The library's C entry points: argument checks and the in-place buffer
// conventions around the encoder and decoder.
#include "wsqcodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "wsq_codec.h"

extern "C" {

int wsq_encode_new(unsigned char* buf, int width, int height, int* outLen, int ppi, float bitrate) {
    if (outLen) *outLen = 0;
    if (!buf || !outLen || width <= 0 || height <= 0) return -1;
    std::vector<uint8_t> stream;
    if (!wsq::encode(buf, width, height, ppi, bitrate, &stream)) return -1;
    // The stream replaces the pixels and must fit where they were.
    if (stream.size() > static_cast<size_t>(width) * static_cast<size_t>(height)) return -1;
    std::memcpy(buf, stream.data(), stream.size());
    *outLen = static_cast<int>(stream.size());
    return 0;
}

int wsq_decode_new(unsigned char* buf, int len, int* width, int* height, int* resolution, int* aux) {
    if (!buf || len <= 0 || !width || !height || !resolution) return -1;
    uint64_t capacity = static_cast<uint64_t>(len);
    if (*width > 0 && *height > 0)
        capacity = std::max(capacity, static_cast<uint64_t>(*width) * static_cast<uint64_t>(*height));
    wsq::ImageInfo info;
    if (!wsq::decode(buf, static_cast<size_t>(len), capacity, buf, &info)) return -1;
    *width = info.width;
    *height = info.height;
    *resolution = info.ppi;
    if (aux) *aux = 0;
    return 0;
}

}  // extern "C"
