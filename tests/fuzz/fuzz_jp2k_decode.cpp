// The JPEG 2000 decoder on arbitrary streams (raw codestreams and JP2 files):
// the output buffer is exactly the stated room, so any write past it is
// caught; a success must report an image that fits.
#include <cstdint>
#include <cstring>
#include <vector>

#include "jp2kcodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > (1u << 18)) return 0;
    int width = data[0] + 1, height = data[1] + 1;
    const bool jp2 = data[2] & 1;
    data += 3;
    size -= 3;
    // Most inputs get a valid signature so that the parsing runs.
    static const uint8_t kCodestream[4] = {0xFF, 0x4F, 0xFF, 0x51};
    static const uint8_t kJp2[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
    std::vector<uint8_t> in(jp2 ? kJp2 : kCodestream, (jp2 ? kJp2 : kCodestream) + (jp2 ? 12 : 4));
    in.insert(in.end(), data, data + size);
    const size_t room = static_cast<size_t>(width) * height;
    std::vector<uint8_t> out(room);
    int aux = 0;
    const int r = kvRawDecompressJp2k(in.data(), static_cast<int>(in.size()), out.data(), &width, &height, &aux);
    if (r == 0 && (width <= 0 || height <= 0 || static_cast<size_t>(width) * height > room)) __builtin_trap();
    return 0;
}
