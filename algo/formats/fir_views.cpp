// The older record builders: raw finger views appended to a 2005 finger
// image record, and the finger views of one ISO/IEC 19794-2 minutiae record
// appended to another.  Both walk the views already in the record; every
// step of a walk must move forward and stay inside the record's stated
// length, so a damaged record ends the walk instead of looping or reading
// past it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fpalgo_engine.h"
#include "formats/fir_record.h"
#include "kit/bytes.h"

namespace {

constexpr int64_t kMaxInt = 0x7FFFFFFF;
constexpr int kFmrHeader = 24;  // ISO/IEC 19794-2:2005 general header

bool starts_with(const uint8_t* p, const char* magic) { return std::memcmp(p, magic, 3) == 0; }

}  // namespace

extern "C" {

int SetRecordImgHeader(uint8_t* record, int compression) {
    if (!record) return 0;
    SetRecordImgHeader_T(record, compression, fir::kResolution, 0);
    kit::put_be32(record + 10, 0);
    return 0;
}

int SetImgHeader(uint8_t* header, int position, int count, int view, int impression, int width,
                 int height) {
    if (!header) return 0;
    kit::put_be32(header, 0);
    header[4] = static_cast<uint8_t>(position);
    header[5] = static_cast<uint8_t>(count);
    header[6] = static_cast<uint8_t>(view);
    header[7] = fir::kQuality;
    header[8] = static_cast<uint8_t>(impression);
    kit::put_be16(header + 9, static_cast<uint32_t>(width));
    kit::put_be16(header + 11, static_cast<uint32_t>(height));
    header[13] = 0;
    return 0;
}

int ConvertImgToISOImg(const uint8_t* image, uint8_t* header, int len, int position, int count,
                       int view, int impression, int width, int height) {
    if (!image || !header || len < 0) return 0;
    SetImgHeader(header, position, count, view, impression, width, height);
    kit::put_be32(header, static_cast<uint32_t>(fir::kFinger2005 + len));
    std::memmove(header + fir::kFinger2005, image, static_cast<std::size_t>(len));
    return fir::kFinger2005 + len;
}

int GetISOImgLength(const uint8_t* record) {
    if (!record || !starts_with(record, "FIR")) return 0;
    const uint32_t n = kit::get_be32(record + 10);
    return n > static_cast<uint32_t>(kMaxInt) ? 0 : static_cast<int>(n);
}

int FP_ConverImgtoISOImg(const uint8_t* image, uint8_t* record, int width, int height, int compression,
                         int impression, int position, int* outLen) {
    if (!image || !record || !outLen || width < 0 || height < 0) return 0;
    const int64_t pixels = static_cast<int64_t>(width) * height;
    if (!starts_with(record, "FIR")) SetRecordImgHeader(record, compression);
    int64_t total = GetISOImgLength(record);
    int count = 1, view = 1;
    if (total < fir::kGeneral2005) {
        // No views yet (a record shorter than its general header has none either).
        total = fir::kGeneral2005;
    } else {
        int matched_count = 0, matched_view = 0;
        bool matched = false;
        int64_t at = fir::kGeneral2005;
        while (at + fir::kFinger2005 <= total) {
            uint8_t* v = record + at;
            const int64_t block = kit::get_be32(v);
            if (block < fir::kFinger2005 || block > total - at) break;  // damaged: no further views
            if (v[4] == static_cast<uint8_t>(position)) {
                v[5] = static_cast<uint8_t>(v[5] + 1);
                matched_count = v[5];
                matched_view = v[6];
                matched = true;
            }
            at += block;
        }
        if (matched) {
            count = matched_count;
            view = matched_view + 1;
        } else {
            record[18] = static_cast<uint8_t>(record[18] + 1);
        }
    }
    const int64_t grown = total + fir::kFinger2005 + pixels;
    if (grown > kMaxInt) return 0;
    ConvertImgToISOImg(image, record + total, static_cast<int>(pixels), position, count, view, impression,
                       width, height);
    record[8] = record[9] = 0;
    kit::put_be32(record + 10, static_cast<uint32_t>(grown));
    *outLen = static_cast<int>(grown);
    return 1;
}

int FP_AddRecord_ISO(uint8_t* dst, const uint8_t* src, int* outLen) {
    if (!dst || !src || !outLen || !starts_with(src, "FMR")) return -1;
    const int64_t n = kit::get_be32(src + 8);
    if (n < kFmrHeader || n > kMaxInt) return -1;
    if (!starts_with(dst, "FMR")) {
        std::memmove(dst, src, static_cast<std::size_t>(n));
        *outLen = static_cast<int>(n);
        return 1;
    }
    const int64_t dlen = kit::get_be32(dst + 8);
    if (dlen < kFmrHeader || dlen + (n - kFmrHeader) > kMaxInt) return -1;
    if (n == kFmrHeader) {
        // src has no view: nothing to add, and dst keeps its view count.
        *outLen = static_cast<int>(dlen);
        return 1;
    }
    std::vector<uint8_t> views(src + kFmrHeader, src + n);

    // The view number of dst's last view of src's finger, if any.
    int last_view = -1;
    int64_t at = kFmrHeader;
    for (int i = 0; i < dst[22]; ++i) {
        if (at + 4 > dlen) break;
        const int64_t size = 4 + 6 * static_cast<int64_t>(dst[at + 3]) + 2;
        if (at + size > dlen) break;
        if (dst[at] == views[0]) last_view = dst[at + 1] >> 4;
        at += size;
    }
    if (last_view >= 0 && views.size() > 1)
        views[1] = static_cast<uint8_t>((((last_view + 1) & 0x0F) << 4) | (views[1] & 0x0F));
    std::memcpy(dst + dlen, views.data(), views.size());
    const int64_t grown = dlen + static_cast<int64_t>(views.size());
    kit::put_be32(dst + 8, static_cast<uint32_t>(grown));
    dst[22] = static_cast<uint8_t>(dst[22] + 1);
    *outLen = static_cast<int>(grown);
    return 1;
}

}  // extern "C"
