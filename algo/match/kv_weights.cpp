// Weights of the translation score: agreement of a correspondence by its
// angle-inconsistency sum, and the weight of counter-evidence by pair length.
// Both tables pass through their anchor rows and are interpolated linearly
// between them, so d3d falls monotonically and wBadOnL keeps the shape of
// its anchors (low for short pairs, a shallow dip near 80..100, steep growth
// beyond 250).
#include <cstdint>

#include "match/kv_types.h"

namespace {

struct Anchor {
    int at;
    int value;
};

template <typename T, std::size_t N>
using Table = KvTable<T, N>;

// Linear interpolation through the anchors, rounded to nearest; entries
// beyond the last anchor are 0.
template <typename T, std::size_t N, std::size_t A>
constexpr Table<T, N> interpolate(const Anchor (&anchors)[A]) {
    Table<T, N> t{};
    for (std::size_t k = 0; k + 1 < A; ++k) {
        const Anchor a = anchors[k], b = anchors[k + 1];
        const int span = b.at - a.at;
        for (int i = a.at; i <= b.at; ++i) {
            const int num = a.value * span + (b.value - a.value) * (i - a.at);
            t.v[i] = static_cast<T>((2 * num + span) / (2 * span));
        }
    }
    return t;
}

constexpr Anchor kAgreement[] = {{0, 255},   {1, 254},   {2, 253},   {4, 250},  {8, 243},  {16, 226},
                                 {32, 197},  {64, 161},  {100, 145}, {128, 140}, {200, 116}, {256, 91},
                                 {300, 91},  {350, 80},  {380, 69},  {399, 69}};
constexpr Anchor kCounter[] = {{0, 160},    {9, 160},    {10, 169},   {20, 253},   {40, 346},
                               {60, 359},   {80, 335},   {100, 334},  {150, 401},  {200, 581},
                               {250, 951},  {260, 1170}, {300, 2091}, {350, 3337}, {379, 4096}};

constexpr auto kD3d = interpolate<uint8_t, 512>(kAgreement);
constexpr auto kBadOnL = interpolate<int16_t, 760>(kCounter);

static_assert(kD3d.v[0] == 255 && kD3d.v[64] == 161 && kD3d.v[256] == 91 && kD3d.v[399] == 69 &&
                  kD3d.v[400] == 0,
              "d3d anchors");
static_assert(kBadOnL.v[5] == 160 && kBadOnL.v[80] == 335 && kBadOnL.v[379] == 4096 &&
                  kBadOnL.v[380] == 0,
              "wBadOnL anchors");

}  // namespace

const KvTable<uint8_t, 512> d3d = kD3d;
const KvTable<int16_t, 760> wBadOnL = kBadOnL;
