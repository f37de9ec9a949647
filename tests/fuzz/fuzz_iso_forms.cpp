// ISO 2005 records of arbitrary content into every form the library
// converts them to, through the converters and the judged entry points.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fpalgo_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> iso(1024, 0);
    std::memcpy(iso.data(), data, size < 1024 ? size : 1024);
    std::vector<uint8_t> out(1024), id(512), card(114);
    TransTzISOtoID(iso.data(), id.data());
    TransTempletISOT04(iso.data(), out.data());
    // Offsets of any int value, from the last bytes (which no converter reads
    // as part of the record).
    int32_t dx, dy;
    std::memcpy(&dx, &iso[1016], 4);
    std::memcpy(&dy, &iso[1020], 4);
    TransTempletISOT04_AdjustSize(iso.data(), out.data(), dx, dy);
    pvTransTemplet_IsoToAnsi_fft(iso.data(), out.data(), 1);
    pvTransTemplet_IsoToCard(iso.data(), card.data());
    pvTransISO2005_IDCard(iso.data(), id.data());
    pvTransISO2005_ANSI2009(iso.data(), out.data());
    pvTransISO2005_ISOonCard(iso.data(), card.data());
    for (int f = 0; f <= 7; ++f) pvFeatureFormatJudge(f, iso.data());
    pvJudgeISO(iso.data(), 256, 360);
    return 0;
}
