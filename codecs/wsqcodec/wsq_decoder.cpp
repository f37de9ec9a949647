// WSQ decoder: parses the marker segments, decodes the entropy-coded blocks
// into one coefficient stream, dequantises and runs the inverse transform.
// Every read is bounded by the stream; nothing is written to the caller's
// buffer before the whole stream has been decoded.
#include "wsq_codec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace wsq {

namespace {

// Stream integers are big-endian: be16 of the bytes 0x01, 0x02 gives 258.
uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}
// A scaled value is stored as an exponent byte followed by a 16-bit integer and read as v / 10^e,
// so the bytes 2, 0x00, 0x2C give 44 / 100 = 0.44.
float scaled16(const uint8_t* p) { return from_scaled(be16(p + 1), p[0]); }

// Reads the entropy-coded bytes of a block: removes the 0x00 stuffed after
// each 0xFF and stops in front of the next marker.
class BitReader {
public:
    // pos is the first entropy-coded byte after the block header and end bounds every read, so no
    // byte past the stream is ever touched.
    BitReader(const uint8_t* data, size_t pos, size_t end) : d_(data), pos_(pos), end_(end) {}

    size_t pos() const { return pos_; }
    bool at_marker() const { return marker_; }

    // Next Huffman symbol: 0..255, kEndOfBlock at a marker, kError otherwise.
    static constexpr int kEndOfBlock = -1;
    static constexpr int kError = -2;
    // Whenever at least kLookBits bits are buffered, one table lookup resolves codes of up to 9
    // bits; longer codes, and the few bits left in front of a marker, fall to the bit-by-bit
    // canonical search below.
    int symbol(const HuffDecoder& h) {
        if (n_ < kLookBits) fill();
        if (n_ >= kLookBits) {
            // The top 9 buffered bits index the table; an entry is (length << 8) | symbol, so it
            // is nonzero for every real code and only the code's own length is consumed.
            const uint16_t e = h.look[(acc_ >> (n_ - kLookBits)) & ((1u << kLookBits) - 1)];
            if (e) {
                n_ -= e >> 8;
                return e & 0xFF;
            }
        }
        // On this path n_ is untouched by the lookahead, so the search restarts from the first
        // unread bit.
        int32_t code = 0;
        for (int l = 1; l <= 16; ++l) {
            if (n_ == 0) {
                fill();
                // The encoder pads a block with 1-bits, and the all-ones code is reserved, so
                // padding never completes a code; the bits run out at the marker and the block
                // ends cleanly here.
                if (n_ == 0) return marker_ ? kEndOfBlock : kError;
            }
            code = code << 1 | static_cast<int32_t>((acc_ >> --n_) & 1);
            // Lengths with no codes have maxcode -1, so no code value can match them.
            if (code <= h.maxcode[l]) {
                const int i = h.valptr[l] + code - h.mincode[l];
                return i >= 0 && i < static_cast<int>(h.vals.size()) ? h.vals[i] : kError;
            }
        }
        return kError;
    }

    // The next nbits (8 or 16) raw bits, or -1 when the block ends first.
    int32_t bits(int nbits) {
        // A value or run field may straddle the refill boundary, so the buffer is topped up before
        // the length test.
        if (n_ < nbits) fill();
        if (n_ < nbits) return -1;
        n_ -= nbits;
        return static_cast<int32_t>((acc_ >> n_) & ((1u << nbits) - 1));
    }

private:
    // Pulls whole bytes into the accumulator until a marker, the end of the data or a full buffer
    // stops it.
    void fill() {
        // At most 56 bits are held before a byte is added, so the 64-bit accumulator never drops a
        // bit that is still unread.
        while (n_ <= 56 && !marker_ && pos_ < end_) {
            uint8_t b = d_[pos_];
            if (b == 0xFF) {
                // A lone 0xFF at the very end is neither data nor a marker; the reader stops, and
                // the next read fails for lack of bits.
                if (pos_ + 1 >= end_) return;  // truncated
                if (d_[pos_ + 1] != 0x00) {
                    marker_ = true;
                    return;
                }
                pos_ += 2;
            } else {
                ++pos_;
            }
            // For a stuffed pair the data byte is the 0xFF itself; the 0x00 has already been
            // skipped.
            acc_ = acc_ << 8 | b;
            n_ += 8;
        }
    }

    const uint8_t* d_;
    size_t pos_, end_;
    uint64_t acc_ = 0;
    int n_ = 0;
    bool marker_ = false;
};

