// Header writers and readers of finger image records, 2005 edition
// (version "010") and 2011 edition (version "020").  Multi-byte fields are
// big-endian.  The readers take every length from the record and check it
// against the record's own length before they copy.
#include <cstdint>
#include <cstring>

#include "fpalgo_engine.h"
#include "formats/fir_record.h"
#include "kit/bytes.h"

namespace {

constexpr int64_t kMaxInt = 0x7FFFFFFF;

bool is_fir(const uint8_t* r) { return r[0] == 'F' && r[1] == 'I' && r[2] == 'R'; }

}  // namespace

extern "C" {

// ---- 2005 edition ---------------------------------------------------------

int SetRecordImgHeader_T(uint8_t* record, int compression, int resolution, int len) {
    if (!record) return 0;
    std::memcpy(record, "FIR\0" "010\0", 8);
    record[8] = record[9] = 0;
    kit::put_be32(record + 10, static_cast<uint32_t>(fir::kHeader2005 + len));
    kit::put_be16(record + 14, fir::kVendor);
    kit::put_be16(record + 16, fir::kAcquisitionLevel);
    record[18] = 1;  // one finger
    record[19] = 1;  // pixels per inch
    for (int i = 0; i < 4; ++i) kit::put_be16(record + 20 + 2 * i, static_cast<uint32_t>(resolution));
    record[28] = 8;
    record[29] = static_cast<uint8_t>(compression);
    record[30] = record[31] = 0;
    return 0;
}

int SetImgHeader_T(uint8_t* header, int width, int height, int len) {
    if (!header) return 0;
    kit::put_be32(header, static_cast<uint32_t>(fir::kFinger2005 + len));
    header[4] = 0;  // finger position
    header[5] = 1;  // count of views
    header[6] = 1;  // view number
    header[7] = fir::kQuality;
    header[8] = 0;  // impression type
    kit::put_be16(header + 9, static_cast<uint32_t>(width));
    kit::put_be16(header + 11, static_cast<uint32_t>(height));
    header[13] = 0;
    return 0;
}

int ConvertImgToISOImg_T(const uint8_t* stream, int len, int compression, int resolution, int width,
                         int height, uint8_t* out) {
    if (!stream || !out || len < 0) return 0;
    SetRecordImgHeader_T(out, compression, resolution, len);
    SetImgHeader_T(out + fir::kGeneral2005, width, height, len);
    std::memmove(out + fir::kHeader2005, stream, static_cast<std::size_t>(len));
    return 0;
}

int ConvertISOImgToImg_T(const uint8_t* record, uint8_t* data, int* len, char* compression,
                         int* resolution, int* width, int* height) {
    if (!record || !data || !len || !compression || !resolution || !width || !height) return fir::kBadMagic;
    if (!is_fir(record)) return fir::kBadMagic;
    if (kit::get_be16(record + 24) != kit::get_be16(record + 26)) return fir::kUnequalResolution;
    const int64_t n = static_cast<int64_t>(kit::get_be32(record + 10)) - fir::kHeader2005;
    if (n > kMaxInt) return fir::kBadLength;
    // The stream must lie inside the finger data block that holds it: two
    // length fields of the record that agree, where one alone could send the
    // copy far past the record.
    if (n > 0 && static_cast<int64_t>(kit::get_be32(record + 32)) < fir::kFinger2005 + n)
        return fir::kBadLength;
    *compression = static_cast<char>(record[29]);
    *resolution = kit::get_be16(record + 24);
    *width = kit::get_be16(record + 41);
    *height = kit::get_be16(record + 43);
    *len = n > 0 ? static_cast<int>(n) : 0;
    if (n > 0) std::memcpy(data, record + fir::kHeader2005, static_cast<std::size_t>(n));
    return 0;
}

// ---- 2011 edition ---------------------------------------------------------

int SetRecordHeader_T_ISO2011(uint8_t* record, int len) {
    if (!record) return 0;
    std::memcpy(record, "FIR\0" "020\0", 8);
    kit::put_be32(record + 8, static_cast<uint32_t>(fir::kHeader2011 + len));
    kit::put_be16(record + 12, 1);  // one finger representation
    record[14] = 0;                 // no certification blocks
    record[15] = 1;                 // one finger position
    return 0;
}

int SetImgHeader_T_ISO2011(uint8_t* header, int compression, int width, int height, int len) {
    if (!header) return 0;
    // Offsets below are from the start of the representation (record byte 16).
    kit::put_be32(header, static_cast<uint32_t>(fir::kHeader2011 - fir::kGeneral2011 + len));
    std::memset(header + 4, 0xFF, 9);  // capture date and time not given
    header[13] = 0;                    // capture device technology
    kit::put_be16(header + 14, fir::kVendor);
    kit::put_be16(header + 16, 0);  // capture device type
    header[18] = 0;                 // no quality blocks
    header[19] = 0;                 // finger position
    header[20] = 0;                 // representation number
    header[21] = 1;                 // pixels per inch
    for (int i = 0; i < 4; ++i) kit::put_be16(header + 22 + 2 * i, fir::kResolution);
    header[30] = 8;
    header[31] = static_cast<uint8_t>(compression);
    header[32] = 0;  // impression type
    kit::put_be16(header + 33, static_cast<uint32_t>(width));
    kit::put_be16(header + 35, static_cast<uint32_t>(height));
    kit::put_be32(header + 37, static_cast<uint32_t>(len));
    return 0;
}

int ConvertImgToISO2011Img_T(const uint8_t* stream, int len, int compression, int /*resolution*/,
                             int width, int height, uint8_t* out) {
    if (!stream || !out || len < 0) return 0;
    SetRecordHeader_T_ISO2011(out, len);
    SetImgHeader_T_ISO2011(out + fir::kGeneral2011, compression, width, height, len);
    std::memmove(out + fir::kHeader2011, stream, static_cast<std::size_t>(len));
    return 0;
}

int ConvertISO2011ImgToImg_T(const uint8_t* record, uint8_t* data, int* len, char* compression,
                             int* resolution, int* width, int* height) {
    if (!record || !data || !len || !compression || !resolution || !width || !height) return fir::kBadMagic;
    if (!is_fir(record) || std::memcmp(record + 4, "020", 3) != 0) return fir::kBadMagic;
    const int64_t total = kit::get_be32(record + 8);
    // Quality blocks (5 bytes each) and, when flagged, certification blocks
    // (a count byte and 3 bytes each) move every later field.
    if (total < 35) return fir::kBadLength;
    int64_t shift = 5 * static_cast<int64_t>(record[34]);
    if (record[14] != 0) {
        if (35 + shift >= total) return fir::kBadLength;
        shift += 1 + 3 * static_cast<int64_t>(record[35 + shift]);
    }
    const int64_t header = fir::kHeader2011 + shift;
    if (header > total) return fir::kBadLength;
    const uint8_t* s = record + shift;
    if (kit::get_be16(s + 42) != kit::get_be16(s + 44)) return fir::kUnequalResolution;
    const int64_t n = kit::get_be32(s + 53);
    if (n > total - header || n > kMaxInt) return fir::kBadLength;
    *compression = static_cast<char>(s[47]);
    *resolution = kit::get_be16(s + 42);
    *width = kit::get_be16(s + 49);
    *height = kit::get_be16(s + 51);
    *len = static_cast<int>(n);
    if (n > 0) std::memcpy(data, record + header, static_cast<std::size_t>(n));
    return 0;
}

}  // extern "C"
