/*
 * libfplive: live-finger and residual-finger detectors.
 *
 * Both detectors take a 400x500 8-bit grey image.  Results: 0 for success or
 * a negative LiveAlgoErrorCode (see fperror.h).
 */
#ifndef FPKIT_FPLIVE_H
#define FPKIT_FPLIVE_H

#include "fperror.h"

#ifdef __cplusplus
extern "C" {
#endif

/* @@begin LIVE */

/* @@end LIVE */

#ifdef __cplusplus
}
#endif

#endif /* FPKIT_FPLIVE_H */
