// Readers of ISO 2005 records and extractor records on arbitrary bytes: the
// 2005 -> 2011 converter and the record writer, all within 1024-byte buffers.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fpalgo_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> in(1024, 0);
    std::memcpy(in.data(), "FMR\0 20\0", 8);
    if (size > 0) std::memcpy(in.data() + 8, data, std::min<size_t>(size, 1016));
    std::vector<uint8_t> out(1024, 0);
    const int r = TransISO_V2005TV2011(in.data(), out.data(), 1);
    if (r > 54 + 6 * 38) __builtin_trap();

    // The same bytes as an extractor record.
    std::vector<uint8_t> rec(1024, 0);
    if (size > 0) std::memcpy(rec.data(), data, std::min<size_t>(size, 1024));
    std::vector<uint8_t> iso(1024, 0);
    const int n = MergeTZTISO_170227(rec.data(), iso.data(), 50, 400, 500);
    if (n != 0 && (n < 30 + 6 * 7 || n > 30 + 6 * 38)) __builtin_trap();
    if (n > 0 && TransISO_V2005TV2011(iso.data(), out.data(), 1) != 54 + (n - 30)) __builtin_trap();
    return 0;
}
