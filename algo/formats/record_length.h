// Agreement of an ISO or ANSI minutiae record's length field with what its
// header says it holds. A record is consistent when its length field covers
// the fixed part, count x minutia size and the extended data it declares
// (first view or representation), and fits the 1024-byte buffer. Readers
// refuse inconsistent records instead of trusting the count byte.
#ifndef FPKIT_ALGO_FORMATS_RECORD_LENGTH_H
#define FPKIT_ALGO_FORMATS_RECORD_LENGTH_H

#include <cstdint>

namespace reclen {

bool iso2005_consistent(const uint8_t* record);
bool iso2011_consistent(const uint8_t* record);
bool ansi2004_consistent(const uint8_t* record);
bool ansi2009_consistent(const uint8_t* record);

}  // namespace reclen

#endif  // FPKIT_ALGO_FORMATS_RECORD_LENGTH_H
