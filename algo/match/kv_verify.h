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

extern "C" {

// Compact lists and boxes of the region step; returns the number of
// reference compact entries. The lists have room for kKvMaxMinutiae entries.
int kvRM_New(MinutiaEx* otherCompact, int* otherCompactCount, MinutiaEx* refCompact,
             MinutiaEx* other, int otherCount, MinutiaEx* ref, int refCount, MatchingEx* state,
             KvRegion* overlap, int margin, int pass);
// Pairs the inside other entries with reference compact entries within the
// window; writes partner weights and indexes into the marks.
void kvMM(MinutiaEx* otherCompact, int otherCount, MinutiaEx* refCompact, int refCount,
          const uint8_t* distWeights, int distWeightsLength, int window);
// (y, x) pairs of n records, then the 0x7FFF end; out has room for 2n + 2.
void kvM2XY(int32_t* out, const MinutiaEx* first, const MinutiaEx* end);
// 1 when (x, y) lies inside the convex hull of the listed (y, x) points.
int kvT5(const int32_t* list, const int32_t* end, int x, int y);
// Neighbour list of the records within 35 pixels of the box; out has room
// for (end - first) + 1 entries.
void kvRangeM4(KvNear* out, const KvRegion* box, const MinutiaEx* first, const MinutiaEx* end);
// Direction-disagreement penalty of the records whose weight mark is 0.
int kvSearchNearsEx(const MinutiaEx* first, const MinutiaEx* end, const KvNear* list);

// Vote maps of one verification: returns V0 (agreement weight of the
// heaviest region), *v1 its area in cells, *v2 the cells where disagreement
// dominates. Reference compact entries with g > 1 are moved to the midpoint
// of their pair.
int kvDeleteGTEx2(int32_t* v1, int32_t* v2, const MinutiaEx* otherCompact, int otherCount,
                  MinutiaEx* refCompact, int refCount, const KvSingularVote* singular,
                  int singularCount, const KvRegion* overlap, KvVoteMaps* maps);

}  // extern "C"

#endif  // FPALGO_MATCH_KV_VERIFY_H