// Holds everything gathered from the marker segments, which may come in any order before the first
// block; the first SOB freezes the transform and quantisation tables.
struct Decoder {
    Decoder(const uint8_t* data, size_t n, uint64_t cap) : d(data), len(n), capacity(cap) {}

    const uint8_t* d;
    size_t len;
    uint64_t capacity;

    bool have_dtt = false, have_dqt = false, have_sof = false, started = false;
    FilterPair filters;
    // C and the per-subband bin widths Q and zero-bin widths Z come from the DQT segment; a
    // subband with Q of 0 has no coefficients in the stream.
    float C = 0.0f;
    std::array<float, kSubbands> Q{}, Z{};
    std::array<HuffDecoder, kHuffTables> tables;
    int width = 0, height = 0;
    // M and R, from the frame header, map reconstructed samples back to pixels as sample * R + M.
    float M = 0.0f, R = 0.0f;
    int ppi = -1;
    bool ppi_seen = false;

    Geometry geom;
    // The bins are written straight into the image, each at its place in
    // its subband; the coefficient stream is the coded subbands in order.
    std::vector<float> img;
    // Maps stream indices to subbands: spans hold cumulative ends, so a subband covers [end - w*h,
    // end).
    struct Span {
        size_t end;  // one past the last stream index of the subband
        Rect r;
    };
    std::vector<Span> spans;
    size_t span = 0;
    // ncoef is the next stream index to fill; total is the number of coefficients across all coded
    // subbands.
    size_t ncoef = 0, total = 0;

    bool read_dtt(const uint8_t* p, size_t n) {
        if (n < 2) return false;
        const int L0 = p[0], L1 = p[1];
        if (L0 < 1 || L1 < 1 || L0 > kMaxTaps || L1 > kMaxTaps || L0 % 2 != L1 % 2) return false;
        // Only half of each symmetric filter is stored: for L0 = 9, n0 = 5 taps fill lo[4..8] and
        // mirror into lo[4..0]; each tap takes 6 bytes.
        const int n0 = (L0 + 1) / 2, n1 = (L1 + 1) / 2;
        if (n < 2 + 6 * static_cast<size_t>(n0 + n1)) return false;
        const bool even = L0 % 2 == 0;
        if (even && (L0 < 2 || L1 < 2)) return false;
        FilterPair f;
        f.lo.assign(L0, 0.0f);
        f.hi.assign(L1, 0.0f);
        const uint8_t* t = p + 2;
        auto tap = [&t]() {
            const float v = from_scaled(be32(t + 2), t[1]);
            const float s = t[0] ? -v : v;
            t += 6;
            return s;
        };
        for (int c = 0; c < n0; ++c) {
            const float v = tap();
            // For an even length such as 8 there is no centre tap: c = 0 sets lo[4] and lo[3].
            if (even) f.lo[L0 / 2 + c] = f.lo[L0 / 2 - 1 - c] = v;
            else f.lo[L0 / 2 + c] = f.lo[L0 / 2 - c] = v;
        }
        for (int c = 0; c < n1; ++c) {
            const float v = tap();
            // An even highpass filter is antisymmetric, so the mirrored half takes the negated
            // tap.
            if (even) {
                f.hi[L1 / 2 + c] = v;
                f.hi[L1 / 2 - 1 - c] = -v;
            } else {
                f.hi[L1 / 2 + c] = f.hi[L1 / 2 - c] = v;
            }
        }
        // A later transform table is still checked for form, but it does not replace the one in
        // use.
        if (!started) {  // the first block fixes the transform
            filters = std::move(f);
            have_dtt = true;
        }
        return true;
    }

    bool read_dqt(const uint8_t* p, size_t n) {
        // One C value plus a Q and a Z for each of the 64 subbands, 3 bytes each: 3 + 6 * 64 = 387
        // bytes.
        if (n < 3 + 6 * kSubbands) return false;
        if (started) return true;  // the first block fixes the quantisation
        C = scaled16(p);
        for (int k = 0; k < kSubbands; ++k) {
            Q[k] = scaled16(p + 3 + 6 * k);
            Z[k] = scaled16(p + 6 + 6 * k);
        }
        have_dqt = true;
        return true;
    }

