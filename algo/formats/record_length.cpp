#include "formats/record_length.h"

#include <cstddef>

#include "fpalgo.h"
#include "kit/bytes.h"

namespace {

constexpr std::size_t kBuffer = FP_TEMPLATE_SIZE;

// The minutiae start at `minutiae` and take `size` bytes; the extended data
// length (BE16) follows them, then the extended data. True when the length
// field `length` covers all of it and the buffer holds the record.
bool covers(const uint8_t* r, std::size_t length, std::size_t minutiae, std::size_t size) {
    if (length > kBuffer) return false;
    const std::size_t extField = minutiae + size;
    if (extField + 2 > length) return false;
    return extField + 2 + kit::get_be16(r + extField) <= length;
}

}  // namespace

namespace reclen {

bool iso2005_consistent(const uint8_t* r) {
    // Header 24 bytes, view header 4 (count in byte 27), 6-byte minutiae.
    return covers(r, kit::get_be32(r + 8), 28, 6 * static_cast<std::size_t>(r[27]));
}

bool ansi2004_consistent(const uint8_t* r) {
    // Length BE16 at 8; count in byte 29, 6-byte minutiae from byte 30.
    return covers(r, kit::get_be16(r + 8), 30, 6 * static_cast<std::size_t>(r[29]));
}

bool ansi2009_consistent(const uint8_t* r) {
    // Length BE32 at 8; count in byte 37, 6-byte minutiae from byte 38.
    return covers(r, kit::get_be32(r + 8), 38, 6 * static_cast<std::size_t>(r[37]));
}

bool iso2011_consistent(const uint8_t* r) {
    const std::size_t length = kit::get_be32(r + 8);
    if (length > kBuffer) return false;
    // The finger position byte f follows the quality blocks (5 bytes each,
    // their count in byte 33) and, when byte 14 says so, the certification
    // blocks (a count byte and 3 bytes each).
    std::size_t f = 34 + 5 * static_cast<std::size_t>(r[33]);
    if (r[14] != 0) {
        if (f + 1 > length) return false;
        f += 1 + 3 * static_cast<std::size_t>(r[f]);
    }
    if (f + 13 > length) return false;
    const std::size_t fieldLength = r[f + 11] >> 4;
    return covers(r, length, f + 13, fieldLength * r[f + 12]);
}

}  // namespace reclen
