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

/* @@begin SEARCH */
/* ----------------------------------------------------------------------
 * 1:N search.  A gallery is count consecutive 1024-byte slots (an ID-card
 * template in the first 512 bytes of its slot); at most the first 15000 are
 * searched and nothing past min(count, 15000) x 1024 bytes is read.  scratch
 * is a 102400-byte work buffer.  Probes and records are 1024-byte buffers,
 * Template04 buffers 1024 bytes.  Results: the 1-based index of the slot that
 * passed a 1:1 verification at security level 3, 0 when none did (also for
 * count <= 0, a null pointer or a probe that does not convert), -9 when the
 * probe cannot be converted to a Template04.  The gallery and the probe are
 * only read.  Searches with their own scratch may run at the same time; each
 * scans the gallery on several threads and gives the serial answer.
 * ---------------------------------------------------------------------- */
/* Searches a probe of the given format (1..6): the spectrum route first when
 * the probe carries the spectrum marker, then the minutia route. */
FP_EXPORT int KVSearch_ALL(int format, const uint8_t *gallery, int count, const uint8_t *probe,
                           void *scratch);
/* The spectrum route: four passes over the marked slots by widening energy
 * difference (8, 16, 24, 100).  type is the format; probe is not written. */
FP_EXPORT int KVSearch_ISO_ANSI_Spectrum(const uint8_t *gallery, int count, uint8_t *probe,
                                         void *scratch, int type);
/* One spectrum pass at an energy level with the probe as ISO 2005 and as
 * Template04.  taken holds one flag per slot (at least min(count, 15000)
 * bytes): 0 not yet tried, 255 no marker, else the level that tried it. */
FP_EXPORT int Search_Spectrum_Level_Mix(const uint8_t *gallery, int count, const uint8_t *probeIso,
                                        void *scratch, const uint8_t *probe04, int level,
                                        uint8_t *taken, int type);
/* The minutia route: every slot screened by the quick matcher.  type 1..6
 * converts by format, 11..14 are the unmarked ISO 2005, ANSI 2004, ISO 2011
 * and ANSI 2009 probes; probe is not written. */
FP_EXPORT int KVSearch_ISO_ANSI(const uint8_t *gallery, int count, uint8_t *probe, void *scratch,
                                int type);
/* ISO 2005 spectrum search confirmed by the ID matcher (KVMatch_ID), its pass
 * (and the same for ANSI 2004 galleries), and a single pass over every slot
 * without levels. */
FP_EXPORT int KVSearch_ISO_Spectrum(const uint8_t *gallery, int count, const uint8_t *probe,
                                    void *scratch);
FP_EXPORT int Search_Spectrum_Level(const uint8_t *gallery, int count, const uint8_t *probeIso,
                                    void *scratch, const uint8_t *probe04, int level,
                                    uint8_t *taken);
FP_EXPORT int Search_Spectrum_Level_ANSI(const uint8_t *gallery, int count,
                                         const uint8_t *probeIso, void *scratch,
                                         const uint8_t *probe04, int level, uint8_t *taken);
FP_EXPORT int KVSearch_ISO_Spectrum0(const uint8_t *gallery, int count, const uint8_t *probe,
                                     void *scratch);
/* @@end SEARCH */

#ifdef __cplusplus
}
#endif

#endif /* FPKIT_FPALGO_ENGINE_H */
