// Base64 decoding of arbitrary text, then re-encoding what was decoded, into
// buffers of exactly the documented sizes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fpalgo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const unsigned len = static_cast<unsigned>(size);
    std::vector<char> text(data, data + size);
    std::vector<uint8_t> out(len / 4 * 3);
    const unsigned n = Base64Decode(text.data(), len, out.data());
    if (n > out.size()) __builtin_trap();
    if (n == 0) return 0;
    std::vector<char> again((n + 2) / 3 * 4);
    if (Base64Encode(out.data(), n, again.data(), static_cast<unsigned>(again.size())) != again.size()) __builtin_trap();
    // A text that decodes re-encodes to itself up to the ignored padding bits.
    if (again.size() != size) __builtin_trap();
    return 0;
}
