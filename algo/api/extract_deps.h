// Functions of other parts of the library that the extraction entry points
// call and the public header does not declare yet: the older ID-card
// extraction and the matcher version. (The conversions out of ISO 2005 and
// the ID-card to ISO conversion are declared there.)
#ifndef FPALGO_API_EXTRACT_DEPS_H
#define FPALGO_API_EXTRACT_DEPS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int FP_FeatureExtract(int a, int b, uint8_t *image, int width, int height, uint8_t *out);
int KVVersion_ID(char *buf);

#ifdef __cplusplus
}
#endif

#endif
