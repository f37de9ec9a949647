// The 1:1 kv matcher: its records, its state, its work area, its tables and
// the declarations of every stage.
//
// The matcher compares two ID-card templates in integers: positions are pixels
// of the 256 x 360 frame (x 0..255, y 0..511), directions are bytes of 1/256
// turn, squared distances are plain integers and scores are 16.16 fixed point.
// All lists live in a work area with fixed capacities that each comparison
// allocates for itself, and every table is constant or, for the length
// windows, published whole and never changed afterwards, so comparisons may
// run on several threads at once.
#ifndef FPALGO_MATCH_KV_TYPES_H
#define FPALGO_MATCH_KV_TYPES_H

#include <cstddef>
#include <cstdint>

#include "fpalgo_engine.h"

// ---------------------------------------------------------------------------
// Capacities
// ---------------------------------------------------------------------------
constexpr int kKvMaxMinutiae = 112;     // minutiae kept per set
constexpr int kKvPairMinutiae = 128;    // minutiae that take part in pairs
constexpr int kKvMaxSingular = 3;       // singular points read per set
constexpr int kKvMaxPairs = 1399;       // pairs per list (plus an end record)
constexpr int kKvMaxMatches = 1399;     // correspondences (plus an end record)
constexpr int kKvMaxKeys = kKvMaxMinutiae * (kKvMaxMinutiae - 1) / 2;  // 6216
constexpr int kKvPairLimit = 350;       // pairs that the normalisers count
constexpr int kKvMaxCandidates = 8;     // rotation candidates (plus -1)
constexpr int kKvMaxTried = 16;         // rotations tried per pass
constexpr int kKvWorkAreaSize = 163840; // bytes of the work area at most
constexpr uint32_t kKvRefCut = 143641;  // 379^2: longest reference pair
constexpr uint32_t kKvOtherCut = 72900; // 270^2: longest other pair of pass 1
constexpr int32_t kKvEndMark = -1;      // squared length of a list's end record
constexpr int8_t kKvMatchEnd = -18;     // 0xEE: active byte after the last match
constexpr int32_t kKvDimensionA = 34;   // default dimensions of the length windows
constexpr int32_t kKvDimensionB = 202;

// Squared-length window of a pair length: [L^2 - lower, L^2 + upper].
struct KvSquareDelta {
    uint16_t lower;
    uint16_t upper;
};

// ---------------------------------------------------------------------------
// Records (16 bytes each; y and x first so that kvAlloc1 moves either kind)
// ---------------------------------------------------------------------------

// One minutia of a set.
struct MinutiaEx {
    int32_t y;            // row 0..511
    int32_t x;            // column 0..255
    uint8_t direction;    // 1/256 turn
    uint8_t flags[3];     // working marks of the verification; 0 after unpacking
    uint8_t cls;          // 63 after unpacking, carried along unchanged
    uint8_t spare[2];
    uint8_t curvature;    // weight written by kvTT2013_U; 16 without a neighbour
};
static_assert(sizeof(MinutiaEx) == 16, "MinutiaEx is 16 bytes");

// One singular point. type: 1 = one direction (compared by the pairing),
// 0xFF = three directions (compared by the verification), other = position only.
struct SingularEx {
    int32_t y;
    int32_t x;
    uint8_t dir[3];
    uint8_t spare;
    uint8_t distance;     // working fields of the passes, 0 after unpacking
    uint8_t type;
    uint8_t weight;
    uint8_t partner;
};
static_assert(sizeof(SingularEx) == 16, "SingularEx is 16 bytes");

// One side of a comparison.
struct MinutiaSetEx {
    int32_t count;        // kept minutiae; 0 while the set is the reference (see stashedCount)
    int32_t singularCount;
    uint8_t quality;      // template quality, 0 -> 32 and 20 -> 40
    MinutiaEx* minutiae;  // kKvMaxMinutiae records inside the state
    SingularEx* singulars;// kKvMaxSingular records inside the state
};

// A pair (i, j) of one set's y-sorted minutiae, i < j.
// angles: byte 0 = (dir_i - D + 12), byte 1 = 0x0F, byte 2 = (dir_j - D - 116),
// byte 3 = 0x0F (0x8F when completed by the correspondence search).
struct PairEx {
    int32_t d2;           // squared length; kKvEndMark in the record ending a list
    uint16_t length;      // ceil(sqrt(d2)) (at least 2 in lists built by kvRemove0)
    uint16_t spare;
    uint32_t angles;
    uint8_t i;
    uint8_t j;
    uint8_t relJ;         // copy of byte 2 of angles
    uint8_t direction;    // D = direction of the vector from minutia i to minutia j
};
static_assert(sizeof(PairEx) == 16, "PairEx is 16 bytes");

