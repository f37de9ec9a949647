// The GImg container: a 22-byte header, up to 20457 data bytes and a CRC-8
// over header and data, in a 20480-byte block filled with 0xFF.  Both sides
// check the length before anything is copied.
#include <cstdint>
#include <cstring>

#include "fpalgo.h"
#include "fpalgo_engine.h"

namespace {

constexpr int kBlockSize = 20480;
constexpr int kHeaderSize = 22;
constexpr int kMaxData = kBlockSize - kHeaderSize - 1;  // 20457
constexpr uint8_t kMagic = 0x59;

}  // namespace

extern "C" {

int Img2GImg(int codeA, int codeB, const void* data, int length, uint8_t* out, int flag) {
    if (out == nullptr || length < 0 || length > kMaxData || (data == nullptr && length > 0)) return -1;
    std::memset(out, 0xFF, kBlockSize);
    out[0] = kMagic;
    out[1] = 0x01;
    out[2] = static_cast<uint8_t>(codeA);
    out[3] = 0x0E;
    out[4] = static_cast<uint8_t>(flag);
    out[5] = static_cast<uint8_t>(codeB);
    out[20] = static_cast<uint8_t>(length);
    out[21] = static_cast<uint8_t>(length >> 8);
    if (length > 0) std::memcpy(out + kHeaderSize, data, static_cast<std::size_t>(length));
    out[kHeaderSize + length] = CRC8_BlockChecksum(out, kHeaderSize + length);
    return 1;
}

int GImg2Img(const uint8_t* in, void* data, int* length) {
    if (in == nullptr || data == nullptr || length == nullptr) return -1;
    if (in[0] != kMagic) return -1;
    if (in[4] != 1) return -2;
    const int n = in[20] | in[21] << 8;
    // A length the block cannot hold is damage like a wrong checksum.
    if (n > kMaxData) return -9;
    if (CRC8_BlockChecksum(in, kHeaderSize + n) != in[kHeaderSize + n]) return -9;
    if (n > 0) std::memcpy(data, in + kHeaderSize, static_cast<std::size_t>(n));
    *length = n;
    return 1;
}

}  // extern "C"
