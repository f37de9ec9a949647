// Functions the capture imports: the finger-area measure built into this
// library and the eight detector functions of libfplive (bound by the
// dynamic linker).
#ifndef FPDRIVER_CAPTURE_DEPS_H
#define FPDRIVER_CAPTURE_DEPS_H

#include <cstdint>

extern "C" {

// Share (0..100) of the image covered by the finger; 0 beyond 50x62 blocks.
int CalcFingerArea_KR71(const uint8_t* image, int width, int height);

void* pvInitRFDAlg(char* reserved, int* status);
int pvGetRFDAlgVersion(char* out);
int pvFingerResidualWithLevel(void* handle, unsigned char* image, int width, int height,
                              int level, int* result);
int pvFreeRFDAlg(void* handle);

void* pvInitLFDAlg(char* reserved, int* status);
int pvGetLFDAlgVersion(char* out);
int pvFingerLiveWithLevel(void* handle, unsigned char* image, int width, int height, int level,
                          int* result);
int pvFreeLFDAlg(void* handle);

}  // extern "C"

#endif  // FPDRIVER_CAPTURE_DEPS_H
