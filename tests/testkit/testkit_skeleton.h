// Fixture builders for the binary-image stages of extraction: canvases drawn
// from ASCII art and straight ridges, and all-foreground block maps.
#ifndef FPKIT_TESTKIT_SKELETON_H
#define FPKIT_TESTKIT_SKELETON_H

#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

// A binary image: 0 ridge, 255 background.
struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> px;

    Canvas(int w, int h, uint8_t fill = 255) : width(w), height(h), px(size_t(w) * h, fill) {}
    uint8_t& at(int x, int y) { return px[size_t(y) * width + x]; }
    uint8_t at(int x, int y) const { return px[size_t(y) * width + x]; }
    uint8_t* data() { return px.data(); }
    // Draws art ('#' ridge, anything else background) with its top-left
    // character at (x0, y0).
    void draw(int x0, int y0, const std::vector<std::string>& art);
    // Sets the pixels of the digital line from (x0, y0) to (x1, y1), both
    // ends included, to ridge.
    void line(int x0, int y0, int x1, int y1);
    // The art of a rectangle of the canvas, one string per row.
    std::vector<std::string> art(int x0, int y0, int w, int h) const;
};

// A DirMap of the canvas size with every block foreground at orientation d.
std::vector<uint8_t> foreground_map(int width, int height, uint8_t d = 0);

}  // namespace testkit

#endif  // FPKIT_TESTKIT_SKELETON_H
