// Tables of the ridge-period stage, generated at compile time from their
// rules: sample offsets across the ridge, mean sample spacing, and the
// quarter-step refinement of the period mode.
#ifndef FPALGO_EXTRACT_PERIOD_TABLES_H
#define FPALGO_EXTRACT_PERIOD_TABLES_H

#include <array>
#include <cstdint>

namespace fpx {
namespace period {

constexpr double kPi = 3.14159265358979323846;

// Taylor series on [0, pi/2]; enough terms for double precision.
constexpr double sin_small(double x) {
    double term = x, sum = x;
    for (int n = 1; n < 30; ++n) {
        term *= -x * x / ((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}
constexpr double cos_small(double x) {
    double term = 1, sum = 1;
    for (int n = 1; n < 30; ++n) {
        term *= -x * x / ((2 * n - 1) * (2 * n));
        sum += term;
    }
    return sum;
}
// sin and cos of 1.5 d degrees, d = 0..119 (0 .. 178.5 degrees).
constexpr double sin_step(int d) {
    const double a = 1.5 * d * kPi / 180.0;
    return a <= kPi / 2 ? sin_small(a) : sin_small(kPi - a);
}
constexpr double cos_step(int d) {
    const double a = 1.5 * d * kPi / 180.0;
    return a <= kPi / 2 ? cos_small(a) : -cos_small(kPi - a);
}
constexpr double abs_d(double v) { return v < 0 ? -v : v; }
constexpr int round_away(double v) {
    return v >= 0 ? static_cast<int>(v + 0.5) : -static_cast<int>(-v + 0.5);
}
constexpr double sqrt_d(double v) {
    if (v <= 0) return 0;
    double x = v;
    for (int i = 0; i < 60; ++i) x = 0.5 * (x + v / x);
    return x;
}

// Sample m = 1..12 on the ridge normal n = (sin t, -cos t) as (column, row),
// advancing one pixel per step along the dominant axis of the normal.
constexpr int offset_col(int d, int m) {
    const double s = sin_step(d), c = cos_step(d);
    const double mu = abs_d(s) > abs_d(c) ? abs_d(s) : abs_d(c);
    return round_away(m * s / mu);
}
constexpr int offset_row(int d, int m) {
    const double s = sin_step(d), c = cos_step(d);
    const double mu = abs_d(s) > abs_d(c) ? abs_d(s) : abs_d(c);
    return round_away(-m * c / mu);
}

template <bool Row>
constexpr std::array<int8_t, 120 * 12> offsets() {
    std::array<int8_t, 120 * 12> a{};
    for (int d = 0; d < 120; ++d)
        for (int m = 1; m <= 12; ++m)
            a[12 * d + m - 1] = static_cast<int8_t>(Row ? offset_row(d, m) : offset_col(d, m));
    return a;
}

constexpr std::array<uint8_t, 120> spacing() {
    std::array<uint8_t, 120> a{};
    for (int d = 0; d < 120; ++d) {
        const double c = offset_col(d, 12), r = offset_row(d, 12);
        a[d] = static_cast<uint8_t>(round_away(128.0 * sqrt_d(c * c + r * r) / 12.0));
    }
    return a;
}

constexpr std::array<int8_t, 64 * 32> quarter_shift() {
    std::array<int8_t, 64 * 32> a{};
    for (int s = 1; s < 64; ++s)
        for (int x = 0; x < 32; ++x) {
            const int v = (8 * x + s) / (2 * s);
            a[32 * s + x] = static_cast<int8_t>(v < 2 ? v : 2);
        }
    return a;
}

}  // namespace period

// Row and column offset of sample m (1..12) of orientation d at 12d + m - 1.
constexpr std::array<int8_t, 1440> gnd_Offset_Row = period::offsets<true>();
constexpr std::array<int8_t, 1440> gnd_Offset_Col = period::offsets<false>();
// Mean distance between consecutive samples, in 1/128 pixel.
constexpr std::array<uint8_t, 120> gGndTabData = period::spacing();
// Quarter-step shift at 32s + x: 4x/s rounded half up, at most 2.
constexpr std::array<int8_t, 2048> ConstTab_102160 = period::quarter_shift();

namespace period {
constexpr uint8_t kSpacingFirst31[31] = {128, 128, 128, 128, 128, 130, 130, 130, 132, 132, 132,
                                         135, 135, 135, 139, 139, 139, 143, 143, 148, 148, 148,
                                         154, 154, 160, 160, 167, 167, 174, 174, 181};
constexpr bool spacing_follows_rule() {
    for (int d = 0; d <= 30; ++d)
        if (gGndTabData[d] != kSpacingFirst31[d] || gGndTabData[60 - d] != kSpacingFirst31[d] ||
            gGndTabData[60 + d] != kSpacingFirst31[d])
            return false;
    return true;
}
static_assert(spacing_follows_rule(), "sample spacing must match its published values");
}  // namespace period

}  // namespace fpx

#endif
