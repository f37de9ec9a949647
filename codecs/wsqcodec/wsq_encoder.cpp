// WSQ encoder: normalisation, the forward transform, bin widths from the
// target bit rate, quantisation and Huffman coding of the three blocks.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "wsq_codec.h"

namespace wsq {

namespace {

// The transform table written for the standard 9/7 filters: each tap as
// sign, exponent and value, centre tap first, lowpass then highpass.
constexpr uint8_t kStandardDtt[] = {
    0xFF, 0xA4, 0x00, 0x3A, 0x09, 0x07,                                 //
    0x00, 0x09, 0x32, 0xD3, 0x25, 0xCD, 0x00, 0x0A, 0xE0, 0xF3, 0x19, 0x9A,  //
    0x01, 0x0A, 0x41, 0xEF, 0xF1, 0x9A, 0x01, 0x0B, 0x8E, 0x27, 0x64, 0xCD,  //
    0x00, 0x0B, 0xE1, 0x79, 0xA3, 0x33,                                 //
    0x00, 0x09, 0x2E, 0xFF, 0x56, 0x00, 0x01, 0x0A, 0xF9, 0x33, 0xD3, 0x33,  //
    0x01, 0x0B, 0xF2, 0x87, 0x21, 0x9A, 0x00, 0x0A, 0x26, 0x77, 0xDA, 0x33,
};

// Area share of subband k in the image.
double area_share(int k) { return k < 4 ? 1.0 / 1024 : (k < 51 ? 1.0 / 256 : 1.0 / 16); }

// Relative weight of the bin width of subband k.
float band_weight(int k) {
    // Subbands not listed keep the weight 1.
    switch (k) {
        case 52: case 56: return 1.32f;
        case 53: case 55: case 58: case 59: return 1.08f;
        case 54: case 57: return 1.42f;
        default: return 1.0f;
    }
}

// Variance of subband k, over its central window or its whole area.
float band_variance(const float* img, int stride, const Rect& b, bool whole) {
    Rect r = b;
    // The window is the central part of the subband: a 32 x 32 subband at (0, 0) gives the window
    // at (4, 9), 24 wide and 14 high.
    if (!whole) r = Rect{b.x + b.w / 8, b.y + 9 * b.h / 32, 3 * b.w / 4, 7 * b.h / 16};
    const long n = static_cast<long>(r.w) * r.h;
    if (n < 2) return 0.0f;
    double sum = 0.0, sq = 0.0;
    for (int y = r.y; y < r.y + r.h; ++y) {
        const float* row = img + static_cast<size_t>(y) * stride;
        for (int x = r.x; x < r.x + r.w; ++x) {
            sum += row[x];
            sq += row[x] * row[x];
        }
    }
    const double s = sum;
    // Sample variance from one pass: (sum of squares - sum^2 / n) / (n - 1).
    return static_cast<float>((static_cast<double>(sq) - s * s / n) / (n - 1));
}

struct Quantiser {
    std::array<float, kSubbands> Q{}, Z{};
};

// Bin widths for the target rate: subbands of too little variance are
// discarded; the rest share the bits by an iterated rate model.
bool bin_widths(const float* img, int stride, const Geometry& g, float rate, Quantiser* out) {
    std::array<float, kCodedSubbands> var{};
    for (int k = 0; k < 4; ++k) var[k] = band_variance(img, stride, g.band[k], false);
    // The first four subbands are always measured over their windows; when their variances sum
    // below 20000, every subband is measured again over its whole area, and otherwise the rest use
    // windows.
    const bool whole = var[0] + var[1] + var[2] + var[3] < 20000.0f;
    for (int k = whole ? 0 : 4; k < kCodedSubbands; ++k) var[k] = band_variance(img, stride, g.band[k], whole);

    std::array<bool, kCodedSubbands> in0{}, in{};
    std::array<float, kCodedSubbands> qp{}, sigma{};
    bool any = false;
    for (int k = 0; k < kCodedSubbands; ++k) {
        // Subbands of variance below 1.01, or NaN, are never coded: their Q stays 0.
        if (!(var[k] >= 1.01f)) continue;
        in0[k] = in[k] = any = true;
        // Relative bin widths: 1 for the first four subbands, otherwise 10 / (weight * ln
        // variance).
        qp[k] = k < 4 ? 1.0f : static_cast<float>(10.0 / (band_weight(k) * std::log(static_cast<double>(var[k]))));
        sigma[k] = static_cast<float>(std::sqrt(static_cast<double>(var[k])));
    }
    *out = Quantiser{};
    if (!any) return true;
    float q = 0.0f;
    // Each pass derives the common divisor q from the rate over the subbands still in the model;
    // subbands whose width qp / q reaches five standard deviations leave the model, and q is
    // computed again until none leaves.
    for (;;) {
        float S = 0.0f;
        double P = 1.0;
        for (int k = 0; k < kCodedSubbands; ++k) {
            if (!in[k]) continue;
            S += static_cast<float>(area_share(k));
            P *= std::pow(static_cast<double>(sigma[k]) / qp[k], area_share(k));
        }
        if (S <= 0.0f) break;
        const float Pf = static_cast<float>(P);
        // q = 2^(rate / S - 1) / (2.5 * P^(1 / S)), where S is the summed area share and P the
        // product of (sigma / qp) raised to each area share.
        q = static_cast<float>(std::pow(2.0, rate / S - 1.0) / (2.5 * std::pow(static_cast<double>(Pf), 1.0 / S)));
        bool removed = false;
        for (int k = 0; k < kCodedSubbands; ++k) {
            if (in[k] && qp[k] / q >= 5.0f * sigma[k]) {
                in[k] = false;
                removed = true;
            }
        }
        if (!removed) break;
    }
    // A rate too small or too large for the model can drive q to zero or infinity; encoding fails
    // then.
    if (!(q > 0.0f) || !std::isfinite(q)) return false;
    for (int k = 0; k < kCodedSubbands; ++k) {
        // Every subband that passed the variance test gets Q = qp / q, including those dropped
        // from the rate model during the iteration.
        if (!in0[k]) continue;
        const float Q = qp[k] / q;
        const float Z = static_cast<float>(1.2 * static_cast<double>(Q));
        if (!std::isfinite(Z) || !(Q > 0.0f)) return false;
        // A bin wider than the table can state takes no coefficient of this
        // range out of the zero bin: such a subband is discarded.
        if (Z >= 65535.0f) continue;
        Scaled16 sq, sz;
        // Both widths must fit the table's scaled form and must not round to 0, which the decoder
        // would read as a discarded subband.
        if (!to_scaled16(Q, &sq) || !to_scaled16(Z, &sz) || sq.v == 0 || sz.v == 0) return false;
        out->Q[k] = Q;
        out->Z[k] = Z;
    }
    return true;
}

int32_t quantise(float a, float Q, float zh) {
    double p;
    // A dead zone of half-width zh maps to 0; past it, bins count up from 1: a = 5, Q = 2, zh =
    // 1.2 gives 3.8 / 2 + 1 = 2.9, truncated to 2.
    if (a > zh) p = static_cast<double>((a - zh) / Q) + 1.0;
    else if (a < -zh) p = static_cast<double>((a + zh) / Q) - 1.0;
    else return 0;
    // Bins are clamped to what a 16-bit raw field carries.
    if (p > 65535.0) return 65535;
    if (p < -65535.0) return -65535;
    return static_cast<int32_t>(p);
}

// One Huffman symbol and the raw bits that follow it.
struct Sym {
    uint8_t sym;
    uint8_t nbits;
    uint16_t bits;
};

void push_run(std::vector<Sym>& out, uint32_t run) {
    // Runs longer than 65535 are split: 70000 becomes 65535 and then 4465, both written as symbol
    // 106 with 16 raw bits; a zero run writes nothing.
    while (run > 0) {
        const uint32_t n = std::min<uint32_t>(run, 65535);
        // Up to 100 the run length is the symbol itself; up to 255 it is symbol 105 with 8 raw
        // bits.
        if (n <= 100) out.push_back({static_cast<uint8_t>(n), 0, 0});
        else if (n <= 255) out.push_back({105, 8, static_cast<uint16_t>(n)});
        else out.push_back({106, 16, static_cast<uint16_t>(n)});
        run -= n;
    }
}

void push_value(std::vector<Sym>& out, int32_t v) {
    // Small values are the symbols 107..254, the reverse of the decoder's s - 180; larger
    // magnitudes use 101..104 with 8 or 16 raw bits. Callers never pass 0.
    if (v >= -73 && v <= 74) out.push_back({static_cast<uint8_t>(v + 180), 0, 0});
    else if (v > 0) out.push_back(v <= 255 ? Sym{101, 8, static_cast<uint16_t>(v)} : Sym{103, 16, static_cast<uint16_t>(v)});
    else out.push_back(-v <= 255 ? Sym{102, 8, static_cast<uint16_t>(-v)} : Sym{104, 16, static_cast<uint16_t>(-v)});
}

class ByteWriter {
public:
    explicit ByteWriter(std::vector<uint8_t>* out) : o_(out) {}
    void u8(unsigned v) { o_->push_back(static_cast<uint8_t>(v)); }
    void u16(unsigned v) { u8(v >> 8); u8(v); }
    void marker(uint8_t code) { u8(0xFF); u8(code); }
    void scaled(float v) {
        Scaled16 s;
        to_scaled16(v, &s);
        u8(s.e);
        u16(s.v);
    }
    void bytes(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        o_->insert(o_->end(), b, b + n);
    }

