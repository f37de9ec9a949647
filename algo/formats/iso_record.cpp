// Writing ISO 2005 minutiae records from the extractor's result, and the
// quality-class mapping.
#include <algorithm>
#include <cstring>

#include "formats/angles.h"
#include "fpalgo_engine.h"
#include "formats/iso_record.h"
#include "kit/bytes.h"

extern "C" {

int SetRecordHeader_IDISO(uint8_t* record, int width, int height) {
    if (!record) return 0;
    std::memcpy(record, "FMR\0 20\0", 8);
    std::memset(record + 8, 0, 6);  // length and capture equipment
    kit::put_be16(record + 14, static_cast<uint32_t>(width));
    kit::put_be16(record + 16, static_cast<uint32_t>(height));
    kit::put_be16(record + 18, iso::kResolution);
    kit::put_be16(record + 20, iso::kResolution);
    record[22] = 1;  // one finger view
    record[23] = 0;
    return 1;
}

// Builds a 2005 record from the extractor's Minex string and returns its length, or 0 when fewer
// than 7 minutiae are read. The record is built in a zeroed buffer and only length bytes are
// copied, so iso needs room for the record alone.
int MergeTZTISO_170227(const uint8_t* extractorRecord, uint8_t* iso, int quality, int width, int height) {
    if (iso == nullptr || extractorRecord == nullptr) return 0;
    TzdStruct tz;
    std::memset(&tz, 0, sizeof tz);
    TransQBTtzdStruct180627_Minex(&tz, extractorRecord);
    if (tz.count < 7) return 0;
    const int n = std::min<int>(tz.count, iso::kMaxMinutiae);

    uint8_t work[FP_TEMPLATE_SIZE] = {};
    SetRecordHeader_IDISO(work, width, height);
    work[24] = 0;
    work[25] = 0;
    work[iso::k2005Quality] = static_cast<uint8_t>(quality);
    work[iso::k2005Count] = static_cast<uint8_t>(n);
    for (int i = 0; i < n; ++i) {
        const TzdMinutia& t = tz.minutiae[i];
        uint8_t* m = work + iso::k2005Minutiae + iso::kMinutiaSize * i;
        const unsigned x = static_cast<uint16_t>(t.x), y = static_cast<uint16_t>(t.y);
        // Type goes in the top two bits of byte 0, with the top six bits of the 14-bit x below it.
        m[0] = static_cast<uint8_t>(t.type * 64 + ((x >> 8) & 0x3F));
        m[1] = static_cast<uint8_t>(x);
        m[2] = static_cast<uint8_t>((y >> 8) & 0x3F);
        m[3] = static_cast<uint8_t>(y);
        m[4] = static_cast<uint8_t>(angles::iso_byte_from_degrees(t.angle));
        // Every minutia carries the record's own quality.
        m[5] = static_cast<uint8_t>(quality);
    }
    const int length = iso::k2005Fixed + iso::kMinutiaSize * n;
    kit::put_be32(work + 8, static_cast<uint32_t>(length));  // extended data length stays 0
    std::memcpy(iso, work, static_cast<size_t>(length));
    return length;
}

// Maps a quality class to 0..100: class 1 gives 100, class 3 gives 60, class 6 or more gives 0,
// and class 0 (120) is capped at 100. 64-bit arithmetic keeps extreme classes from overflowing.
int RenewQlt(int qualityClass) {
    const long long q = 120 - 20LL * qualityClass;
    return static_cast<int>(std::clamp<long long>(q, 0, 100));
}

}  // extern "C"
