// Fixture images for the extraction stages.
#ifndef FPKIT_TESTKIT_EXTRACT_H
#define FPKIT_TESTKIT_EXTRACT_H

#include <cstdint>
#include <vector>

namespace testkit {

// Straight parallel ridges with a sinusoidal cross-section: ridges run at
// ridge_deg degrees from +x towards +y (rows downwards), period in pixels,
// phase in fractions of a period; grey 128 +- amplitude.
std::vector<uint8_t> ridge_image(int width, int height, double ridge_deg, double period,
                                 double phase = 0.0, double amplitude = 100.0);

// One grey level everywhere.
std::vector<uint8_t> uniform_image(int width, int height, uint8_t level);

}  // namespace testkit

#endif
