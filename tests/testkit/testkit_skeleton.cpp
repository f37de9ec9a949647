/*
 * Implements Canvas drawing and readback, plus a constant block map. at() checks no bounds, so
 * every coordinate passed in must lie inside the canvas.
 */
#include "testkit_skeleton.h"

#include <cstdlib>

namespace testkit {

void Canvas::draw(int x0, int y0, const std::vector<std::string>& art) {
    for (size_t r = 0; r < art.size(); ++r)
        for (size_t c = 0; c < art[r].size(); ++c)
            at(x0 + int(c), y0 + int(r)) = art[r][c] == '#' ? 0 : 255;
}

void Canvas::line(int x0, int y0, int x1, int y1) {
    // Plain DDA with rounding: the fixture needs any 8-connected line.
    int dx = x1 - x0, dy = y1 - y0;
    // Steps along the longer axis, so each step moves at most one pixel per axis. From (0,0) to
    // (4,2) it sets (0,0), (1,1), (2,1), (3,2) and (4,2).
    int n = std::abs(dx) > std::abs(dy) ? std::abs(dx) : std::abs(dy);
    for (int i = 0; i <= n; ++i) {
        double t = n ? double(i) / n : 0.0;
        int x = x0 + int(dx * t + (dx >= 0 ? 0.5 : -0.5));
        int y = y0 + int(dy * t + (dy >= 0 ? 0.5 : -0.5));
        at(x, y) = 0;
    }
}

std::vector<std::string> Canvas::art(int x0, int y0, int w, int h) const {
    std::vector<std::string> rows;
    for (int y = y0; y < y0 + h; ++y) {
        std::string s;
        for (int x = x0; x < x0 + w; ++x) s += at(x, y) == 0 ? '#' : '.';
        rows.push_back(s);
    }
    return rows;
}

std::vector<uint8_t> foreground_map(int width, int height, uint8_t d) {
    // Holds one value per block: a 30 x 30 canvas gives 9 x 9 = 81 entries.
    return std::vector<uint8_t>(size_t(width / 3 - 1) * (height / 3 - 1), d);
}

}  // namespace testkit
