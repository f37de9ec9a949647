// The older builders' walks over records they are given: FP_ConverImgtoISOImg
// over the finger views of a 2005 finger image record, FP_AddRecord_ISO over
// the views of a minutiae record.  Each record sits in a buffer of exactly
// its stated length plus the bytes the call appends, so any access past the
// record or past the growth is caught, and every call must end.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fpalgo.h"
#include "kit/bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 16)) return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;
    int len = 0;
    if (mode & 1) {
        // Append a 7 x 5 raw view to a fuzzed 2005 record.
        std::vector<uint8_t> rec(std::max<size_t>(size, 32), 0);
        std::memcpy(rec.data(), data, size);
        std::memcpy(rec.data(), "FIR", 3);
        const uint32_t stated = static_cast<uint32_t>(rec.size());
        kit::put_be32(rec.data() + 10, stated);
        rec.resize(rec.size() + 14 + 35);
        const std::vector<uint8_t> image(35, 0x42);
        if (FP_ConverImgtoISOImg(image.data(), rec.data(), 7, 5, 0, 0, mode >> 4, &len) != 1) __builtin_trap();
        if (len != static_cast<int>(stated + 14 + 35)) __builtin_trap();
    } else {
        // Append a small minutiae record to a fuzzed one.
        const size_t half = size / 2;
        std::vector<uint8_t> dst(std::max<size_t>(half, 24), 0);
        std::memcpy(dst.data(), data, half);
        std::memcpy(dst.data(), "FMR", 3);
        kit::put_be32(dst.data() + 8, static_cast<uint32_t>(dst.size()));
        std::vector<uint8_t> src(std::max<size_t>(size - half, 24), 0);
        std::memcpy(src.data(), data + half, size - half);
        std::memcpy(src.data(), "FMR", 3);
        kit::put_be32(src.data() + 8, static_cast<uint32_t>(src.size()));
        const size_t grown = dst.size() + src.size() - 24;
        dst.resize(grown);
        if (FP_AddRecord_ISO(dst.data(), src.data(), &len) != 1 || len != static_cast<int>(grown)) __builtin_trap();
    }
    return 0;
}
