// The ISO 2011 -> 2005 reader on arbitrary records: input and output are
// exactly 1024-byte heap buffers, so any access outside them is caught.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fpalgo_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> in(1024, 0);
    // Most inputs get a valid magic and version so that the field parsing runs.
    std::memcpy(in.data(), "FMR\0" "030\0", 8);
    const size_t skip = size > 0 && (data[0] & 1) ? 1 : 0;
    if (size > skip) std::memcpy(in.data() + (skip ? 8 : 0), data + skip, std::min(size - skip, in.size() - (skip ? 8 : 0)));
    std::vector<uint8_t> out(1024, 0xEE);
    const int r = TransISO_V2011TV2005(in.data(), out.data());
    if (r != -1 && (r < 30 || r > 30 + 6 * 38 || (r - 30) % 6 != 0 || out[27] != (r - 30) / 6)) __builtin_trap();
    return 0;
}
