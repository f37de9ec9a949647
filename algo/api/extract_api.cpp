// Extraction entry points: size window, private work copy, the pipeline,
// the ISO 2005 record with or without its spectral area, and the conversion
// to the requested template format.
#include <cstring>

#include "extract/block_grid.h"
#include "fpalgo_engine.h"
#include "work_copy.h"

namespace {

// The record's bytes from offset 301 to the end of the FP_TEMPLATE_SIZE record form the spectral
// area. KV_FP_FeatureExtract_ISO copies this area from the pipeline's record, and
// FP_FeatureExtract_ISO zeroes it unless flag is 1.
constexpr int kSpectrumStart = 301;
constexpr int kSpectrumSize = FP_TEMPLATE_SIZE - kSpectrumStart;  // 723
constexpr int kMarkerOffset = 12;                            // capture-equipment field
// These values go in the first two unnamed arguments of the extraction calls; both
// KV_FP_FeatureExtract_ISO and FP_FeatureExtract_ISO ignore those arguments.
constexpr int kProducerA = 18, kProducerB = 99;

}  // namespace

// The pipeline writes a full record and a quality value into a zeroed local buffer, and
// MergeTZTISO_170227 writes out from it. A null image gives -2, and a null out or a size outside
// the window gives -1. The result is 1 when the writer reports a positive count and -1 otherwise.
extern "C" int KV_FP_FeatureExtract_ISO(int, int, uint8_t* image, int width, int height,
                                        uint8_t* out) {
    if (!image) return -2;
    if (!out || !fpx::size_in_window(width, height)) return -1;
    uint8_t record[FP_TEMPLATE_SIZE] = {0};
    int quality = 0;
    // A failed pipeline leaves the record empty and the writer finds too few minutiae.
    pv_EnrollTemplate(image, width, height, record, &quality);
    const int n = MergeTZTISO_170227(record, out, quality, width, height);
    // Runs after the writer whatever count it reported, so the spectral area of out always comes
    // from the pipeline's record.
    std::memcpy(out + kSpectrumStart, record + kSpectrumStart, kSpectrumSize);
    return n > 0 ? 1 : -1;
}

extern "C" int FP_FeatureExtract_ISO(int, int, uint8_t* image, int width, int height,
                                     uint8_t* out, int flag) {
    // A null out fails first. The size is checked only when an image is given, so a null image
    // with any size reaches the -2 below.
    if (!out || (image && !fpx::size_in_window(width, height))) return -1;
    if (!image) return -2;
    // Extraction goes through a zeroed local record, so out receives all FP_TEMPLATE_SIZE bytes
    // even when extraction fails.
    uint8_t local[FP_TEMPLATE_SIZE] = {0};
    const int result = KV_FP_FeatureExtract_ISO(kProducerA, kProducerB, image, width, height, local);
    std::memcpy(out, local, FP_TEMPLATE_SIZE);
    // Flag 1 keeps the spectral area and puts two fixed bytes in the marker field; any other flag
    // keeps the marker field as extracted and zeroes the spectral area.
    if (flag == 1) {
        out[kMarkerOffset] = 0x12;
        out[kMarkerOffset + 1] = 0x34;
    } else {
        std::memset(out + kSpectrumStart, 0, kSpectrumSize);
    }
    // The extraction result is returned unchanged, and out has been written in every case.
    return result;
}

extern "C" int pvGetTz_ISO(const uint8_t* image, int width, int height, uint8_t* tz, int flag) {
    // Size is judged before the null checks, so a null image with a bad size reports
    // ALGO_ERR_IMAGE_SIZE.
    if (!fpx::size_in_window(width, height)) return ALGO_ERR_IMAGE_SIZE;
    if (!image || !tz) return ALGO_ERR_PARAM;
    // FP_FeatureExtract_ISO takes a writable pointer, so extraction runs on a WorkCopy of the
    // caller's const pixels. A null data() means the copy could not be made.
    fpapi::WorkCopy copy(image, width, height);
    if (!copy.data()) return ALGO_ERR_MEMORY;
    const int r = FP_FeatureExtract_ISO(kProducerA, 0, copy.data(), copy.width(), copy.height(), tz, flag);
    return r == 1 ? FP_OK : ALGO_ERR_EXTRACT;
}

