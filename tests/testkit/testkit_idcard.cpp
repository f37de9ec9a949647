/*
 * Builds 512-byte templates from a spec, and generates and moves minutia sets for matching tests.
 * idcard_template writes a fixed six-byte header, quality, count, body length, up to three
 * singular points and up to 120 minutiae, with the ninth bits of the coordinates packed into a
 * flag byte. idcard_random_minutiae draws well-separated points with xorshift, and
 * idcard_transform rotates and shifts them, dropping any that leave the coordinate range.
 */
#include "testkit_idcard.h"

#include <cmath>

namespace testkit {

std::vector<uint8_t> idcard_template(const IdCardSpec& spec) {
    std::vector<uint8_t> t(512, 0);
    const uint8_t header[6] = {'C', 0x01, 0x12, 0x0E, 0x01, 0x12};
    for (int i = 0; i < 6; ++i) t[i] = header[i];
    t[6] = static_cast<uint8_t>(spec.quality);
    // The cap of 120 keeps the last record inside the buffer: 31 + 4*120 = 511.
    const int n = static_cast<int>(spec.minutiae.size() > 120 ? 120 : spec.minutiae.size());
    // A non-negative countByte overrides only the written count, not how many minutiae are stored,
    // so the header can be made to disagree with the body.
    const int count = spec.countByte >= 0 ? spec.countByte : n;
    t[19] = static_cast<uint8_t>(count);
    // E.g. 30 minutiae give 129, written as high byte 0 and low byte 129.
    const int length = 4 * count + 9;
    t[20] = static_cast<uint8_t>(length >> 8);
    t[21] = static_cast<uint8_t>(length);
    for (std::size_t k = 0; k < spec.singulars.size() && k < 3; ++k) {
        const IdSingular& s = spec.singulars[k];
        t[22 + 3 * k] = static_cast<uint8_t>(s.x);
        t[23 + 3 * k] = static_cast<uint8_t>(s.y);
        t[24 + 3 * k] = static_cast<uint8_t>((s.y >> 8) & 1);
    }
    for (int i = 0; i < n; ++i) {
        const IdMinutia& m = spec.minutiae[i];
        uint8_t* p = &t[31 + 4 * i];
        p[0] = static_cast<uint8_t>(m.x);
        p[1] = static_cast<uint8_t>(m.y);
        p[2] = static_cast<uint8_t>(m.degrees);
        // Bit 0 holds bit 8 of y and bit 1 holds bit 8 of the angle; e.g. y = 300 and 270 degrees
        // store 44 and 14, and the flag byte is 3.
        p[3] = static_cast<uint8_t>(((m.y >> 8) & 1) | (((m.degrees >> 8) & 1) << 1));
    }
    return t;
}

std::vector<IdMinutia> idcard_random_minutiae(int n, uint32_t seed, int min_gap) {
    std::vector<IdMinutia> out;
    uint32_t x = seed ? seed : 0x9E3779B9u;
    auto next = [&x](uint32_t mod) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x % mod;
    };
    // The 100000-try limit ends the loop when the gap cannot be met, returning fewer than n
    // points.
    for (int tries = 0; static_cast<int>(out.size()) < n && tries < 100000; ++tries) {
        // x is drawn from 20..235, y from 30..329 and the angle from 0..359.
        const IdMinutia m{20 + static_cast<int>(next(216)), 30 + static_cast<int>(next(300)),
                          static_cast<int>(next(360))};
        bool apart = true;
        for (const IdMinutia& o : out)
            if ((o.x - m.x) * (o.x - m.x) + (o.y - m.y) * (o.y - m.y) < min_gap * min_gap) apart = false;
        if (apart) out.push_back(m);
    }
    return out;
}

std::vector<IdMinutia> idcard_transform(const std::vector<IdMinutia>& in, int units, int dx, int dy) {
    // Units are 256ths of a turn; e.g. 64 units is a quarter turn.
    const double phi = 2 * M_PI * units / 256.0;
    const double c = std::cos(phi), s = std::sin(phi);
    std::vector<IdMinutia> out;
    for (const IdMinutia& m : in) {
        // Rotation is about (180, 180), and the shift is added after rounding.
        const double u = m.x - 180.0, v = m.y - 180.0;
        const int x = static_cast<int>(std::lround(180 + c * u + s * v)) + dx;
        const int y = static_cast<int>(std::lround(180 + c * v - s * u)) + dy;
        // Points that leave x 0..255 or y 0..511 are dropped, so the output can be shorter than
        // the input.
        if (x < 0 || x > 255 || y < 0 || y > 511) continue;
        // The angle turns with the points; e.g. 64 units add 90 degrees, and the result is wrapped
        // into 0..359.
        int deg = static_cast<int>(std::lround(m.degrees + units * 360.0 / 256.0)) % 360;
        if (deg < 0) deg += 360;
        out.push_back(IdMinutia{x, y, deg});
    }
    return out;
}

}  // namespace testkit
