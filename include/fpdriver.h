/*
 * libfpdriver: the fingerprint module driver over a CDC-ACM serial port
 * ("/dev/ttyACM%d"), and the error texts of the whole kit.
 *
 * Every function returns 0 for success, a negative ErrorCode (with a text,
 * see pvGetErrorMsg) or a positive TransportCode (without one).
 */
#ifndef FPKIT_FPDRIVER_H
#define FPKIT_FPDRIVER_H

#include "fperror.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ======================================================================
 * Device API, exported state, serial transport and frames
 * ====================================================================== */
/* @@begin TRANSPORT */

/* @@end TRANSPORT */

/* ======================================================================
 * Module commands, capture and error texts
 * ====================================================================== */
/* @@begin COMMANDS */

/* @@end COMMANDS */

#ifdef __cplusplus
}
#endif

#endif /* FPKIT_FPDRIVER_H */
