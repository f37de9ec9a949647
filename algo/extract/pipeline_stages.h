// The stages of the extraction pipeline after the ridge-period map, and the
// minutia lists they hand on. pv_EnrollTemplate calls them in this order:
// filter bank, 320-dpi copy, binarisation, hole filling, thinning, minutia
// detection, broken-ridge repair, final selection, packing, descriptors.
#ifndef FPALGO_EXTRACT_PIPELINE_STAGES_H
#define FPALGO_EXTRACT_PIPELINE_STAGES_H

#include <stdint.h>

#include "fpalgo_engine.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The minutia lists (TzdList, TzdList9F00) come from the public header. */

/* Stage 6: directional filter bank, in place. */
void sub_100058D0_Minex(uint8_t *image, int width, int height, const uint8_t *dirMap,
                        const uint8_t *gndMap, void *unused);
/* Stage 7: resamples the image in place from 500 to 320 dpi. */
void DpiChg_500Dpito320Dpi(uint8_t *image, int width, int height, int *width320,
                           int *height320);
/* Stage 8: binarisation by a period-sized local mean. */
void BinImg_New(uint8_t *image, int width, int height, const uint8_t *gndMap);
/* Stage 9: fills small white holes. */
int FilterBinImg_New(uint8_t *image, int width, int height);
/* Stage 10: thinning. */
int ThinImg_New(uint8_t *image, int width, int height, void *unused);
/* Stage 11: minutia detection on the skeleton, at most 250 minutiae. */
int ExtraTzd_New(uint8_t *skeleton, const uint8_t *smoothed, int width, int height,
                 const uint8_t *dirMap, TzdList *list, void *unused);
/* Stage 12: broken-ridge repair. */
int FilterTzd_New(uint8_t *skeleton, int width, TzdList *list, void *unused);
/* Stage 13: post-processing into the final list of at most 38 minutiae. */
void CorrectTzd_New(uint8_t *skeleton, int width, int height, const uint8_t *dirMap,
                    TzdList *list, TzdList9F00 *out, void *unused);
/* Stage 14: packs the final list as a minutia string into 520 bytes. */
int Trans9F00TStand180625_Minex(const TzdList9F00 *list, uint8_t *out);
/* Stage 15: spectral descriptors of the minutiae into record bytes 301..1023. */
void Gettzdneighbor_kest_mar_new(const uint8_t *image320, int width320, int height320,
                                 uint8_t *record);

#ifdef __cplusplus
}
#endif

#endif
