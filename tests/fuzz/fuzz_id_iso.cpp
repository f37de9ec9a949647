// ID matcher's ISO 2005 readers on hostile records: both ISO decoders, the
// spectrum pairing and quick scores, the common frame of two records and the
// probe re-encoding behind it.  The first byte's bit 0 writes the record
// identifier so that the converters get past their first check.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fpalgo_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    std::vector<uint8_t> a(1024, 0), b(1024, 0);
    const size_t body = size - 1;
    std::memcpy(a.data(), data + 1, body < 1024 ? body : 1024);
    if (body > 1024) std::memcpy(b.data(), data + 1025, body - 1024 < 1024 ? body - 1024 : 1024);
    else std::memcpy(b.data(), a.data(), 1024);
    if (data[0] & 1)
        for (auto* r : {&a, &b}) std::memcpy(r->data(), "FMR\0 20\0", 8);

    TzdStruct_ID d;
    DecodeISO_T_PV(a.data(), &d);
    const int dx = static_cast<int8_t>(data[0]) * 300, dy = -dx;
    DecodeISO_T_PV_AdjustSize(a.data(), &d, dx, dy);

    BasePair pairs[38];
    FeatureMatchSpectrum(a.data(), b.data(), pairs, data[0] % 101);
    const FrameOffsets far{dx, dy, -dx, dy};
    QuickMatch_Spectrum_New_AdjustSize(b.data(), a.data(), &far);
    QuickMatch_Spectrum_New(b.data(), a.data());
    QuickMatch_Spectrum(b.data(), a.data());

    FrameOffsets off;
    std::vector<uint8_t> probe04(1024, 0), scratch(102400, 0);
    std::vector<uint8_t> pa = a, pb = b;
    KVGetNewDecodeTz(pa.data(), pb.data(), &off, probe04.data(), scratch.data(), 1);
    QuickMatch_Spectrum_New_AdjustSize(pb.data(), pa.data(), &off);
    KVQuickMatch_ID(probe04.data(), scratch.data());
    return 0;
}
