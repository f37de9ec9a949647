/*
 * Applies or undoes the alternating minutia offset from marks.h. Each minutia steps along the x =
 * y diagonal while its angle turns the opposite way, using the constants the undo also uses.
 */
#include "formats/marks.h"

#include "formats/angles.h"

namespace marks {

void apply_alternating(TzdMinutia* m, int n, int sign, int unit, int width, int height) {
    for (int i = 0; i < n; ++i) {
        const int dir = ((i & 1) == 0 ? 1 : -1) * sign;
        const int x = m[i].x + dir * kAltOffset.shift * unit;
        const int y = m[i].y + dir * kAltOffset.shift * unit;
        // A skipped minutia keeps both its position and its angle, so an apply followed by an undo
        // restores only the minutiae that neither call skipped.
        if (x < 0 || x >= width || y < 0 || y >= height) continue;
        m[i].x = static_cast<int16_t>(x);
        m[i].y = static_cast<int16_t>(y);
        m[i].angle = static_cast<int16_t>(angles::wrap360(m[i].angle - dir * kAltOffset.turn));
    }
}

}  // namespace marks
