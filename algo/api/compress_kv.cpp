// The older WSQ layer: encoding at a bit rate from the fixed table, kept
// under 20457 bytes by re-encoding at shorter rates, and decoding, with the
// failures told as GBK texts in the caller's 256-byte message buffer.
#include <cstdint>
#include <cstring>
#include <vector>

#include "api/image_buffers.h"
#include "fpalgo.h"
#include "wsqcodec.h"

extern "C" {

const float gBitRate[16] = {0.0f, 6.6f, 5.06f, 3.45f, 2.68f, 2.16f, 1.8f,  1.53f,
                            1.34f, 1.19f, 1.06f, 0.95f, 0.86f, 0.77f, 0.70f, 0.65f};

}  // extern "C"

namespace {

constexpr int kMaxWsqLength = 20457;  // longer streams are encoded again at the next index
constexpr int kLastIndex = 15;

// GBK texts of the older layer, NUL-terminated.
constexpr char kMsgBadIndex[] = "\xd1\xb9\xcb\xf5\xb1\xb6\xca\xfd\xb2\xce\xca\xfd\xb4\xed\xce\xf3";  // 压缩倍数参数错误
constexpr char kMsgEncodeFailed[] = "\xd1\xb9\xcb\xf5\xca\xa7\xb0\xdc";                          // 压缩失败
constexpr char kMsgDecodeFailed[] = "\xb8\xb4\xcf\xd6\xca\xa7\xb0\xdc";                          // 复现失败

void tell(char* msg, const char* text) { std::memcpy(msg, text, std::strlen(text) + 1); }

bool has_wsq_markers(const uint8_t* d, int len) {
    return len >= 2 && d[0] == 0xFF && d[1] == 0xA0 && d[len - 2] == 0xFF && d[len - 1] == 0xA1;
}

}  // namespace

extern "C" {

int KV_FP_Compress(int width, int height, int ppi, const uint8_t* image, int index, uint8_t* out,
                   char* msg, int* outLen) {
    if (!image || !out || !msg || !outLen) return -9;
    std::size_t n = 0;
    if (!imgbuf::pixel_count(width, height, &n)) {
        tell(msg, kMsgEncodeFailed);
        return -9;
    }
    std::vector<uint8_t> work;
    if (!imgbuf::allocate(work, n)) return -2;
    if (index < 1 || index > kLastIndex) {
        tell(msg, kMsgBadIndex);
        return -1;
    }
    int len = 0;
    std::memcpy(work.data(), image, n);
    int r = wsq_encode_new(work.data(), width, height, &len, ppi, gBitRate[index]);
    while (len > kMaxWsqLength && index < kLastIndex) {
        ++index;
        std::memcpy(work.data(), image, n);
        len = 0;
        r = wsq_encode_new(work.data(), width, height, &len, ppi, gBitRate[index]);
    }
    // A codec that claims success must have delivered a stream that fits.
    if (r != 0 || len <= 0 || static_cast<std::size_t>(len) > n) {
        tell(msg, kMsgEncodeFailed);
        return -9;
    }
    std::memcpy(out, work.data(), static_cast<std::size_t>(len));
    *outLen = len;
    return 1;
}

int KV_FP_Decompress(const uint8_t* data, int len, uint8_t* image, char* msg, int* resolution,
                     int* width, int* height) {
    if (!data || !image || !msg || !resolution || !width || !height) return -9;
    if (!has_wsq_markers(data, len)) return -100;
    std::memmove(image, data, static_cast<std::size_t>(len));
    int aux = 0;
    if (wsq_decode_new(image, len, width, height, resolution, &aux) != 0) {
        tell(msg, kMsgDecodeFailed);
        return -9;
    }
    return 1;
}

int KV_FP_Decompress_old(int width, int height, int resolution, const uint8_t* rec, uint8_t* image,
                         char* msg) {
    if (!rec || !image || !msg) return -9;
    std::size_t n = 0;
    if (!imgbuf::pixel_count(width, height, &n)) {
        tell(msg, kMsgDecodeFailed);
        return -9;
    }
    std::vector<uint8_t> work;
    if (!imgbuf::allocate(work, n)) return -2;
    const int len = rec[0] | (rec[1] << 8);
    // The stream must be there and must fit the image buffer it is decoded in.
    if (len == 0 || static_cast<std::size_t>(len) > n) {
        tell(msg, kMsgDecodeFailed);
        return -9;
    }
    std::memcpy(work.data(), rec + 2, static_cast<std::size_t>(len));
    std::memcpy(image, work.data(), static_cast<std::size_t>(len));
    int w = width, h = height, res = 0, aux = 0;
    if (wsq_decode_new(image, len, &w, &h, &res, &aux) != 0 || w != width || h != height ||
        res != resolution) {
        tell(msg, kMsgDecodeFailed);
        return -9;
    }
    return 1;
}

}  // extern "C"