    // Entropy-coded bits, MSB first, with a 0x00 stuffed after each 0xFF.
    void bits(uint32_t v, int n) {
        // Bits above the pending ones may shift out of the accumulator; only the low nacc_ bits
        // are still unwritten.
        acc_ = acc_ << n | (v & ((1u << n) - 1));
        nacc_ += n;
        while (nacc_ >= 8) {
            nacc_ -= 8;
            const uint8_t b = static_cast<uint8_t>(acc_ >> nacc_);
            u8(b);
            if (b == 0xFF) u8(0x00);
        }
    }
    // Ends a block: pad to a byte boundary with 1-bits.
    void pad() {
        // With 3 bits pending, 5 one-bits complete the byte and leave nacc_ at 0, so the next
        // block starts on a byte boundary.
        if (nacc_ > 0) bits((1u << (8 - nacc_)) - 1, 8 - nacc_);
    }

private:
    std::vector<uint8_t>* o_;
    uint64_t acc_ = 0;
    int nacc_ = 0;
};

void write_dht(ByteWriter& w, int id, const HuffSpec& spec) {
    w.marker(kDHT);
    // The segment length covers its two length bytes, the id, the 16 counts and the symbols.
    w.u16(static_cast<unsigned>(2 + 17 + spec.vals.size()));
    w.u8(id);
    for (int l = 1; l <= 16; ++l) w.u8(spec.bits[l]);
    w.bytes(spec.vals.data(), spec.vals.size());
}

void write_block(ByteWriter& w, int table, const HuffEncoder& enc, const std::vector<Sym>& syms) {
    // Header length 3: the two length bytes and the table id.
    w.marker(kSOB);
    w.u16(3);
    w.u8(table);
    for (const Sym& s : syms) {
        w.bits(enc.code[s.sym], enc.len[s.sym]);
        if (s.nbits) w.bits(s.bits, s.nbits);
    }
    w.pad();
}

}  // namespace

bool encode(const uint8_t* pixels, int width, int height, int ppi, float rate, std::vector<uint8_t>* stream) {
    // The range check keeps width and height within the frame header's 16-bit fields.
    if (!pixels || width < kMinSide || height < kMinSide || width > kMaxSide || height > kMaxSide) return false;
    if (!(rate > 0.0f) || !std::isfinite(rate)) return false;
    const size_t npix = static_cast<size_t>(width) * height;

    // Normalise to zero mean and a range of about +-128.
    uint64_t sum = 0;
    uint8_t lo = 255, hi = 0;
    for (size_t i = 0; i < npix; ++i) {
        sum += pixels[i];
        lo = std::min(lo, pixels[i]);
        hi = std::max(hi, pixels[i]);
    }
    const float M = static_cast<float>(sum) / static_cast<float>(npix);
    // R scales the larger deviation from the mean to 128: a range of 0..255 with mean 100 gives R
    // = 155 / 128, about 1.21.
    float R = std::max(M - lo, hi - M) / 128.0f;
    if (!(R > 0.0f)) R = 1.0f;  // a flat image: every sample is zero
    std::vector<float> img(npix);
    for (size_t i = 0; i < npix; ++i) img[i] = (static_cast<float>(pixels[i]) - M) / R;

    const Geometry g = make_geometry(width, height);
    // The standard filters used here are the ones the fixed transform table below describes, so
    // the decoder inverts the same transform.
    forward_transform(img.data(), width, g, standard_filters());

    Quantiser qz;
    if (!bin_widths(img.data(), width, g, rate, &qz)) return false;

    // The symbols of the three blocks; zero runs end with each block.
    std::array<std::vector<Sym>, 3> syms;
    // Subbands are visited in index order within each block, matching the order of the decoder's
    // span list.
    for (int blk = 0; blk < 3; ++blk) {
        uint32_t run = 0;
        for (int k = 0; k < kCodedSubbands; ++k) {
            if (block_of(k) != blk || qz.Q[k] == 0.0f) continue;
            const Rect& b = g.band[k];
            const float Q = qz.Q[k], zh = qz.Z[k] / 2.0f;
            for (int y = b.y; y < b.y + b.h; ++y) {
                const float* row = img.data() + static_cast<size_t>(y) * width;
                for (int x = b.x; x < b.x + b.w; ++x) {
                    const int32_t p = quantise(row[x], Q, zh);
                    if (p == 0) {
                        ++run;
                        continue;
                    }
                    // A run spans subband edges within a block and is flushed before each nonzero
                    // value.
                    push_run(syms[blk], run);
                    run = 0;
                    push_value(syms[blk], p);
                }
            }
        }
        // The trailing run is flushed at the end of each block, so no block leaves a run open for
        // the next.
        push_run(syms[blk], run);
    }
    // Table 0 codes block 1; table 1 codes blocks 2 and 3 together.
    std::array<uint32_t, 256> count0{}, count1{};
    // Symbol counts set the code lengths; every symbol used therefore has a code in its table.
    for (const Sym& s : syms[0]) ++count0[s.sym];
    for (int blk = 1; blk < 3; ++blk)
        for (const Sym& s : syms[blk]) ++count1[s.sym];
    const HuffSpec spec0 = build_huffman(count0), spec1 = build_huffman(count1);
    HuffEncoder enc0, enc1;
    // Tables the canonical code builder rejects make the encode fail.
    if (!make_encoder(spec0, &enc0) || !make_encoder(spec1, &enc1)) return false;

    stream->clear();
    stream->reserve(npix / 4);
    ByteWriter w(stream);
    w.marker(kSOI);

    char com[256];
    // The comment records ppi in the line the decoder reads back; text longer than the buffer
    // fails the encode.
    const int n = std::snprintf(com, sizeof com,
                                "NIST_COM 9\nPIX_WIDTH %d\nPIX_HEIGHT %d\nPIX_DEPTH 8\nPPI %d\nLOSSY 1\n"
                                "COLORSPACE GRAY\nCOMPRESSION WSQ\nWSQ_BITRATE %f",
                                width, height, ppi, static_cast<double>(rate));
    if (n <= 0 || n >= static_cast<int>(sizeof com)) return false;
    w.marker(kCOM);
    w.u16(static_cast<unsigned>(n + 2));
    w.bytes(com, n);

    // The constant table is written as it stands; no marker or length is written in front of it.
    w.bytes(kStandardDtt, sizeof kStandardDtt);

    w.marker(kDQT);
    // 389 = 2 length bytes + 3 for C + 64 subbands * 6; subbands 60..63, and every discarded one,
    // are written with widths of 0.
    w.u16(389);
    w.u8(2);  // C = 0.44
    w.u16(44);
    for (int k = 0; k < kSubbands; ++k) {
        w.scaled(qz.Q[k]);
        w.scaled(qz.Z[k]);
    }

    Scaled16 sm, sr;
    // M lies within 0..255 and R at most about 2, so both normally fit; failure stops the encode.
    if (!to_scaled16(M, &sm) || !to_scaled16(R, &sr)) return false;
    w.marker(kSOF);
    // 17 = 2 length bytes + the 15 bytes the decoder requires of a frame header.
    w.u16(17);
    w.u8(0);    // black
    w.u8(255);  // white
    w.u16(height);
    w.u16(width);
    w.u8(sm.e);
    w.u16(sm.v);
    w.u8(sr.e);
    w.u16(sr.v);
    w.u8(2);   // encoder number
    w.u16(0);  // software id

    // Transform, quantisation and frame segments all precede the first block, as the decoder
    // requires; table 1 need only be defined before the block that names it.
    write_dht(w, 0, spec0);
    write_block(w, 0, enc0, syms[0]);
    write_dht(w, 1, spec1);
    write_block(w, 1, enc1, syms[1]);
    write_block(w, 1, enc1, syms[2]);
    w.marker(kEOI);
    return true;
}

}  // namespace wsq