// One correspondence between an other-set pair and a reference pair.
struct PairMatchEx {
    uint8_t otherI;       // other minutia matched to refI
    uint8_t otherJ;       // other minutia matched to refJ
    uint8_t weight1;      // agreement weight of the first relative angle, 8..20
    uint8_t otherDir;     // other pair direction as matched (+128 when reversed)
    uint8_t refI;
    uint8_t refJ;
    uint8_t refAngle;     // relJ of the reference pair
    uint8_t refDir;       // direction of the reference pair
    uint8_t weight2;      // agreement weight of the second relative angle, 8..20
    int8_t active;        // 0 when written; set per rotation; kKvMatchEnd after the last
    uint8_t verified;     // weight written by kvTestMEx, 0 when written
    uint8_t spare;
    uint16_t refOffset;   // 16 * index of the reference pair in its list
    uint16_t otherOffset; // 16 * index of the other pair in its list
};
static_assert(sizeof(PairMatchEx) == 16, "PairMatchEx is 16 bytes");

// The correspondence list with the rotation histogram and its windowed sums.
struct KvCorrespondenceArea {
    PairMatchEx list[kKvMaxMatches + 1];
    int32_t hist[256];    // rotation votes
    int32_t sums[256];    // 11-bin windowed sums of hist
};

// Singular-point pairing: slot 0 the best pair of type-1 points, slots 1 and 2
// the first two pairs of equal other type. An empty slot holds two nulls.
struct KvSingularPair {
    const SingularEx* ref;
    const SingularEx* other;
};
struct KvSingularSlots {
    KvSingularPair slot[3];
};

// Bounding box of a y-sorted set.
struct KvBox {
    int32_t minX;
    int32_t maxX;
    int32_t firstY;
    int32_t lastY;
};

// One minutia pair resolved by kvNewPoints (other index, reference index, weight).
struct KvPairedMinutia {
    uint8_t other;
    uint8_t ref;
    uint16_t weight;
};

// Pairing table of kvNewPoints: one slot per reference minutia, overflow slots
// appended after the reference count.
struct KvPairSlot {
    int32_t weight;
    uint16_t other;       // 0xFFFF when empty
    uint16_t link;        // index of the next slot of the chain, 0 for none
};
struct KvOtherEntry {
    uint8_t self;
    uint8_t ref;          // chosen reference minutia, 0xFF for none
    uint16_t weight;
};

// Work tables of the rotation loop (alignment, refinement, verification, vote
// maps). The second half of the matcher owns this block and may extend it.
struct KvLoopTables {
    MinutiaEx rotated[kKvMaxMinutiae];       // the other set, rotated and moved
    SingularEx rotatedSingular[kKvMaxSingular];
    int32_t shiftX[1024];                    // translation histograms
    int32_t shiftY[1024];
    KvPairSlot slots[kKvMaxMinutiae + 2 * kKvMaxMatches + 2];
    KvOtherEntry others[kKvMaxMinutiae];
    KvPairedMinutia paired[kKvMaxMinutiae];  // resolved minutia pairs
    int32_t affine[6];                       // 16.16 map a, b, c, d, e, f of the refinement
    // The vote maps of the verification live in its own frame (KvVoteMaps).
};

// The work area of one comparison. The other set's keys have a region of their
// own, so they survive the rotation loop until pass 1 prepares pass 2.
struct KvWorkArea {
    PairEx refPairs[kKvMaxPairs + 1];        // reference list of pass 1
    uint32_t keys[kKvMaxKeys];               // packed pair keys of the set being listed
    PairEx otherPairs[kKvMaxPairs + 1];      // other list of pass 1, reference list of pass 2
    KvCorrespondenceArea corr;               // correspondences of the running pass
    uint8_t guardHigh[32];                   // 0xFF, written when bound
    uint8_t guardLow[32];                    // 0, written when bound
    KvLoopTables loop;
};
static_assert(sizeof(KvWorkArea) <= kKvWorkAreaSize, "the work area fits 163840 bytes");

// The matcher state, zero-filled on the caller's stack for each comparison.
struct MatchingEx {
    MinutiaSetEx first;            // template a: the reference of pass 1
    MinutiaSetEx second;           // template b
    KvWorkArea* work;              // the bound work area, else null
    KvWorkArea* ownedWork;         // the area kvCreateMatchingEx allocated, freed by kvDeleteMatchingEx
    int32_t stashedCount;          // count of the set that is the reference in the running pass
    int32_t rawScore;              // 16.16 result of the comparison
    const uint8_t* distWeights;    // cOffset2DPoints12
    int32_t distWeightsLength;     // 128
    int32_t shiftTolerance;        // 13
    int32_t pairWindow;            // 12
    int8_t voteInit[2];            // 2 and 0: initial values for the verification
    int32_t bandLow;               // 24: pass 2 runs for pass-1 results in
    int32_t bandHigh;              // 250:   [24 * 32, 250 * 32]
    int32_t bestRotation;          // rotation of the last pass's result

    // Pass 1: reference list of the first set.
    PairEx* refPairs;
    int32_t refPairCount;          // <= 1399
    uint32_t refCut;               // 379^2 before building, then longest d2 + its upper tolerance

    // Pass 1: the other set's keys and list.
    PairEx* otherPairs;
    uint32_t* otherKeys;
    int32_t otherKeyCount;         // KB
    int32_t otherPairCount;        // h: decoded and sorted pairs of the other list
    int32_t pairLimit;             // P: pair limit of kvNewPoints
    int32_t consumed1;             // other pairs consumed by the correspondence search

