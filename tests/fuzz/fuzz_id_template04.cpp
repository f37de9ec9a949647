// ID matcher on hostile native templates: the four Template04 decoders, the
// detailed match (both orders and the preloaded-probe mode), the preload and
// the quick match in every mode, and the finger merge.  The first byte holds
// flags that make the input pass the checks that random bytes rarely pass
// (type byte, byte-sum, a frame below 1000, angles below 360), so that the
// matchers behind them are reached.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fpalgo_engine.h"

namespace {

void shape(std::vector<uint8_t>& t, uint8_t flags) {
    if (flags & 1) t[0] = 4;
    if (flags & 2) t[2] = static_cast<uint8_t>(t[2] % 101);
    if (flags & 4) {
        const int w = ((t[52] << 8) | t[53]) % 1000, h = ((t[54] << 8) | t[55]) % 1000;
        t[52] = static_cast<uint8_t>(w >> 8);
        t[53] = static_cast<uint8_t>(w);
        t[54] = static_cast<uint8_t>(h >> 8);
        t[55] = static_cast<uint8_t>(h);
    }
    if (flags & 8)
        for (int i = 0; i < 38; ++i) {
            uint8_t* p = t.data() + 56 + 4 * i;
            const int a = (((p[2] & 1) << 8) | p[3]) % 360;
            p[2] = static_cast<uint8_t>((p[2] & 0xFE) | (a >> 8));
            p[3] = static_cast<uint8_t>(a);
        }
    if (flags & 16) {
        unsigned s = 0;
        for (std::size_t i = 0; i < t.size(); ++i) s += i == 3 ? 0 : t[i];
        t[3] = static_cast<uint8_t>(s);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t flags = data[0];
    std::vector<uint8_t> a(1024, 0), b(1024, 0);
    const size_t body = size - 1;
    std::memcpy(a.data(), data + 1, body < 1024 ? body : 1024);
    if (body > 1024) std::memcpy(b.data(), data + 1025, body - 1024 < 1024 ? body - 1024 : 1024);
    else std::memcpy(b.data(), a.data(), 1024);
    shape(a, flags | 31);
    shape(b, (flags & 0x20) ? flags : (flags | 31));

    TzdStruct_ID d;
    BufferRef ra{a.data(), 1024}, rb{b.data(), 1024};
    DecodeTemp_ID(&ra, &d);
    DecodeTemp_ID_AdjustSize(&ra, &d);
    Q_DecodeTemp_ID(&ra, &d);
    Q_DecodeTemp_ID_AdjustSize(&ra, &d);

    std::vector<uint8_t> scratch(102400, 0);
    BufferRef rs{scratch.data(), 102400};
    Match_ID(&ra, &rb, &rs);
    Match_ID(&rb, &ra, &rs);
    if (Q_LoadFeature_ID(&ra, &rs)) Match_ID(nullptr, &rb, &rs);
    Q_LoadFeature_ID(&ra, &rs);
    for (int16_t mode = 0; mode <= 5; ++mode) Q_QuickMatch_ID(&rb, &rs, mode);
    Q_LoadFeature_ID(&rb, &rs);
    Q_QuickMatch_ID(&ra, &rs, 1);

    std::vector<uint8_t> both(a);
    both.insert(both.end(), b.begin(), b.end());
    std::vector<uint8_t> out(1024);
    KVFingerMerge_ID(both.data(), 2, out.data(), scratch.data());
    return 0;
}
