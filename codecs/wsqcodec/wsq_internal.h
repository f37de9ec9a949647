// Internals of the WSQ codec shared by the encoder and the decoder: subband
// geometry, the wavelet filter bank, Huffman tables and the marker codes.
// Everything here is either constant or built per call; nothing is global and
// mutable, so independent calls may run on several threads at once.
#ifndef FPKIT_WSQ_INTERNAL_H
#define FPKIT_WSQ_INTERNAL_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace wsq {

// Marker codes (second byte after 0xFF).
enum Marker : uint8_t {
    kSOI = 0xA0,  // start of image
    kEOI = 0xA1,  // end of image
    kSOF = 0xA2,  // frame header
    kSOB = 0xA3,  // start of block
    kDTT = 0xA4,  // transform table
    kDQT = 0xA5,  // quantisation table
    kDHT = 0xA6,  // Huffman table(s)
    kDRT = 0xA7,  // restart definition (refused)
    kCOM = 0xA8,  // comment
};

constexpr int kSubbands = 64;       // of which 0..59 are coded
constexpr int kCodedSubbands = 60;
constexpr int kSplits = 20;
constexpr int kMinSide = 32;        // smaller images leave wavelet lines of one sample
constexpr int kMaxSide = 65535;     // the frame header holds 16 bits
constexpr int kMaxTaps = 32;        // longest filter a transform table may carry
constexpr int kHuffTables = 8;

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// One two-dimensional split of a region; fh/fv put the highpass half first
// along rows/columns.
struct Split {
    Rect r;
    bool fh = false, fv = false;
};

// The decomposition tree of a W x H image: the 20 splits in analysis order
// and the rectangles of the 64 subbands.
struct Geometry {
    std::array<Split, kSplits> splits;
    std::array<Rect, kSubbands> band;
};
Geometry make_geometry(int width, int height);

// Index of the block (0, 1, 2) a coded subband belongs to.
inline int block_of(int k) { return k < 19 ? 0 : (k < 52 ? 1 : 2); }

// A filter pair as carried by the transform table: taps indexed 0..len-1.
// For odd lengths tap len/2 is the centre; for even lengths the filter is
// symmetric (lowpass) / antisymmetric (highpass) about (len-1)/2.
struct FilterPair {
    std::vector<float> lo;  // analysis lowpass h0
    std::vector<float> hi;  // analysis highpass h1
    bool even() const { return lo.size() % 2 == 0; }
};
// The standard 9/7 pair in single precision.
FilterPair standard_filters();

// A linear map from one line of N samples to N samples, in compressed-row
// form: output n = sum over t in [start[n], start[n+1]) of w[t] * in[idx[t]].
// Built once per line length and reused for every row or column of a split.
struct LineMap {
    std::vector<int> start;
    std::vector<int> idx;
    std::vector<float> w;
};
// Analysis of a line of n samples (odd-length filters): outputs in storage
// order, the highpass half first when inv is set.
LineMap analysis_map(const FilterPair& f, int n, bool inv);
// Synthesis of a line of n stored subband samples back to n samples, with
// the synthesis filters derived from f (odd or even lengths).
LineMap synthesis_map(const FilterPair& f, int n, bool inv);

// Apply all splits of the geometry to a W-wide float image, in place.
void forward_transform(float* img, int width, const Geometry& g, const FilterPair& f);
void inverse_transform(float* img, int width, const Geometry& g, const FilterPair& f);

// Huffman table as carried by DHT: code counts per length 1..16 and the
// symbols in code order.
struct HuffSpec {
    std::array<uint8_t, 17> bits{};  // bits[1..16]
    std::vector<uint8_t> vals;
};
// Code lengths from symbol counts (the JPEG procedure with a reserved
// all-ones code, lengths limited to 16).
HuffSpec build_huffman(const std::array<uint32_t, 256>& counts);

// Encoder view: code and length per symbol (length 0 = no code).
struct HuffEncoder {
    std::array<uint16_t, 256> code{};
    std::array<uint8_t, 256> len{};
};
bool make_encoder(const HuffSpec& spec, HuffEncoder* out);

// Decoder view (per code length: largest code, first code, index of its
// first symbol) plus a lookahead table for codes of up to kLookBits bits.
constexpr int kLookBits = 9;
struct HuffDecoder {
    bool defined = false;
    std::array<int32_t, 18> maxcode{};
    std::array<int32_t, 17> mincode{};
    std::array<int32_t, 17> valptr{};
    std::vector<uint8_t> vals;
    // entry: (length << 8) | symbol, or 0 when the code is longer.
    std::array<uint16_t, 1u << kLookBits> look{};
};
bool make_decoder(const HuffSpec& spec, HuffDecoder* out);

// Decimal numbers as (exponent, integer) pairs.
struct Scaled16 {
    uint8_t e = 0;
    uint16_t v = 0;
};
bool to_scaled16(float value, Scaled16* out);  // false when not representable
float from_scaled(uint32_t v, unsigned e);      // v / 10^e, divided in float

}  // namespace wsq

#endif  // FPKIT_WSQ_INTERNAL_H
