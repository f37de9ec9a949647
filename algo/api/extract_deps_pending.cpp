// Placeholder for the function of extract_deps.h whose implementation lives
// in another part of the library and has not landed yet. It is weak, so the
// real definition replaces it at link time; until then the version text is
// empty. Delete the entry when its real definition lands.
#include <cstring>

#include "extract_deps.h"

#define FP_PENDING __attribute__((weak))

extern "C" {

FP_PENDING int KVVersion_ID(char* buf) {
    std::memset(buf, 0, 100);
    return 0;
}

}  // extern "C"
