// The application layer of the compression services: WSQ through the older
// layer, JPEG 2000 through its codec, the library's result codes, and the
// bit-rate walk that fits a WSQ stream into a length window.
#include <cstdint>
#include <cstring>
#include <vector>

#include "api/image_buffers.h"
#include "fpalgo.h"
#include "jp2kcodec.h"

namespace {

constexpr int kMsgSize = 256;
constexpr int kWsq = 2;
constexpr int kJpeg2000 = 4;

// Above 1000:1 the stream cannot carry a finger image.
bool ratio_too_high(int width, int height, int len) {
    return static_cast<int64_t>(width) * height > static_cast<int64_t>(len) * 1000;
}

}  // namespace

extern "C" {

int pvCompressWSQ(int width, int height, int ppi, const uint8_t* image, int index, uint8_t* out,
                  char* msg, int* outLen) {
    if (!image || !out || !msg || !outLen) return ALGO_ERR_PARAM;
    *outLen = 0;
    std::memset(msg, 0, kMsgSize);
    if (KV_FP_Compress(width, height, ppi, image, index, out, msg, outLen) != 1) return ALGO_ERR_COMPRESS;
    if (ratio_too_high(width, height, *outLen)) return ALGO_ERR_IMAGE_SIZE;
    return FP_OK;
}

int pvCompressJ2k(int width, int height, int /*ppi*/, const uint8_t* image, int rate, uint8_t* out,
                  char* msg, int* outLen) {
    if (!image || !out || !msg || !outLen) return ALGO_ERR_PARAM;
    std::memset(msg, 0, kMsgSize);
    std::size_t n = 0;
    if (!imgbuf::pixel_count(width, height, &n)) {
        *outLen = 0;
        return ALGO_ERR_IMAGE_SIZE;
    }
    std::vector<uint8_t> work;
    if (!imgbuf::allocate(work, n)) return ALGO_ERR_MEMORY;
    int len = 0;
    const int r = kvRawCompressJp2k(image, width, height, 1, rate, work.data(), &len);
    if (len < 0 || static_cast<std::size_t>(len) > n) len = 0;  // nothing usable came back
    *outLen = len;
    std::memcpy(out, work.data(), static_cast<std::size_t>(len));
    // The ratio is judged first: a failed encoding that left no stream reads
    // as a ratio beyond any limit.
    if (ratio_too_high(width, height, len)) return ALGO_ERR_IMAGE_SIZE;
    if (r != 0) return ALGO_ERR_COMPRESS;
    return FP_OK;
}

int pvCompress(int width, int height, int ppi, const uint8_t* image, int rate, int compression,
               uint8_t* out, char* msg, int* outLen) {
    if (!image || !out || !msg || !outLen) return ALGO_ERR_PARAM;
    if (compression == kWsq) return pvCompressWSQ(width, height, ppi, image, rate, out, msg, outLen);
    if (compression == kJpeg2000) return pvCompressJ2k(width, height, ppi, image, rate, out, msg, outLen);
    return ALGO_ERR_PARAM;
}

int pvDecompressWSQ(const uint8_t* data, int len, uint8_t* image, char* msg, int* resolution,
                    int* width, int* height) {
    if (!data || !image || !msg || !resolution || !width || !height) return ALGO_ERR_PARAM;
    const int r = KV_FP_Decompress(data, len, image, msg, resolution, width, height);
    if (r == 1) return FP_OK;
    if (r == -100) return ALGO_ERR_IMAGE_FORMAT;
    return ALGO_ERR_DECOMPRESS;
}

int pvDecompressJ2k(const uint8_t* data, int len, uint8_t* image, char* /*msg*/, int* /*resolution*/,
                    int* width, int* height) {
    if (!data || !image || !width || !height) return ALGO_ERR_PARAM;
    int aux = 0;
    return kvRawDecompressJp2k(data, len, image, width, height, &aux) == 0 ? FP_OK : ALGO_ERR_DECOMPRESS;
}

int pvDecompress(const uint8_t* data, int len, uint8_t* image, char* msg, int* resolution, int* width,
                 int* height, int compression) {
    if (!data || !image || !width || !height) return ALGO_ERR_PARAM;
    if (compression == kWsq) {
        if (!msg || !resolution) return ALGO_ERR_PARAM;
        return pvDecompressWSQ(data, len, image, msg, resolution, width, height);
    }
    if (compression == kJpeg2000) return pvDecompressJ2k(data, len, image, msg, resolution, width, height);
    return ALGO_ERR_PARAM;
}

int pvFP_CompressWSQ_Rize(int width, int height, int ppi, const uint8_t* image, int minLen, int maxLen,
                          uint8_t* out, char* msg, int* outLen) {
    if (!image || !out || !msg || !outLen) return ALGO_ERR_PARAM;
    std::size_t n = 0;
    if (!imgbuf::pixel_count(width, height, &n)) return ALGO_ERR_COMPRESS;
    std::vector<uint8_t> work;
    if (!imgbuf::allocate(work, n)) return ALGO_ERR_MEMORY;

    constexpr int kStart = 10, kShortest = 14, kLongest = 1;
    int len = 0;
    if (pvCompressWSQ(width, height, ppi, image, kStart, work.data(), msg, &len) != FP_OK)
        return ALGO_ERR_COMPRESS;
    // Both walks run over fixed index ranges, so they end whatever the
    // lengths; a failed encoding leaves the length at 0.
    if (len > maxLen) {
        for (int index = kStart; index <= kShortest && len > maxLen; ++index)
            pvCompressWSQ(width, height, ppi, image, index, work.data(), msg, &len);
        if (len > maxLen) return ALGO_ERR_COMPRESS;
    }
    if (len < minLen) {
        for (int index = kStart; index >= kLongest && len < minLen; --index)
            pvCompressWSQ(width, height, ppi, image, index, work.data(), msg, &len);
        if (len < minLen) return ALGO_ERR_COMPRESS;
    }
    if (len <= 0) return ALGO_ERR_COMPRESS;  // an empty stream is no result
    std::memcpy(out, work.data(), static_cast<std::size_t>(len));
    *outLen = len;
    return FP_OK;
}

}  // extern "C"
