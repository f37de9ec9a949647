/*
 * Implements the angle conversions declared in the header using integer arithmetic, or single
 * precision where the header says so. wrap360 is the shared reduction that idcard_flip and
 * half_turn use to stay in 0..359.
 */
#include "formats/angles.h"

namespace angles {

int wrap360(int deg) {
    // C++ remainder keeps the sign of deg, so -30 % 360 is -30, and the fix-up turns it into 330.
    int r = deg % 360;
    return r < 0 ? r + 360 : r;
}

int native_from_iso_byte(int b) { return (359 - b * 359 / 255) % 359; }

int iso_byte_from_native(int deg) {
    const int d = (359 - deg) % 359;
    return (d * 255 + 358) / 359;
}

int iso_byte_from_degrees(int d) {
    const int b = d * 255 / 359;
    return b < 255 ? b : 255;
}

int idcard_flip(int v) { return wrap360(360 - v); }

int idcard_a_from_iso_byte(int b) {
    return static_cast<int>(static_cast<float>(b) * 359.0f / 255.0f + 0.5f);
}

int iso_byte_from_idcard_a(int a) {
    return static_cast<int>(static_cast<float>(a) * 255.0f / 359.0f + 0.5f);
}

int ansi_from_iso_byte(int b) { return (b * 1790 / 255 + 5) / 10; }

int iso_byte_from_ansi(int b) { return (b * 5100 / 359 + 5) / 10; }

int card_from_iso_byte(int b) {
    const int d = b * 359 / 255;
    return ((64 * d + 180) / 360) % 64;
}

int iso_byte_from_card(int c) {
    const int d = (c * 360 + 32) / 64;
    return d * 255 / 359;
}

int half_turn(int deg) { return wrap360(deg + 180); }

}  // namespace angles
