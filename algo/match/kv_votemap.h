// Vote maps of the kv verification: soft votes of agreement and disagreement
// on coarse grids of the 512 x 512 pixel plane, and the region step that
// turns them into the three values the score combination reads.
//
// Each map keeps its values in int32 cells with a margin as wide as the
// kernels, so that a vote from any point of the plane stays inside the map;
// the hull marks and region labels live in their own byte array, apart from
// the values, so that neither can change the other.
#ifndef FPALGO_MATCH_KV_VOTEMAP_H
#define FPALGO_MATCH_KV_VOTEMAP_H

#include <cstdint>

#include "fpalgo_engine.h"

namespace kvmap {

constexpr int kCells = 64;                   // 8-pixel cells across the plane
constexpr int kMargin = 6;                   // reach of the 8-pixel kernels
constexpr int kStride = kCells + 2 * kMargin;
constexpr int kCoarseCells = 32;             // 16-pixel cells
constexpr int kCoarseMargin = 5;             // reach of the coarse kernel
constexpr int kCoarseStride = kCoarseCells + 2 * kCoarseMargin;

constexpr int32_t kBase = 0x7FFF;            // neutral value of a counting cell
constexpr uint8_t kMark = 128;               // hull cell not yet labelled
constexpr uint8_t kFirstLabel = 129;
constexpr uint8_t kLastLabel = 255;

// Kernel weights at a row and column offset from the centre cell.
int AgreeKernel(int dr, int dc);   // peak 112, radius sqrt(41)
int AgreeKernelS(int dr, int dc);  // peak 84, radius sqrt(41)
int CoarseKernel(int dr, int dc);  // the 6 x 6 coarse table, mirrored

}  // namespace kvmap

// The three maps and the label array; cell (column c, row r) of the 8-pixel
// maps for -kMargin <= c, r < kCells + kMargin.
struct KvVoteMaps {
    int32_t agree[kvmap::kStride * kvmap::kStride];
    int32_t disagree[kvmap::kStride * kvmap::kStride];
    int32_t coarse[kvmap::kCoarseStride * kvmap::kCoarseStride];
    uint8_t label[kvmap::kStride * kvmap::kStride];

    static int at(int c, int r) {
        return (r + kvmap::kMargin) * kvmap::kStride + c + kvmap::kMargin;
    }
    static int coarse_at(int c, int r) {
        return (r + kvmap::kCoarseMargin) * kvmap::kCoarseStride + c + kvmap::kCoarseMargin;
    }
};

// The kernels, the region step and the fill are declared in fpalgo.h.

#endif  // FPALGO_MATCH_KV_VOTEMAP_H