// Extracts through pvGetTz_ISO into a local record and returns its error as it is, then writes tz
// in the requested format. An unknown format gives ALGO_ERR_PARAM only after extraction has run,
// and tz is left unwritten.
extern "C" int pvFingerprintFeatureExtract(int format, const uint8_t* image, int width, int height,
                                           uint8_t* tz, int flag) {
    if (!tz) return ALGO_ERR_PARAM;
    uint8_t local[FP_TEMPLATE_SIZE] = {0};
    const int r = pvGetTz_ISO(image, width, height, local, flag);
    if (r != FP_OK) return r;
    // The conversion's own result is not reported.
    switch (format) {
        case FP_FORMAT_IDCARD: pvTransISO2005_IDCard(local, tz); break;
        case FP_FORMAT_ANSI2004: pvTransISO2005_ANSI2004(local, tz); break;
        case FP_FORMAT_ANSI2009: pvTransISO2005_ANSI2009(local, tz); break;
        // ISO 2005 needs no conversion, so the whole FP_TEMPLATE_SIZE record is copied.
        case FP_FORMAT_ISO2005: std::memcpy(tz, local, FP_TEMPLATE_SIZE); break;
        case FP_FORMAT_ISO2011: pvTransISO2005_ISO2011(local, tz); break;
        case FP_FORMAT_ISOONCARD: pvTransISO2005_ISOonCard(local, tz); break;
        default: return ALGO_ERR_PARAM;
    }
    return FP_OK;
}

// Each wrapper fixes one format and passes everything else to pvFingerprintFeatureExtract.
extern "C" int pvGetTz_ID(const uint8_t* image, int width, int height, uint8_t* tz, int flag) {
    return pvFingerprintFeatureExtract(FP_FORMAT_IDCARD, image, width, height, tz, flag);
}
extern "C" int pvGetTz_ANSI(const uint8_t* image, int width, int height, uint8_t* tz, int flag) {
    return pvFingerprintFeatureExtract(FP_FORMAT_ANSI2004, image, width, height, tz, flag);
}
extern "C" int pvGetTz_ANSI_V2009(const uint8_t* image, int width, int height, uint8_t* tz, int flag) {
    return pvFingerprintFeatureExtract(FP_FORMAT_ANSI2009, image, width, height, tz, flag);
}
extern "C" int pvGetTz_ISO_V2005(const uint8_t* image, int width, int height, uint8_t* tz, int flag) {
    return pvFingerprintFeatureExtract(FP_FORMAT_ISO2005, image, width, height, tz, flag);
}
extern "C" int pvGetTz_ISO_V2011(const uint8_t* image, int width, int height, uint8_t* tz, int flag) {
    return pvFingerprintFeatureExtract(FP_FORMAT_ISO2011, image, width, height, tz, flag);
}
extern "C" int pvGetTz_ISO_OnCard(const uint8_t* image, int width, int height, uint8_t* tz, int flag) {
    return pvFingerprintFeatureExtract(FP_FORMAT_ISOONCARD, image, width, height, tz, flag);
}

// Every failed check gives -9. FP_FeatureExtract's own result is not examined; only a nonzero
// result from TransTzIDtoISO counts as success.
extern "C" int pvGetTz_ISO_Dev(uint8_t* image, int width, int height, uint8_t* iso) {
    // The pipeline works on the caller's pixels here, so the window guards its buffers.
    if (!image || !iso || !fpx::size_in_window(width, height)) return -9;
    // The ID-card template is built in a zeroed FP_IDCARD_SIZE buffer before it is converted into
    // iso.
    uint8_t card[FP_IDCARD_SIZE] = {0};
    FP_FeatureExtract(kProducerA, 0, image, width, height, card);
    // The card is in the 140511 dialect, which the ID-card reader recognises.
    return TransTzIDtoISO(card, iso, 256, 360) != 0 ? 1 : -9;
}