    bool read_dht(const uint8_t* p, size_t n) {
        size_t i = 0;
        // One segment may define several tables, each as an id, 16 code counts and then its
        // symbols.
        while (i < n) {
            if (n - i < 17) return false;
            const int id = p[i];
            if (id >= kHuffTables) return false;
            HuffSpec spec;
            size_t sum = 0;
            for (int l = 1; l <= 16; ++l) sum += spec.bits[l] = p[i + l];
            // At most 256 symbols, and all of them must lie within the segment.
            if (sum > 256 || n - i - 17 < sum) return false;
            spec.vals.assign(p + i + 17, p + i + 17 + sum);
            if (!make_decoder(spec, &tables[id])) return false;
            i += 17 + sum;
        }
        return true;
    }

    void read_com(const uint8_t* p, size_t n) {
        // Only the first comment that starts with NIST_COM and comes before the blocks is
        // searched, and only for its first line that begins with "PPI ".
        if (started || ppi_seen || n < 8 || std::memcmp(p, "NIST_COM", 8) != 0) return;
        ppi_seen = true;
        size_t i = 0;
        while (i < n) {
            size_t e = i;
            while (e < n && p[e] != '\n') ++e;
            if (e - i > 4 && std::memcmp(p + i, "PPI ", 4) == 0) {
                long v = 0;
                bool neg = false, digits = false;
                size_t j = i + 4;
                if (j < e && (p[j] == '-' || p[j] == '+')) neg = p[j++] == '-';
                // Digits stop being taken once v reaches 1000000; such a value then fails the test
                // below and ppi stays -1. "PPI 500" gives 500 and "PPI -1" gives -1.
                for (; j < e && p[j] >= '0' && p[j] <= '9' && v < 1000000; ++j, digits = true)
                    v = v * 10 + (p[j] - '0');
                if (digits && v < 1000000) ppi = static_cast<int>(neg ? -v : v);
                return;
            }
            i = e + 1;
        }
    }

