/*
 * Builds synthetic row-major, one-byte-per-pixel fixtures: straight sinusoidal ridges at a chosen
 * angle, period and phase, and flat grey fields.
 */
#include "testkit_extract.h"

#include <cmath>

namespace testkit {

std::vector<uint8_t> ridge_image(int width, int height, double ridge_deg, double period,
                                 double phase, double amplitude) {
    const double t = ridge_deg * M_PI / 180.0;
    std::vector<uint8_t> img(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Projection on the ridge normal (-sin t, cos t); at 0 degrees u = y, so grey changes
            // down the rows while ridges run along x.
            const double u = -x * std::sin(t) + y * std::cos(t);  // distance across the ridges
            const double v = 128.0 + amplitude * std::sin(2 * M_PI * (u / period + phase));
            img[static_cast<std::size_t>(y) * width + x] = static_cast<uint8_t>(std::lround(v));
        }
    return img;
}

std::vector<uint8_t> uniform_image(int width, int height, uint8_t level) {
    return std::vector<uint8_t>(static_cast<std::size_t>(width) * height, level);
}

}  // namespace testkit
