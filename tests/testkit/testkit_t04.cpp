/*
 * Builds native 1024-byte templates and random or transformed minutia sets for them. t04_template
 * writes the header fields and packs each minutia with t04_word. It finishes with t04_seal, which
 * sums the other bytes and so must run after every other byte is final. The generators return
 * their sets in ascending y.
 */
#include "testkit_t04.h"

#include <algorithm>
#include <cmath>

namespace testkit {

uint32_t t04_word(const T04Minutia& m, bool adjust) {
    // Each field is masked to its width, so out-of-range values wrap instead of spilling into
    // neighbouring fields. Type 1 stores 0 and type 2 stores 1.
    const uint32_t angle = static_cast<uint32_t>(m.angle) & 0x1FF;
    const uint32_t type = static_cast<uint32_t>(m.type - 1) & 1, q = static_cast<uint32_t>(m.quality) & 7;
    // In the 9-bit packing x sits at bits 23..31, y at 14..22, type at 13, quality at 10..12, one
    // extra bit at 9 and the angle at 0..8. x 100, y 50, type 2, quality 4, angle 90 give
    // 0x320CB05A.
    if (adjust)
        return (static_cast<uint32_t>(m.x & 0x1FF) << 23) | (static_cast<uint32_t>(m.y & 0x1FF) << 14) |
               (type << 13) | (q << 10) | ((static_cast<uint32_t>(m.extra) & 1) << 9) | angle;
    // In the plain packing 8-bit x and y sit at bits 24 and 16, type at 15, quality at 12..14 and
    // three extra bits at 9..11.
    return (static_cast<uint32_t>(m.x & 0xFF) << 24) | (static_cast<uint32_t>(m.y & 0xFF) << 16) | (type << 15) |
           (q << 12) | ((static_cast<uint32_t>(m.extra) & 7) << 9) | angle;
}

void t04_seal(std::vector<uint8_t>& t) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < t.size(); ++i)
        if (i != 3) sum += t[i];
    // The byte-sum keeps only its low 8 bits.
    t[3] = static_cast<uint8_t>(sum);
}

std::vector<uint8_t> t04_template(const T04Spec& spec) {
    std::vector<uint8_t> t(1024, 0);
    t[0] = 4;
    t[1] = static_cast<uint8_t>(spec.countByte >= 0 ? spec.countByte : static_cast<int>(spec.minutiae.size()));
    t[2] = static_cast<uint8_t>(spec.quality);
    // At most two singular points fit in bytes 4..9; further ones are ignored.
    for (std::size_t s = 0; s < spec.singulars.size() && s < 2; ++s) {
        t[4 + 3 * s] = static_cast<uint8_t>(spec.singulars[s].x);
        t[5 + 3 * s] = static_cast<uint8_t>(spec.singulars[s].y);
        t[6 + 3 * s] = static_cast<uint8_t>(spec.singulars[s].attributes);
    }
    t[10] = static_cast<uint8_t>(spec.header);
    for (int i = 0; i < 7; ++i) t[11 + i] = spec.histogram[i];
    t[52] = static_cast<uint8_t>(spec.width >> 8);
    t[53] = static_cast<uint8_t>(spec.width);
    t[54] = static_cast<uint8_t>(spec.height >> 8);
    t[55] = static_cast<uint8_t>(spec.height);
    // Words are written big-endian. The bound stops at 242 words, the most that fit after byte 56.
    for (std::size_t i = 0; i < spec.minutiae.size() && 56 + 4 * i + 4 <= t.size(); ++i) {
        const uint32_t w = t04_word(spec.minutiae[i], spec.adjustPacking);
        for (int b = 0; b < 4; ++b) t[56 + 4 * i + b] = static_cast<uint8_t>(w >> (24 - 8 * b));
    }
    t04_seal(t);
    return t;
}

std::vector<T04Minutia> t04_random_minutiae(int n, uint32_t seed, int width, int height, int minGap) {
    std::vector<T04Minutia> out;
    // A zero seed becomes 1 to keep the xorshift state nonzero.
    uint32_t s = seed ? seed : 1;
    auto next = [&s]() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    };
    for (int tries = 0; static_cast<int>(out.size()) < n && tries < 100000; ++tries) {
        T04Minutia m{};
        // x lies in 8..width - 9, so width must exceed 16; y is drawn the same way from height.
        m.x = 8 + static_cast<int>(next() % static_cast<uint32_t>(width - 16));
        m.y = 8 + static_cast<int>(next() % static_cast<uint32_t>(height - 16));
        m.angle = static_cast<int>(next() % 360);
        m.type = 1 + static_cast<int>(next() % 2);
        bool close = false;
        // A candidate is rejected only when it is within minGap on both axes. After 100000 tries,
        // fewer than n minutiae may be returned.
        for (const T04Minutia& o : out)
            if (std::abs(o.x - m.x) < minGap && std::abs(o.y - m.y) < minGap) close = true;
        if (!close) out.push_back(m);
    }
    std::stable_sort(out.begin(), out.end(), [](const T04Minutia& a, const T04Minutia& b) { return a.y < b.y; });
    return out;
}

std::vector<T04Minutia> t04_transform(const std::vector<T04Minutia>& in, int degrees, int cx, int cy, int dx,
                                      int dy, int width, int height) {
    const double r = degrees * M_PI / 180.0, c = std::cos(r), s = std::sin(r);
    std::vector<T04Minutia> out;
    for (const T04Minutia& m : in) {
        T04Minutia t = m;
        const double x = m.x - cx, y = m.y - cy;
        t.x = static_cast<int>(std::lround(cx + x * c - y * s + dx));
        t.y = static_cast<int>(std::lround(cy + x * s + y * c + dy));
        // Negative results are normalised too: angle 10 turned by -30 becomes 340.
        t.angle = ((m.angle + degrees) % 360 + 360) % 360;
        if (t.x < 0 || t.y < 0 || t.x >= width || t.y >= height) continue;
        out.push_back(t);
    }
    // The stable sort keeps the input order among minutiae with equal y.
    std::stable_sort(out.begin(), out.end(), [](const T04Minutia& a, const T04Minutia& b) { return a.y < b.y; });
    return out;
}

}  // namespace testkit
