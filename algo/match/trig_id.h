// Integer trigonometry and arithmetic in whole degrees: the one implementation
// shared by the template converters, the extractor and every matcher. The
// functions and tables are exported with C linkage (fpalgo.h); this header
// adds the constants that describe their domains for C++ callers.
#ifndef FPKIT_ALGO_MATCH_TRIG_ID_H
#define FPKIT_ALGO_MATCH_TRIG_ID_H

#include <cstdint>

#include "fpalgo_engine.h"

namespace trig {

// SqrtLong_ID is exact below this bound and saturates at 32767 from it on.
constexpr int32_t kSqrtExactLimit = int32_t{1} << 30;
// Ratios 128 * |y / x| above this give +-90 degrees from ATanInt_ID.
constexpr int32_t kAtanRatioLimit = 7333;

}  // namespace trig

#endif  // FPKIT_ALGO_MATCH_TRIG_ID_H
