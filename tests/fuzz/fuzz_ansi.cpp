// ANSI 2004 / 2009 records and on-card forms of arbitrary content into ISO
// 2005 and the ID card, directly and through the judged entry points.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fpalgo_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> in(1024, 0), card(114, 0);
    std::memcpy(in.data(), data, size < 1024 ? size : 1024);
    std::memcpy(card.data(), data, size < 114 ? size : 114);
    std::vector<uint8_t> out(1024), id(512);
    pvTransTemplet_AnsiToIso_fft(in.data(), out.data());
    ANSI2009ToANSI2004(in.data(), out.data());
    ANSI2004ToANSI2009(in.data(), out.data());
    pvTransANSI2004_IDCard(in.data(), id.data());
    pvTransANSI2009_IDCard(in.data(), id.data());
    pvTransTemplet_CardToIso(card.data(), out.data());
    pvTransISOonCard_ISO2005(card.data(), out.data());
    return 0;
}
