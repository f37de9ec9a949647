// A function of another part of the library that the extraction entry points
// call and the public header does not declare yet: the matcher version.
#ifndef FPALGO_API_EXTRACT_DEPS_H
#define FPALGO_API_EXTRACT_DEPS_H

#include <stdint.h>

#include "fpexport.h"

#ifdef __cplusplus
extern "C" {
#endif

FP_EXPORT int KVVersion_ID(char *buf);

#ifdef __cplusplus
}
#endif

#endif
