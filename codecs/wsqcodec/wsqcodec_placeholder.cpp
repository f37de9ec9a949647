// Until the codec lands: every call fails and reports no output.
#include "wsqcodec.h"

extern "C" {
int wsq_encode_new(unsigned char*, int, int, int* outLen, int, float) {
    if (outLen) *outLen = 0;
    return -1;
}
int wsq_decode_new(unsigned char*, int, int*, int*, int*, int*) { return -1; }
}
