// Huffman tables: building code lengths from counts, canonical codes, and
// the decoder's per-length bounds and lookahead table.
#include <cmath>

#include "wsq_internal.h"

namespace wsq {

HuffSpec build_huffman(const std::array<uint32_t, 256>& counts) {
    // Symbol 256 is reserved with count 1, so that no real code is all ones.
    constexpr int kSyms = 257;
    std::array<uint64_t, kSyms> freq{};
    std::array<int, kSyms> size{};
    std::array<int, kSyms> chain;
    chain.fill(-1);
    bool any = false;
    for (int i = 0; i < 256; ++i) {
        freq[i] = counts[i];
        any = any || counts[i] != 0;
    }
    // A block without symbols still gets a usable table with one code.
    if (!any) freq[1] = 1;
    freq[256] = 1;
    for (;;) {
        // The two least frequent entries; on a tie the higher symbol wins.
        int c1 = -1, c2 = -1;
        for (int i = 0; i < kSyms; ++i)
            if (freq[i] && (c1 < 0 || freq[i] <= freq[c1])) c1 = i;
        for (int i = 0; i < kSyms; ++i)
            if (freq[i] && i != c1 && (c2 < 0 || freq[i] <= freq[c2])) c2 = i;
        if (c2 < 0) break;
        freq[c1] += freq[c2];
        freq[c2] = 0;
        for (++size[c1]; chain[c1] >= 0; ++size[c1]) c1 = chain[c1];
        chain[c1] = c2;
        for (++size[c2]; chain[c2] >= 0; ++size[c2]) c2 = chain[c2];
    }
    std::array<int, 64> bits{};
    for (int i = 0; i < kSyms; ++i)
        if (size[i]) ++bits[std::min(size[i], 63)];
    // Limit the lengths to 16 bits (JPEG Annex K.3).
    for (int i = 63; i > 16; --i) {
        while (bits[i] > 0) {
            int j = i - 2;
            while (bits[j] == 0) --j;
            bits[i] -= 2;
            bits[i - 1] += 1;
            bits[j + 1] += 2;
            bits[j] -= 1;
        }
    }
    int longest = 16;
    while (longest > 0 && bits[longest] == 0) --longest;
    --bits[longest];  // drop the reserved code
    HuffSpec spec;
    for (int l = 1; l <= 16; ++l) spec.bits[l] = static_cast<uint8_t>(bits[l]);
    for (int l = 1; l < 64; ++l)
        for (int s = 0; s < 256; ++s)
            if (size[s] == l) spec.vals.push_back(static_cast<uint8_t>(s));
    return spec;
}

namespace {

// Canonical codes in table order; false when the counts overflow a length.
bool canonical_codes(const HuffSpec& spec, std::vector<uint16_t>* codes, std::vector<uint8_t>* lens) {
    size_t total = 0;
    for (int l = 1; l <= 16; ++l) total += spec.bits[l];
    if (total != spec.vals.size() || total > 256) return false;
    uint32_t code = 0;
    for (int l = 1; l <= 16; ++l) {
        for (int i = 0; i < spec.bits[l]; ++i) {
            codes->push_back(static_cast<uint16_t>(code));
            lens->push_back(static_cast<uint8_t>(l));
            ++code;
        }
        if (code > (1u << l)) return false;
        code <<= 1;
    }
    return true;
}

}  // namespace

bool make_encoder(const HuffSpec& spec, HuffEncoder* out) {
    std::vector<uint16_t> codes;
    std::vector<uint8_t> lens;
    if (!canonical_codes(spec, &codes, &lens)) return false;
    *out = HuffEncoder{};
    for (size_t i = 0; i < codes.size(); ++i) {
        out->code[spec.vals[i]] = codes[i];
        out->len[spec.vals[i]] = lens[i];
    }
    return true;
}

bool make_decoder(const HuffSpec& spec, HuffDecoder* out) {
    std::vector<uint16_t> codes;
    std::vector<uint8_t> lens;
    if (!canonical_codes(spec, &codes, &lens)) return false;
    HuffDecoder d;
    d.defined = true;
    d.vals = spec.vals;
    int p = 0;
    for (int l = 1; l <= 16; ++l) {
        if (spec.bits[l] == 0) {
            d.maxcode[l] = -1;
            continue;
        }
        d.valptr[l] = p;
        d.mincode[l] = codes[p];
        p += spec.bits[l];
        d.maxcode[l] = codes[p - 1];
    }
    d.maxcode[17] = 0x7FFFFFFF;
    for (size_t i = 0; i < codes.size(); ++i) {
        const int l = lens[i];
        if (l > kLookBits) break;
        const uint32_t first = static_cast<uint32_t>(codes[i]) << (kLookBits - l);
        const uint32_t span = 1u << (kLookBits - l);
        for (uint32_t j = 0; j < span; ++j)
            d.look[first + j] = static_cast<uint16_t>((l << 8) | spec.vals[i]);
    }
    *out = std::move(d);
    return true;
}

bool to_scaled16(float value, Scaled16* out) {
    *out = Scaled16{};
    if (!(value >= 0.0f) || !std::isfinite(value) || value >= 65535.0f) return false;
    if (value == 0.0f) return true;
    // The smallest n with value * 10^n >= 65535; then e = n - 1.
    int n = 0;
    for (float x = value; x < 65535.0f; x *= 10.0f) {
        if (++n > 40) return false;
    }
    const int e = n - 1;
    float x = value;
    for (int i = 0; i < e; ++i) x *= 10.0f;
    const long v = std::lround(x);
    if (v > 65535) return false;
    out->e = static_cast<uint8_t>(e);
    out->v = static_cast<uint16_t>(v);
    return true;
}

float from_scaled(uint32_t v, unsigned e) {
    float x = static_cast<float>(v);
    for (unsigned i = 0; i < e && x != 0.0f; ++i) x /= 10.0f;
    return x;
}

}  // namespace wsq
