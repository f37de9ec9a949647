// The older families' small members: version texts, the Begin/End pairs
// (which hold no state: each call of the library stands alone), the image
// match stubs, the quality of a 256 x 360 image and the half-turn of an ID
// card.  These families report success with 1.
#include <cstdint>
#include <cstring>

#include "fpalgo.h"
#include "fpalgo_engine.h"

namespace {

constexpr int kMajor = 14, kMinor = 1;  // "1401"
constexpr int kFailed = -9;
constexpr int kNullImage = -2;

}  // namespace

extern "C" {

int int_ascii(int n, char* out) {
    if (out == nullptr) return 1;
    if (n < 0 || n > 99) {
        out[0] = out[1] = '0';
        return 1;
    }
    out[0] = static_cast<char>('0' + n / 10);
    out[1] = static_cast<char>('0' + n % 10);
    return 0;
}

int KV_FP_GetVersion(char* buf) {
    if (buf == nullptr) return kNullImage;
    int_ascii(kMajor, buf);
    int_ascii(kMinor, buf + 2);
    return 1;
}

int KV_FP_Begin(void) { return 1; }
int KV_FP_End(void) { return 1; }
int KV_FP_ImageMatch(void) { return 1; }

int FP_GetVersion(char* buf) { return KV_FP_GetVersion(buf) == 1 ? 1 : kFailed; }
int FP_Begin(void) { return KV_FP_Begin() == 1 ? 1 : kFailed; }
int FP_End(void) { return KV_FP_End() == 1 ? 1 : kFailed; }
int FP_ImageMatch(void) { return 0; }

int FP_GetQualityScore(uint8_t* image, uint8_t* quality) {
    if (image == nullptr || quality == nullptr) return kNullImage;
    KVGetQualityScore(image, 256, 360, quality);
    return 1;
}

int RotateTZ(uint8_t* card) {
    if (card == nullptr) return -1;
    TzdStruct turned;
    // A card that does not decode is left as it is rather than rewritten
    // from an empty decoding.
    if (DecodeTzData_PV140511(card, &turned) != 0) return -1;
    CodeToStandard_PV140511(&turned, card);
    return 0;
}

}  // extern "C"
