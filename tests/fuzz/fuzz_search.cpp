// A small gallery and a probe of arbitrary bytes through the 1:N search:
// every format and route must stay inside the count x 1024 bytes of the
// gallery (sized exactly, so any read past it is caught) and return -9, 0
// or a slot index.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fpalgo.h"
#include "fpalgo_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int format = 1 + data[0] % 7;
    const int count = 1 + data[1] % 4;
    const bool repeat = (data[1] & 0x80) != 0;
    data += 2;
    size -= 2;
    // The probe comes first so that short inputs still vary it; the slots
    // are filled from what follows, the rest of each stays zero.
    std::vector<uint8_t> probe(1024, 0), gallery(static_cast<size_t>(count) * 1024, 0);
    const size_t p = size < 1024 ? size : 1024;
    std::memcpy(probe.data(), data, p);
    const size_t g = size - p < gallery.size() ? size - p : gallery.size();
    std::memcpy(gallery.data(), data + p, g);
    // Slots that repeat the probe give the matchers something to agree on.
    if (repeat)
        for (int i = 0; i < count; i += 2) std::memcpy(&gallery[static_cast<size_t>(i) * 1024], probe.data(), 1024);
    std::vector<uint8_t> scratch(102400, 0);
    const int r = KVSearch_ALL(format, gallery.data(), count, probe.data(), scratch.data());
    if (r < -9 || r > count || (r < 0 && r != -9)) __builtin_trap();
    const int s = pvFingerprintFeatureSearch(format, gallery.data(), count, probe.data());
    if (s > count) __builtin_trap();
    return 0;
}
