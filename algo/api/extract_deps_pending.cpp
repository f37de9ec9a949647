// Placeholders for functions of extract_deps.h whose implementation lives in
// another part of the library and has not landed yet. Each is weak, so the
// real definition replaces it at link time, and each behaves as "nothing
// found": an empty ID card, an empty version text. Delete an entry when its
// real definition lands.
#include <cstring>

#include "extract_deps.h"

#define FP_PENDING __attribute__((weak))

extern "C" {

FP_PENDING int FP_FeatureExtract(int, int, uint8_t*, int, int, uint8_t*) { return 1; }
FP_PENDING int KVVersion_ID(char* buf) {
    std::memset(buf, 0, 100);
    return 0;
}

}  // extern "C"
