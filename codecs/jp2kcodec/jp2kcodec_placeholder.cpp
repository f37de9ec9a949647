// Until the codec lands: every call fails and reports no output.
#include "jp2kcodec.h"

extern "C" {
int kvRawCompressJp2k(const unsigned char*, int, int, int, int, unsigned char*, int* outLen) {
    if (outLen) *outLen = 0;
    return -1;
}
int kvRawDecompressJp2k(const unsigned char*, int, unsigned char*, int*, int*, int*) { return -1; }
}
