// Readers of native templates (1024-byte and 128-byte forms) and the
// writers that start from one.  The first byte chooses a valid byte-sum.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fpalgo_engine.h"

namespace {
// Adds every byte except index 3, where the byte-sum is kept, and keeps the low 8 bits; bytes 4,
// 250 and 10 at indices 0 to 2 with the rest zero give 264, returned as 8.
uint8_t sum(const std::vector<uint8_t>& t) {
    unsigned s = 0;
    for (size_t i = 0; i < t.size(); ++i) s += i == 3 ? 0 : t[i];
    return static_cast<uint8_t>(s);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::vector<uint8_t> t(1024, 0), small(128, 0);
    // Both forms take the bytes after the flag byte, cut to their size and zero beyond.
    std::memcpy(t.data(), data + 1, size - 1 < 1024 ? size - 1 : 1024);
    std::memcpy(small.data(), data + 1, size - 1 < 128 ? size - 1 : 128);
    // Bit 0 of the first byte stores the matching byte-sum at index 3 of both forms.
    if (data[0] & 1) {
        t[3] = sum(t);
        small[3] = sum(small);
    }
    TzdStruct d;
    BufferRef ref{t.data(), 1024}, sref{small.data(), 128};
    DecodeTemp_H4(&ref, &d);
    DecodeTemp_H5(&sref, &d);
    std::vector<uint8_t> id(512), str(520, 0);
    TransTemplet04TStandard(t.data(), id.data(), 18, 99);
    // The 520-byte string reuses the input bytes, zero-padded.
    std::memcpy(str.data(), data + 1, size - 1 < 520 ? size - 1 : 520);
    MergeTZTStandardTZ(t.data(), str.data(), 18, 99, id.data());
    uint8_t singular[7] = {0};
    std::memcpy(singular, data + 1, size - 1 < 7 ? size - 1 : 7);
    TransTZTStandardTZ(singular, str.data(), 18, 99, id.data());
    MergeTZTStandardTZ140511(nullptr, str.data(), 18, 99, id.data());
    TransTemplet04T04(t.data());
    return 0;
}
