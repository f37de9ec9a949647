// The gradings of the orientation stage: the image quality from the strict
// foreground, and the older grading that also flags off-centre prints.
#ifndef FPALGO_EXTRACT_ORIENTATION_FIELD_H
#define FPALGO_EXTRACT_ORIENTATION_FIELD_H

#include <cstdint>

#include "block_grid.h"

namespace fpx {

// What the orientation pass leaves for grading the image.
struct Foreground {
    int64_t count = 0;  // strict foreground blocks before the vote
    int64_t total = 0;  // sum of (coherence >> 8) over them
};

// strict: the strict map after its vote (bit 7 background).
int quality(const Foreground& fg, const uint8_t* strict, int width, int height, const BlockGrid& gr);
int quality_org(const Foreground& fg, const uint8_t* strict, int width, int height,
                const BlockGrid& gr);

}  // namespace fpx

#endif