    bool read_sof(const uint8_t* p, size_t n) {
        // A second frame header is refused. Bytes 0 and 1 are not read; height, width, M and R
        // follow at offsets 2, 4, 6 and 9.
        if (have_sof || n < 15) return false;
        height = be16(p + 2);
        width = be16(p + 4);
        M = scaled16(p + 6);
        R = scaled16(p + 9);
        if (width < kMinSide || height < kMinSide) return false;
        // The pixel count is checked against the caller's buffer before anything is decoded.
        if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > capacity) return false;
        have_sof = true;
        return true;
    }

    // Called at the first SOB: the frame, transform and quantisation must all be known by then.
    bool start_blocks() {
        if (!have_sof || !have_dtt || !have_dqt) return false;
        started = true;
        geom = make_geometry(width, height);
        total = 0;
        for (int k = 0; k < kCodedSubbands; ++k) {
            // For example, two coded 8x8 subbands give span ends 64 and 128 and a total of 128.
            if (Q[k] == 0.0f) continue;
            total += static_cast<size_t>(geom.band[k].w) * geom.band[k].h;
            spans.push_back(Span{total, geom.band[k]});
        }
        // Zero-filled, so run-skipped positions, discarded subbands and subbands 60..63 all
        // reconstruct from zero.
        img.assign(static_cast<size_t>(width) * height, 0.0f);
        return true;
    }

    void put(int32_t v) {
        while (ncoef >= spans[span].end) ++span;
        const Span& sp = spans[span];
        // With spans ending at 64 and 128 and subbands 8 wide, ncoef 70 gives local index 6, that
        // is row 0, column 6 of the second subband.
        const size_t local = ncoef - (sp.end - static_cast<size_t>(sp.r.w) * sp.r.h);
        const size_t y = local / sp.r.w, x = local - y * sp.r.w;
        img[(sp.r.y + y) * static_cast<size_t>(width) + sp.r.x + x] = static_cast<float>(v);
        ++ncoef;
    }

    // Decodes one block's data starting at pos; returns the marker position.
    bool read_block(const HuffDecoder& h, size_t pos, size_t* next) {
        // ncoef carries over from earlier blocks, so each block continues the single coefficient
        // stream where the previous one stopped.
        BitReader br(d, pos, len);
        for (;;) {
            const int s = br.symbol(h);
            if (s == BitReader::kEndOfBlock) break;
            if (s < 0) return false;
            // Symbols 1..100 are zero runs of that length; a run may fill the stream exactly but
            // never go past its end.
            if (s >= 1 && s <= 100) {
                if (total - ncoef < static_cast<size_t>(s)) return false;
                ncoef += s;
                continue;
            }
            int32_t v;
            switch (s) {
                // Symbols 101/103 carry a positive value and 102/104 a negative one, in 8 or 16
                // raw bits.
                case 101: case 102: case 103: case 104: {
                    const int32_t m = br.bits(s <= 102 ? 8 : 16);
                    if (m < 0) return false;
                    v = (s == 101 || s == 103) ? m : -m;
                    break;
                }
                case 105: case 106: {
                    const int32_t run = br.bits(s == 105 ? 8 : 16);
                    if (run < 0 || total - ncoef < static_cast<size_t>(run)) return false;
                    ncoef += run;
                    continue;
                }
                default:
                    // Symbols 107..254 are the small values s - 180, that is -73..74; 0 and 255
                    // have no meaning and fail.
                    if (s < 107 || s > 254) return false;
                    v = s - 180;
                    break;
            }
            // A value needs a free position, unlike a run that ends exactly at total.
            if (ncoef >= total) return false;
            put(v);
        }
        *next = br.pos();
        return true;
    }

    bool parse() {
        // The stream must begin with the start-of-image marker; afterwards every segment must
        // start with 0xFF.
        if (len < 4 || d[0] != 0xFF || d[1] != kSOI) return false;
        size_t pos = 2;
        for (;;) {
            if (len - pos < 2 || d[pos] != 0xFF) return false;
            const uint8_t code = d[pos + 1];
            // End of image is accepted only once a block has begun; coefficients that no block
            // supplied stay zero.
            if (code == kEOI) return started;
            if (code < kSOF || code > kCOM || code == kDRT) return false;
            if (len - pos < 4) return false;
            const size_t L = be16(d + pos + 2);
            // L counts its own two bytes and must fit in what is left of the stream.
            if (L < 2 || len - pos - 2 < L) return false;
            const uint8_t* p = d + pos + 4;
            const size_t n = L - 2;
            // pos now points past the segment; for SOB that is the first entropy-coded byte.
            pos += 2 + L;
            switch (code) {
                case kSOF:
                    if (!read_sof(p, n)) return false;
                    break;
                case kDTT:
                    if (!read_dtt(p, n)) return false;
                    break;
                case kDQT:
                    if (!read_dqt(p, n)) return false;
                    break;
                case kDHT:
                    if (!read_dht(p, n)) return false;
                    break;
                case kCOM:
                    read_com(p, n);
                    break;
                case kSOB: {
                    if (n < 1 || p[0] >= kHuffTables || !tables[p[0]].defined) return false;
                    if (!started && !start_blocks()) return false;
                    // read_block moves pos to the marker that ends the block's data.
                    if (!read_block(tables[p[0]], pos, &pos)) return false;
                    break;
                }
                default:
                    return false;
            }
        }
    }

    // Dequantises the bins in place and reconstructs the image into out.
    void reconstruct(uint8_t* out) {
        const size_t W = width;
        // Only coded subbands are dequantised; zero bins stay zero.
        for (int k = 0; k < kCodedSubbands; ++k) {
            if (Q[k] == 0.0f) continue;
            const Rect& b = geom.band[k];
            const float q = Q[k], zh = Z[k] / 2.0f;
            for (int y = b.y; y < b.y + b.h; ++y) {
                float* row = img.data() + y * W;
                for (int x = b.x; x < b.x + b.w; ++x) {
                    const float p = row[x];
                    // Nonzero bins move away from zero by the half zero-bin width: Q = 2, Z = 2.4,
                    // C = 0.44 and bin 2 give 2 * 1.56 + 1.2 = 4.32.
                    if (p > 0.0f) row[x] = q * (p - C) + zh;
                    else if (p < 0.0f) row[x] = q * (p + C) - zh;
                }
            }
        }
        inverse_transform(img.data(), width, geom, filters);
        for (size_t j = 0; j < img.size(); ++j) {
            // Adding 0.5 before truncation rounds to nearest.
            const float v = img[j] * R + M + 0.5f;
            // The negated test also maps NaN to 0; values above 255 clamp to 255.
            out[j] = !(v >= 0.0f) ? 0 : (v > 255.0f ? 255 : static_cast<uint8_t>(v));
        }
    }
};

}  // namespace

// Success only for a stream that parses completely; info is written only then.
bool decode(const uint8_t* data, size_t len, uint64_t capacity, uint8_t* out, ImageInfo* info) {
    Decoder dec(data, len, capacity);
    if (!dec.parse()) return false;
    // The stream has been read completely: out may now overwrite it.
    dec.reconstruct(out);
    info->width = dec.width;
    info->height = dec.height;
    info->ppi = dec.ppi;
    return true;
}

}  // namespace wsq
