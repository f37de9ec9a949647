/* The public header is plain C: a C program links every exported name. */
#include <string.h>

#include "fplive.h"
#include "fplive_engine.h"

/* Each failed step returns its own code from 1 to 12, so the exit status names the first check
   that broke. */
int main(void) {
    char version[51];
    unsigned char bytes[3];
    char text[4];
    int status = 1, score = 0, result = 0;
    DetectorHandle lfd = pvInitLFDAlg(NULL, &status);
    DetectorHandle rfd = pvInitRFDAlg(NULL, NULL);
    if (!lfd || !rfd || status != 0) return 1;
    if (pvGetLFDAlgVersion(version) != 0 || strcmp(version, g_LFDAlgVersion) != 0) return 2;
    if (pvGetRFDAlgVersion(version) != 0 || strcmp(version, g_RFDAlgVersion) != 0) return 3;
    /* Every detector call gets a 1 by 1 image and must answer with the size error, never a result. */
    if (pvFingerLiveWithScore(lfd, bytes, 1, 1, &score) != LIVE_ERR_IMAGE_SIZE) return 4;
    if (pvFingerLiveWithLevel(lfd, bytes, 1, 1, 3, &result) != LIVE_ERR_IMAGE_SIZE) return 5;
    if (pvFingerResidualWithScore(rfd, bytes, 1, 1, &score) != LIVE_ERR_IMAGE_SIZE) return 6;
    if (pvFingerResidualWithLevel(rfd, bytes, 1, 1, 3, &result) != LIVE_ERR_IMAGE_SIZE) return 7;
    if (pvFreeLFDAlg(lfd) != 0 || pvFreeRFDAlg(rfd) != 0) return 8;
    if (length_g_kr71p_lfd() != g_kr71p_lfd_len || length_g_kr71p_rfd() != g_kr71p_rfd_len) return 9;
    if (g_kr71p_lfd_b64_len != g_kr71p_rfd_b64_len) return 10;
    /* The encode capacity is exactly 4, the encoded length of 3 bytes, with no room for a
       terminator. */
    if (B64Decode("QUJD", 4, bytes) != 3 || B64Encode(bytes, 3, text, 4) != 4) return 11;
    /* A round trip through both tables: the character at index 5 of the encode table must map back
       to 5. */
    if (g_b64DecTable[(unsigned char)g_b64EncTable[5]] != 5) return 12;
    (void)data_g_kr71p_lfd;
    (void)data_g_kr71p_rfd;
    return 0;
}
