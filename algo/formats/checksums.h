// The Template04 byte-sum, shared by every writer and reader of native
// templates: byte 3 holds the low 8 bits of the sum of all 1024 bytes, byte 3
// itself counted as 0.
#ifndef FPKIT_ALGO_FORMATS_CHECKSUMS_H
#define FPKIT_ALGO_FORMATS_CHECKSUMS_H

#include <cstddef>
#include <cstdint>

#include "fpalgo.h"

namespace checksums {

constexpr std::size_t kTemplate04SumByte = 3;

// The byte-sum of a 1024-byte native template, not counting byte 3.
inline uint8_t template04_sum(const uint8_t* t) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < FP_TEMPLATE_SIZE; ++i) sum += t[i];
    return static_cast<uint8_t>(sum - t[kTemplate04SumByte]);
}
inline void template04_seal(uint8_t* t) { t[kTemplate04SumByte] = template04_sum(t); }
inline bool template04_sum_ok(const uint8_t* t) { return template04_sum(t) == t[kTemplate04SumByte]; }

}  // namespace checksums

#endif  // FPKIT_ALGO_FORMATS_CHECKSUMS_H
