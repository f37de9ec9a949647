// ANSI INCITS 378 records (2004 and 2009 editions) written from and read
// into ISO 2005 records, and their header writers.
#include <cstring>

#include "formats/angles.h"
#include "formats/iso_record.h"
#include "formats/record_length.h"
#include "fpalgo_engine.h"
#include "kit/bytes.h"

namespace {

// The library's buffers keep bytes 301..1023 for the spectrum, so records
// hold at most 38 minutiae.
int capped(int count) { return count < iso::kMaxMinutiae ? count : iso::kMaxMinutiae; }

// Copies everything from kSpectrumOffset up to FP_TEMPLATE_SIZE unchanged, so both buffers must be
// at least FP_TEMPLATE_SIZE bytes long.
void copy_spectrum(const uint8_t* in, uint8_t* out) {
    std::memcpy(out + iso::kSpectrumOffset, in + iso::kSpectrumOffset, FP_TEMPLATE_SIZE - iso::kSpectrumOffset);
}

// Copies n six-byte minutiae, converting the angle byte with `angle`.
void copy_minutiae(const uint8_t* in, uint8_t* out, int n, int (*angle)(int)) {
    for (int i = 0; i < n; ++i) {
        std::memcpy(out + 6 * i, in + 6 * i, 6);
        // Offset 4 of each six-byte minutia is the angle byte. With a null converter the minutia
        // is copied verbatim, which is how the two ANSI edition converters use it.
        if (angle != nullptr) out[6 * i + 4] = static_cast<uint8_t>(angle(in[6 * i + 4]));
    }
}

}  // namespace

