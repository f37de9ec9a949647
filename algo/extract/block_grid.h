// Image size window of extraction and the 3x3-pixel block grid that the
// orientation and ridge-period maps share.
#ifndef FPALGO_EXTRACT_BLOCK_GRID_H
#define FPALGO_EXTRACT_BLOCK_GRID_H

#include <cstdint>

namespace fpx {

// Extraction and quality accept widths 150..812 and heights 166..1000.
constexpr int kMinWidth = 150;
constexpr int kMaxWidth = 812;
constexpr int kMinHeight = 166;
constexpr int kMaxHeight = 1000;

inline bool size_in_window(int width, int height) {
    return width >= kMinWidth && width <= kMaxWidth && height >= kMinHeight &&
           height <= kMaxHeight;
}

// Orientations run 0..119 in steps of 1.5 degrees; bit 7 marks background.
constexpr int kDirSteps = 120;
constexpr uint8_t kBackground = 0x80;

// The orientation of a map byte, always a valid row of the 120-row tables.
inline int map_dir(uint8_t b) {
    const int d = b & 0x7F;
    return d >= kDirSteps ? d - kDirSteps : d;
}
inline bool is_background(uint8_t b) { return (b & kBackground) != 0; }

// One map byte per block of 3x3 pixels; block (bx, by) covers pixels
// 3bx+1..3bx+3 by 3by+1..3by+3, centre (3bx+2, 3by+2).
struct BlockGrid {
    int cols;
    int rows;
    BlockGrid(int width, int height) : cols(width / 3 - 1), rows(height / 3 - 1) {}
    int size() const { return cols > 0 && rows > 0 ? cols * rows : 0; }
};

}  // namespace fpx

#endif