    KvBox box1;                    // first set
    KvBox box2;                    // second set (recorded when pass 2 is prepared)

    // Pass 2, prepared by pass 1.
    PairEx* p2Ref;                 // reference list (the second set's pairs)
    PairEx* p2Other;               // other list (the first set's reference list)
    KvCorrespondenceArea* p2Corr;  // correspondence area
    int32_t p2RefCount;            // G
    int32_t p2OtherCount;          // pairs of the first set that pass 2 walks; non-zero: pass 2 runs
    int32_t p2Consumed;
    uint32_t p2Cut;
    int32_t p2Limit;               // <= 350

    MinutiaEx store1[kKvMaxMinutiae];
    MinutiaEx store2[kKvMaxMinutiae];
    SingularEx singular1[kKvMaxSingular];
    SingularEx singular2[kKvMaxSingular];
};

// Frame size; the rotation centre is (g_iImageSize / 2, g_iImageSize / 2).
constexpr int32_t g_iImageSize = 360;

// Binds a caller's work area to the state (guards written, list pointers set).
void kv_bind_work_area(MatchingEx* state, KvWorkArea* work);

// ---------------------------------------------------------------------------
// Tables (all built at compile time or given as literals)
// ---------------------------------------------------------------------------
// Tables given by a rule are generated at compile time.  Each is exported
// with the layout of a plain array (a C caller declares `T name[N]` and reads
// the table itself); C++ code indexes it like the array it converts to.
template <typename T, std::size_t N>
struct KvTable {
    T v[N];
    constexpr operator const T*() const { return v; }
};
extern FP_EXPORT const KvTable<uint32_t, 2049> dwMulMap24;         // (x * entry k) >> 24 ~ x / k
// The length windows of the dimensions set last (kvSetMatchingDimension),
// for callers that read the table; the matcher reads kv_square_delta().
extern FP_EXPORT KvTable<KvSquareDelta, 512> wSquareDeltaMap;
extern FP_EXPORT const KvTable<uint8_t, 64 * 64> atans_map;        // first-octant arc-tangent, 1/256 turn
extern FP_EXPORT const KvTable<uint8_t, 1232> sqrt35Smap;          // ceil(sqrt(i)), i < 1226
extern FP_EXPORT const KvTable<uint8_t, 512> dir360to256;          // degrees to matcher directions
extern FP_EXPORT const KvTable<int16_t, 256> sin_x16384;           // 16384 * sin(2 pi k / 256)
extern FP_EXPORT const KvTable<int8_t, 512> dirYX;    // y of direction k on the square of half-side 50, at [2k]
extern FP_EXPORT const KvTable<int8_t, 512> byte_161; // x of direction k on the same square, at [2k]
extern FP_EXPORT const KvTable<uint8_t, 39> cAnglePoints1;
extern FP_EXPORT const KvTable<uint8_t, 256> rotation_range;       // 255 for plausible rotations
extern FP_EXPORT const uint8_t cAnglePoints4[32];
extern FP_EXPORT const uint8_t cAnglePoints4_[16];
extern FP_EXPORT const uint8_t byte_127[25];
extern FP_EXPORT const uint8_t cOffset2DPoints12[128];
extern FP_EXPORT const uint8_t l_GoodOnD[136];
// Defined with the alignment search (second half).
extern FP_EXPORT const KvTable<uint8_t, 512> d3d;
extern FP_EXPORT const KvTable<int16_t, 760> wBadOnL;

// The length windows every stage reads: 512 entries, never changed once
// published. Those of the comparison running on the calling thread (taken
// when kvMatchEx began, so that a change of dimensions on another thread
// never reaches a comparison half way), else those of the dimensions set last.
const KvSquareDelta* kv_square_delta();
// Holds the windows in use for the comparison on the calling thread while it lives.
class KvComparisonWindows {
public:
    KvComparisonWindows();
    ~KvComparisonWindows();
    KvComparisonWindows(const KvComparisonWindows&) = delete;
    KvComparisonWindows& operator=(const KvComparisonWindows&) = delete;

private:
    const KvSquareDelta* saved_;
};

// ---------------------------------------------------------------------------
// Steps of a pass without a name of their own (C++ linkage)
// ---------------------------------------------------------------------------
// Pass 1, step 1: the other set's pair list against the reference list. Sets
// otherKeyCount, otherPairCount and pairLimit; returns the number of pairs.
int kv_other_list_pass1(MatchingEx* state);
// End of pass 1: prepares the exchanged lists of pass 2 (sets p2OtherCount).
void kv_prepare_pass2(MatchingEx* state);
// kvComp2 over a histogram whose bins outside lowest..highest are all 0.
int kv_shift_peaks(int32_t* hist, int32_t* peaks, int lowest, int highest);

// The second-half stages that the rotation loop of Match1old_new calls are
// declared with the rest of the matcher in the public header.

#endif  // FPALGO_MATCH_KV_TYPES_H
