// Functions of other parts of the library that the extraction entry points
// call: the ISO record writer, the conversions out of ISO 2005, the older
// ID-card extraction and its conversion to ISO, and the matcher version.
#ifndef FPALGO_API_EXTRACT_DEPS_H
#define FPALGO_API_EXTRACT_DEPS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int MergeTZTISO_170227(const uint8_t *extractorRecord, uint8_t *iso, int quality, int width,
                       int height);
int pvTransISO2005_IDCard(const uint8_t *iso, uint8_t *out);
int pvTransISO2005_ANSI2004(const uint8_t *iso, uint8_t *out);
int pvTransISO2005_ANSI2009(const uint8_t *iso, uint8_t *out);
int pvTransISO2005_ISO2011(const uint8_t *iso, uint8_t *out);
int pvTransISO2005_ISOonCard(const uint8_t *iso, uint8_t *out);
int FP_FeatureExtract(int a, int b, uint8_t *image, int width, int height, uint8_t *out);
int TransTzIDtoISO(const uint8_t *id, uint8_t *iso, int width, int height);
int KVVersion_ID(char *buf);

#ifdef __cplusplus
}
#endif

#endif
