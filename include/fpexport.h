/*
 * Export macro of the kit's shared libraries.  The libraries are built with
 * hidden visibility; FP_EXPORT marks each function and data object that is
 * part of a library's exported interface.
 */
#ifndef FPKIT_FPEXPORT_H
#define FPKIT_FPEXPORT_H

#if defined(__GNUC__) || defined(__clang__)
#define FP_EXPORT __attribute__((visibility("default")))
#else
#define FP_EXPORT
#endif

#endif /* FPKIT_FPEXPORT_H */