extern "C" {

int getNearestNeighbour(int quality) {
    static const int kLevels[7] = {20, 40, 60, 80, 100, 254, 255};
    // Distances in 64 bits: any int quality, however far off, is rounded.
    const long long q = quality;
    // For example, 170 is 70 from 100 but 84 from 254, so it maps to 100, while 230 is 24 from 254
    // and maps there.
    int best = kLevels[0];
    long long best_d = q > best ? q - best : best - q;
    for (int i = 1; i < 7; ++i) {
        const long long d = q > kLevels[i] ? q - kLevels[i] : kLevels[i] - q;
        if (d < best_d) {  // on a tie the smaller level stays
            best = kLevels[i];
            best_d = d;
        }
    }
    return best;
}

int SetRecordHeader_ID_Minex(uint8_t* record, int width, int height) {
    if (record == nullptr) return 0;
    // Zeroing all 26 bytes first leaves the length field at 8..15 and byte 25 at zero for callers
    // to fill.
    std::memset(record, 0, 26);
    std::memcpy(record, "FMR\0 20\0", 8);
    // Width, height and the two 197 fields are written big-endian at offsets 16..23.
    kit::put_be16(record + 16, static_cast<uint32_t>(width));
    kit::put_be16(record + 18, static_cast<uint32_t>(height));
    kit::put_be16(record + 20, 197);
    kit::put_be16(record + 22, 197);
    record[24] = 1;
    return 1;
}

int SetRecordHeader_ANSI2004(uint8_t* record, int width, int height) {
    // Only the first eight bytes are listed, and the rest of the array is zero, so the copy also
    // clears bytes 8..15, as the memset in the Minex writer does.
    static const uint8_t kPrefix[16] = {'F', 'M', 'R', 0, ' ', '2', '0', 0};
    if (record == nullptr) return 0;
    std::memcpy(record, kPrefix, sizeof kPrefix);
    kit::put_be16(record + 16, static_cast<uint32_t>(width));
    kit::put_be16(record + 18, static_cast<uint32_t>(height));
    kit::put_be16(record + 20, 197);
    kit::put_be16(record + 22, 197);
    record[24] = 1;
    record[25] = 0;
    return 1;
}

int SetRecordHeader_ANSI2009(uint8_t* record) {
    if (record == nullptr) return 0;
    // Only 21 bytes are cleared, and ANSI2004ToANSI2009 zeroes the whole buffer before calling
    // this.
    std::memset(record, 0, 21);
    std::memcpy(record, "FMR\0" "030\0", 8);
    record[19] = 1;
    return 1;
}

int TransFailTemplet_T_ANSI(uint8_t* out, int width, int height) {
    if (out == nullptr) return 0;
    std::memset(out, 0, 32);
    SetRecordHeader_ID_Minex(out, width, height);
    kit::put_be16(out + 8, 32);
    // Gives a 32-byte record with no minutiae, whose quality byte 20 is one of the levels
    // getNearestNeighbour returns.
    out[28] = 20;
    return 32;
}

int pvTransTemplet_IsoToAnsi_fft(const uint8_t* iso, uint8_t* out, int keepSpectrum) {
    // A record whose stored length disagrees with its contents yields 0 and leaves out untouched.
    if (iso == nullptr || out == nullptr || !reclen::iso2005_consistent(iso)) return 0;
    std::memset(out, 0, FP_TEMPLATE_SIZE);
    std::memcpy(out, iso, 8);
    std::memcpy(out + 16, iso + 14, 8);  // width, height, resolutions
    out[14] = 0x80;
    out[15] = 0x01;
    out[24] = iso[22];
    out[25] = iso[23];
    out[26] = iso[24];
    out[27] = iso[25];
    out[28] = static_cast<uint8_t>(getNearestNeighbour(iso[26]));
    const int n = capped(iso[27]);
    out[29] = static_cast<uint8_t>(n);
    copy_minutiae(iso + 28, out + 30, n, angles::ansi_from_iso_byte);
    // For example, 10 minutiae give 32 + 60 = 92, stored as a 16-bit length, whereas the ISO side
    // stores a 32-bit length at offset 8.
    const int length = 32 + 6 * n;
    kit::put_be16(out + 8, static_cast<uint32_t>(length));
    // Only the value 1 copies bytes 12..13 and the spectrum, and any other value leaves them zero.
    if (keepSpectrum == 1) {
        out[12] = iso[12];
        out[13] = iso[13];
        copy_spectrum(iso, out);
    }
    return length;
}

int pvTransTemplet_AnsiToIso_fft(const uint8_t* ansi, uint8_t* out) {
    if (ansi == nullptr || out == nullptr || !reclen::ansi2004_consistent(ansi)) return 0;
    std::memset(out, 0, FP_TEMPLATE_SIZE);
    std::memcpy(out, ansi, 8);
    out[12] = ansi[12];
    out[13] = ansi[13];
    std::memcpy(out + 14, ansi + 16, 8);
    std::memcpy(out + 22, ansi + 24, 5);  // views, reserved, position, impression, quality
    const int n = capped(ansi[29]);
    out[27] = static_cast<uint8_t>(n);
    copy_minutiae(ansi + 30, out + 28, n, angles::iso_byte_from_ansi);
    const int length = 30 + 6 * n;
    kit::put_be32(out + 8, static_cast<uint32_t>(length));
    // The spectrum comes across only when bytes 12 onward of the ANSI record pass iso::hasMarker.
    if (iso::hasMarker(ansi + 12)) copy_spectrum(ansi, out);
    return length;
}

int ANSI2004ToANSI2009(const uint8_t* in, uint8_t* out) {
    if (in == nullptr || out == nullptr || !reclen::ansi2004_consistent(in)) return 0;
    std::memset(out, 0, FP_TEMPLATE_SIZE);
    SetRecordHeader_ANSI2009(out);
    out[12] = in[12];
    out[13] = in[13];
    out[21] = in[26];
    // The 2004 byte 27 packs two 4-bit fields, which 2009 keeps in separate bytes.
    // ANSI2009ToANSI2004 packs them back, keeping only the low nibble of each.
    out[22] = static_cast<uint8_t>(in[27] >> 4);
    out[23] = static_cast<uint8_t>(in[27] & 0x0F);
    out[24] = in[28];
    std::memcpy(out + 29, in + 16, 8);  // width, height, resolutions
    const int n = capped(in[29]);
    out[37] = static_cast<uint8_t>(n);
    copy_minutiae(in + 30, out + 38, n, nullptr);
    // The length here is 40 + 6n, written in 32 bits, so 38 minutiae give 268.
    const int length = 40 + 6 * n;
    kit::put_be32(out + 8, static_cast<uint32_t>(length));
    copy_spectrum(in, out);
    return length;
}

int ANSI2009ToANSI2004(const uint8_t* in, uint8_t* out) {
    if (in == nullptr || out == nullptr || !reclen::ansi2009_consistent(in)) return 0;
    std::memset(out, 0, FP_TEMPLATE_SIZE);
    // Width and height are read back from offsets 29 and 31, where ANSI2004ToANSI2009 puts them.
    // The resolutions at 33..36 are not read, and the header writes 197 for both.
    SetRecordHeader_ID_Minex(out, kit::get_be16(in + 29), kit::get_be16(in + 31));
    out[12] = in[12];
    out[13] = in[13];
    out[26] = in[21];
    out[27] = static_cast<uint8_t>(((in[22] & 0x0F) << 4) | (in[23] & 0x0F));
    out[28] = in[24];
    const int n = capped(in[37]);
    out[29] = static_cast<uint8_t>(n);
    copy_minutiae(in + 38, out + 30, n, nullptr);
    const int length = 32 + 6 * n;
    kit::put_be16(out + 8, static_cast<uint32_t>(length));
    copy_spectrum(in, out);
    return length;
}

}  // extern "C"
