// Helpers of the WSQ tests: files of the reference set, the segments of a
// stream, and a synthetic print-like image.
#ifndef FPKIT_TESTS_WSQ_TESTING_H
#define FPKIT_TESTS_WSQ_TESTING_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testkit.h"
#include "wsqcodec.h"

namespace wsqtest {

using Bytes = std::vector<uint8_t>;

// The NIST reference set folder, empty when it is missing.
inline std::string reference_dir() { return testkit::dataset("wsq"); }

inline Bytes read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return {};
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// One marker segment: its marker code, where the marker starts, and its
// payload (after the length field).  Entropy-coded data after an SOB is not
// a segment; EOI is listed with an empty payload.
struct Segment {
    uint8_t code = 0;
    size_t at = 0;
    size_t payload = 0;  // offset of the payload
    size_t length = 0;   // payload bytes
};

// Walks the segments of a well-formed stream (skipping block data).
inline std::vector<Segment> segments(const Bytes& s) {
    std::vector<Segment> out;
    size_t p = 2;
    while (p + 1 < s.size()) {
        if (s[p] != 0xFF || s[p + 1] == 0x00) {
            ++p;
            continue;
        }
        const uint8_t code = s[p + 1];
        if (code == 0xA1) {
            out.push_back({code, p, p + 2, 0});
            break;
        }
        if (p + 4 > s.size()) break;
        const size_t L = static_cast<size_t>(s[p + 2]) << 8 | s[p + 3];
        out.push_back({code, p, p + 4, L - 2});
        p += 2 + L;
    }
    return out;
}

inline const Segment* find_segment(const std::vector<Segment>& segs, uint8_t code, int nth = 0) {
    for (const auto& g : segs)
        if (g.code == code && nth-- == 0) return &g;
    return nullptr;
}

// A (exponent, value) pair of the quantisation table, as a number.
inline double scaled(const Bytes& s, size_t at) {
    return ((s[at + 1] << 8) | s[at + 2]) / std::pow(10.0, s[at]);
}

// Ridges of period 9 curving around a centre, with noise: a print-like
// image that exercises every subband.
inline Bytes ridge_print(int w, int h, uint32_t seed = 7) {
    Bytes img(static_cast<size_t>(w) * h);
    const Bytes noise = testkit::random_bytes(img.size(), seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double r = std::hypot(x - 0.4 * w, y - 0.6 * h);
            const double v = 128 + 90 * std::sin(r * 2 * M_PI / 9.0) + (noise[y * w + x] % 21) - 10;
            img[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
        }
    return img;
}

// Encodes through the entry point; empty on failure.
inline Bytes encode(const Bytes& img, int w, int h, float rate, int ppi = 500) {
    Bytes buf = img;
    int len = -1;
    if (wsq_encode_new(buf.data(), w, h, &len, ppi, rate) != 0) return {};
    buf.resize(len);
    return buf;
}

// Decodes through the entry point into a buffer of the stated size.
inline bool decode(const Bytes& stream, int w, int h, Bytes* out, int* ppi = nullptr) {
    Bytes buf(std::max(stream.size(), static_cast<size_t>(w) * h));
    std::copy(stream.begin(), stream.end(), buf.begin());
    int dw = w, dh = h, res = 0, aux = 0;
    if (wsq_decode_new(buf.data(), static_cast<int>(stream.size()), &dw, &dh, &res, &aux) != 0) return false;
    if (dw != w || dh != h) return false;
    buf.resize(static_cast<size_t>(w) * h);
    *out = std::move(buf);
    if (ppi) *ppi = res;
    return true;
}

}  // namespace wsqtest

#endif  // FPKIT_TESTS_WSQ_TESTING_H
