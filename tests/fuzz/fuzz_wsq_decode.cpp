// The WSQ decoder on arbitrary input.  An input that starts with the start
// of image marker is taken as a stream; any other input is a list of edits
// (offset, byte) and a cut applied to a valid stream encoded once at start,
// so that damage deep inside real blocks is reached quickly.  The decoder
// works on exact-size copies, so that the sanitizers see every access past
// the stream or past the stated capacity; the C entry point is checked to
// keep its in-place conventions.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "wsq_codec.h"
#include "wsqcodec.h"

namespace {

constexpr int kW = 72, kH = 64;

std::vector<uint8_t> valid_stream() {
    std::vector<uint8_t> img(kW * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            img[y * kW + x] = static_cast<uint8_t>(128 + 100 * std::sin(std::hypot(x - 30, y - 40) * 0.7) +
                                                   ((x * 7 + y * 13) % 11));
    int len = 0;
    if (wsq_encode_new(img.data(), kW, kH, &len, 500, 2.25f) != 0) __builtin_trap();
    img.resize(len);
    return img;
}

void decode_checked(const std::vector<uint8_t>& stream, uint64_t capacity) {
    // Internal decoder: exact-size input and output.
    std::vector<uint8_t> data(stream);
    std::vector<uint8_t> out(capacity);
    wsq::ImageInfo info;
    if (wsq::decode(data.data(), data.size(), capacity, out.data(), &info)) {
        if (static_cast<uint64_t>(info.width) * info.height > capacity) __builtin_trap();
    }
    // Entry point, in place: the buffer holds the larger of the stream and
    // the stated image; a failure leaves it as it was.
    const int sw = static_cast<int>(capacity / kH), sh = kH;
    std::vector<uint8_t> buf(std::max<size_t>(stream.size(), static_cast<size_t>(sw) * sh));
    std::copy(stream.begin(), stream.end(), buf.begin());
    const std::vector<uint8_t> before(buf);
    int w = sw, h = sh, res = 0, aux = 0;
    if (wsq_decode_new(buf.data(), static_cast<int>(stream.size()), &w, &h, &res, &aux) == 0) {
        if (static_cast<uint64_t>(w) * h > buf.size()) __builtin_trap();
    } else if (buf != before) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20) || size == 0) return 0;
    static const std::vector<uint8_t> base = valid_stream();
    std::vector<uint8_t> stream;
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xA0) {
        stream.assign(data, data + size);
    } else {
        stream = base;
        // First byte: where to cut (255 = keep the whole stream); then
        // (offset high, offset low, value) triples.
        for (size_t i = 1; i + 2 < size; i += 3) {
            const size_t at = (static_cast<size_t>(data[i]) << 8 | data[i + 1]) % stream.size();
            stream[at] = data[i + 2];
        }
        if (data[0] != 255) stream.resize(stream.size() * data[0] / 255);
    }
    decode_checked(stream, static_cast<uint64_t>(kW) * kH);
    decode_checked(stream, static_cast<uint64_t>(kW) * (kH / 2));
    return 0;
}
