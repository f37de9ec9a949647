// The three QB string readers on arbitrary strings held in a 520-byte buffer
// (the Minex writer's length): no reader may go past it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fpalgo_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> s(520, 0);
    if (size > 0) std::memcpy(s.data(), data, std::min<size_t>(size, s.size()));
    TzdStruct t;
    std::memset(&t, 0, sizeof t);
    TransQBTtzdStruct180627_Minex(&t, s.data());
    if (t.count < 0 || t.count > TZD_CAPACITY) __builtin_trap();
    std::memset(&t, 0, sizeof t);
    TransQBTtzdStruct140511(&t, s.data());
    if (t.count > QB_MAX_MINUTIAE) __builtin_trap();
    std::memset(&t, 0, sizeof t);
    TransQBTtzdStruct(&t, s.data());
    if (t.count < 0 || t.count > TZD_CAPACITY) __builtin_trap();
    return 0;
}
