// Functions of the ID matcher that the older matching family calls and the
// engine header does not declare yet.  Once the matcher's declarations are
// in fpalgo_engine.h (it then defines ID_SCRATCH_SIZE), this block steps
// aside and theirs are used.
#ifndef FPALGO_API_OLDER_DEPS_H
#define FPALGO_API_OLDER_DEPS_H

#include <stdint.h>

#include "fpalgo_engine.h"
#include "fpexport.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifndef ID_SCRATCH_SIZE
/* Offsets that bring two ISO records into their common frame: half of the
 * growth of each record's width and height. */
typedef struct FrameOffsets {
    int32_t probeX, probeY;
    int32_t candidateX, candidateY;
} FrameOffsets;

/* Detailed score 0..100 of two native templates (b taken as the first). */
FP_EXPORT int KVMatchScore_ID(const uint8_t *a, const uint8_t *b, void *scratch, int unused);
/* Rewrites the image size of two ISO 2005 records to their common frame and
 * gives the offsets. */
FP_EXPORT int AdjustImageSize(uint8_t *a, uint8_t *b, FrameOffsets *out);
#endif

#ifdef __cplusplus
}
#endif

#endif
