// Until the codec lands: every call fails and reports no output.
#include "jpegcodec.h"

extern "C" {
int jpegCompress(const unsigned char*, int, int, unsigned char*, int, int* outLen) {
    if (outLen) *outLen = 0;
    return -1;
}
int jpegDecompress(unsigned char*, int, int*, int*, int*, int*) { return -1; }
}
