// The older extraction to the 512-byte ID card: the pipeline's minutia string
// written in the 140511 dialect with the quality mark and CRC. An extraction
// that finds nothing still returns 1 and leaves the empty template.
#include <cstring>

#include "fpalgo_engine.h"
#include "kit/bytes.h"

namespace {

void write_empty_card(int codeA, int codeB, uint8_t* out) {
    uint8_t native[FP_TEMPLATE_SIZE];
    std::memset(native, 0, sizeof native);
    TransTemplet04TX(native, out, codeA, codeB, 2);
}

}  // namespace

extern "C" int KV_FP_FeatureExtract(int a, int b, uint8_t* image, int width, int height,
                                    uint8_t* out) {
    if (!image || !out) return -2;
    write_empty_card(a, b, out);
    uint8_t record[FP_TEMPLATE_SIZE];
    std::memset(record, 0, sizeof record);
    int quality = 0;
    if (pv_EnrollTemplate(image, width, height, record, &quality) != 0) return 1;
    const int e = MergeTZTStandardTZ140511(nullptr, record, a, b, out);
    out[6] = static_cast<uint8_t>(quality);
    AdjustTzQuality(out);
    out[FP_IDCARD_SIZE - 1] = CRC8_BlockChecksum(out, FP_IDCARD_SIZE - 1);
    if (e != 0) write_empty_card(a, b, out);
    return 1;
}

extern "C" int FP_FeatureExtract(int, int, uint8_t* image, int width, int height, uint8_t* out) {
    if (!image || !out) return -2;
    uint8_t local[FP_IDCARD_SIZE];
    std::memset(local, 0, sizeof local);
    const int r = KV_FP_FeatureExtract(18, 99, image, width, height, local);
    std::memcpy(out, local, sizeof local);
    return r;
}
