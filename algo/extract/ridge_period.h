// The three passes of the ridge-period stage, each in place on the period
// map: raw periods P - 3 (1..9), their refined 7x7 mode (4..36), and the
// 7x7 mean in the final encoding (16..144).
#ifndef FPALGO_EXTRACT_RIDGE_PERIOD_H
#define FPALGO_EXTRACT_RIDGE_PERIOD_H

#include <cstdint>

#include "block_grid.h"

namespace fpx {

void raw_pass(const uint8_t* img, int width, int height, const uint8_t* dir, uint8_t* gnd,
              const BlockGrid& g);
void mode_pass(const uint8_t* dir, uint8_t* gnd, const BlockGrid& g);
void mean_pass(const uint8_t* dir, uint8_t* gnd, const BlockGrid& g);

}  // namespace fpx

#endif
