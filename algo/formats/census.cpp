// Census of an ID card against a native template: the share of the card's
// minutiae that some minutia of the native template, brought to the card's
// scale, lies close to.  A diagnostic, not a matcher.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fpalgo.h"
#include "fpalgo_engine.h"

namespace {

constexpr int kNearXY = 3;      // pixels in x and in y
constexpr int kNearAngle = 5;   // degrees, either way round the circle

bool near(const TzdMinutia& a, const TzdMinutia& b) {
    if (std::abs(a.x - b.x) > kNearXY || std::abs(a.y - b.y) > kNearXY) return false;
    const int d = std::abs(a.angle - b.angle);
    return d <= kNearAngle || d >= 360 - kNearAngle;
}

// Per cent of the card's minutiae with a near native minutia; 0 for a card
// without minutiae.
int CensHist(const TzdStruct& card, const TzdStruct& native) {
    if (card.count <= 0) return 0;
    int hits = 0;
    for (int i = 0; i < card.count; ++i)
        for (int j = 0; j < native.count; ++j)
            if (near(card.minutiae[i], native.minutiae[j])) {
                ++hits;
                break;
            }
    return hits * 100 / card.count;
}

}  // namespace

extern "C" int CensusData(const uint8_t* id, const uint8_t* t) {
    if (id == nullptr || t == nullptr) return -1;
    TzdStruct native;
    std::memset(&native, 0, sizeof native);
    BufferRef ref{const_cast<uint8_t*>(t), FP_TEMPLATE_SIZE};
    if (!DecodeTemp_H4(&ref, &native)) return -1;
    // Half pixels scaled by 1.28 (32 / 25), rounded down.
    for (int j = 0; j < native.count; ++j) {
        native.minutiae[j].x = static_cast<int16_t>(32 * native.minutiae[j].x / 25);
        native.minutiae[j].y = static_cast<int16_t>(32 * native.minutiae[j].y / 25);
    }
    TzdStruct card;
    if (DecodeStandardTemplet(id, &card, 0) != 0) return -1;
    return CensHist(card, native);
}
