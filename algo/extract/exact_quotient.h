// Integer quotients that stay vector code: for a numerator below 2^16 and a
// divisor of 1..255 the single-precision quotient lies within 2^-8 / divisor
// of the exact one, closer than the gap to the next integer, so truncating
// it gives exactly num / den. Loops over a row that divide this way are
// vectorised by the compiler, where an integer division would not be.
#ifndef FPALGO_EXTRACT_EXACT_QUOTIENT_H
#define FPALGO_EXTRACT_EXACT_QUOTIENT_H

namespace fpx {

constexpr int kQuotientNumLimit = 1 << 16;  // numerators 0 .. 65535
constexpr int kQuotientDenLimit = 256;      // divisors 1 .. 255

inline int exact_quotient(int num, int den) {
    return static_cast<int>(static_cast<float>(num) / static_cast<float>(den));
}

}  // namespace fpx

#endif
