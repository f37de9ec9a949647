// Placeholders for the pipeline stages that have no implementation yet: each
// leaves its outputs as it found them, so the pipeline yields no minutiae.
// They are weak, so the real definition of a stage replaces its placeholder
// at link time; delete the entry here when the stage lands.
#include "pipeline_stages.h"

#define FP_PENDING __attribute__((weak))

extern "C" {

FP_PENDING void DpiChg_500Dpito320Dpi(uint8_t*, int width, int height, int* width320,
                                      int* height320) {
    // Without resampling the copy keeps its 500-dpi size.
    *width320 = width;
    *height320 = height;
}

FP_PENDING void Gettzdneighbor_kest_mar_new(const uint8_t*, int, int, uint8_t*) {}

}  // extern "C"
