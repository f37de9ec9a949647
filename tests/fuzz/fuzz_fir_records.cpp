// The finger image record readers (2005, 2011 and by version) on arbitrary
// records.  The record lives in a buffer of exactly the length it states
// (bytes 10..13 for 2005, 8..11 for 2011, fixed up from the input size), and
// the image buffer has exactly the room the readers' callers promise: the
// larger of the header's width x height and the stream length the record
// states.  Any read or write past either is caught.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fpalgo.h"
#include "kit/bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 18)) return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;
    const bool v2011 = mode & 1;
    const size_t header = v2011 ? 57 : 46;
    std::vector<uint8_t> rec(std::max(size, header), 0);
    std::memcpy(rec.data(), data, size);
    // Most inputs get a valid magic, version and record length.
    if (!(mode & 2)) std::memcpy(rec.data(), v2011 ? "FIR\0" "020\0" : "FIR\0" "010\0", 8);
    if (!(mode & 4)) {
        if (v2011) {
            kit::put_be32(rec.data() + 8, static_cast<uint32_t>(rec.size()));
        } else {
            rec[8] = rec[9] = 0;
            kit::put_be32(rec.data() + 10, static_cast<uint32_t>(rec.size()));
            if (!(mode & 8)) kit::put_be32(rec.data() + 32, static_cast<uint32_t>(rec.size() - 32));
        }
    }
    if (!(mode & 16)) rec[v2011 ? 47 : 29] = static_cast<uint8_t>(2 + (mode >> 6) % 3);
    // A stated length above the buffer would be the harness lying, not the
    // reader: only records that hold what their length field says are read.
    const uint32_t stated = v2011 ? kit::get_be32(rec.data() + 8) : kit::get_be32(rec.data() + 10);
    if (stated > rec.size()) return 0;
    // The header's image size, as the reader will find it (2011 with its
    // blocks skipped as the reader does; a reader refusing it writes nothing).
    size_t wh = 0;
    if (!v2011) {
        wh = static_cast<size_t>(kit::get_be16(rec.data() + 41)) * kit::get_be16(rec.data() + 43);
    } else {
        size_t shift = 5 * static_cast<size_t>(rec[34]);
        if (rec[14] && 35 + shift < rec.size()) shift += 1 + 3 * static_cast<size_t>(rec[35 + shift]);
        if (57 + shift <= rec.size())
            wh = static_cast<size_t>(kit::get_be16(rec.data() + shift + 49)) * kit::get_be16(rec.data() + shift + 51);
    }
    if (wh > (1u << 24)) return 0;  // the caller's promise would be a 16 MB buffer
    std::vector<uint8_t> image(std::max<size_t>(std::max(wh, rec.size()), 1));
    char code = 0;
    int res = 0, w = 0, h = 0;
    const int r = (mode & 32) ? pvDecompressFromFIR_Auto(rec.data(), image.data(), &code, &res, &w, &h)
                  : v2011     ? pvDecompressFromFIR_ISO_V2011(rec.data(), image.data(), &code, &res, &w, &h)
                              : pvDecompressFromFIR(rec.data(), image.data(), &code, &res, &w, &h);
    if (r == 0 && (w <= 0 || h <= 0 || static_cast<size_t>(w) * h > wh)) __builtin_trap();
    return 0;
}
