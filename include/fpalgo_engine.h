/*
 * libfpalgo engine functions.
 *
 * The library exports its engines' functions too (matchers, decoders, search
 * routes, image and file helpers); applications normally need only fpalgo.h.
 * Everything here has C linkage.
 */
#ifndef FPKIT_FPALGO_ENGINE_H
#define FPKIT_FPALGO_ENGINE_H

#include <stddef.h>
#include <stdint.h>

#include "fpalgo.h"
#include "fpexport.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif /* FPKIT_FPALGO_ENGINE_H */
