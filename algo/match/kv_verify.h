// Verification of one aligned candidate: compact lists, pairing by position
// and direction, area tests, neighbour penalty and the final combination.
//
// Working marks (MinutiaEx::flags) during one verification:
//   reference set record: [0] area mark, then its partner weight; [1] index in
//                         the reference compact list (kNoIndex when not listed)
//   other set record:     [1] index in the other compact list
//   compact entries:      [0] partner weight g; [1] inside mark, or for a
//                         paired reference entry the index of its partner in
//                         the other compact list
#ifndef FPALGO_MATCH_KV_VERIFY_H
#define FPALGO_MATCH_KV_VERIFY_H

#include <cstdint>

#include "fpalgo_engine.h"
#include "match/kv_types.h"
#include "match/kv_votemap.h"

constexpr uint8_t kKvNoIndex = 0xFF;
constexpr int kKvFlagWeight = 0;  // area mark / partner weight
constexpr int kKvFlagLink = 1;    // compact index / inside mark / partner index

// Boxes of one verification (inclusive pixel bounds).
struct KvRegion {
    int32_t x0, y0, x1, y1;         // overlap of the two sets' boxes
};

// One entry of a neighbour list: position, direction and class; a y of
// kKvNearEnd ends the list.
struct KvNear {
    int32_t y;
    int32_t x;
    uint8_t direction;
    uint8_t cls;
};
constexpr int32_t kKvNearEnd = 0x7FF;

// A matched pair of singular points voting on the agreement map at its midpoint.
struct KvSingularVote {
    int32_t x, y;
    int32_t weight;
};

// The stages themselves are declared in fpalgo.h (kv matcher, second half).

#endif  // FPALGO_MATCH_KV_VERIFY_H
