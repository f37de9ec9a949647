// Finger image records for applications: compression to a byte window (WSQ
// by bit-rate index, JPEG by quality, JPEG 2000 by ratio) or once at a given
// rate, wrapped in a 2005 or 2011 record; and the readers that decode a
// record's image.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "api/image_buffers.h"
#include "fpalgo.h"
#include "fpalgo_engine.h"
#include "formats/fir_record.h"
#include "jpegcodec.h"

namespace {

// These compression codes are what callers pass and what the record reader returns in the first
// byte of compression.
constexpr int kWsq = 2, kJpeg = 3, kJpeg2000 = 4;
// Size of the message buffers handed to the compressors, which clear that many bytes of msg.
constexpr int kMsgSize = 256;

// Header size of a record version (0: 2005, 1: 2011), 0 for another.
int header_size(int version) {
    return version == 0 ? fir::kHeader2005 : version == 1 ? fir::kHeader2011 : 0;
}

// Version 0 writes a 2005 record and any other value writes a 2011 record; both use the fixed
// fir::kResolution.
void write_record(int version, const uint8_t* stream, int len, int compression, int width, int height,
                  uint8_t* out) {
    if (version == 0)
        ConvertImgToISOImg_T(stream, len, compression, fir::kResolution, width, height, out);
    else
        ConvertImgToISO2011Img_T(stream, len, compression, fir::kResolution, width, height, out);
}

// Walks the WSQ bit-rate index: 10 up to 14 while too long, then 10 down to
// 1 while too short.  False when the window cannot be met.
bool walk_wsq(int width, int height, const uint8_t* image, int64_t min, int64_t max, uint8_t* work,
              int* len) {
    // Each step re-encodes the original image into work and overwrites *len. A failed step leaves
    // *len at 0, because pvCompressWSQ clears it before encoding.
    char msg[kMsgSize] = {};
    if (*len > max) {
        // Starts at 10 again, repeating the first encoding. Example: with max 12000 and a first
        // length of 15000, it tries 10, then 11, 12 and so on, stopping at the first index that
        // gives 12000 or less.
        for (int index = 10; index <= 14 && *len > max; ++index)
            pvCompressWSQ(width, height, fir::kResolution, image, index, work, msg, len);
        // Index 14 is the highest index tried; a stream still too long there means the window
        // cannot be met.
        if (*len > max) return false;
    }
    if (*len < min) {
        // Lower indexes pick larger entries of gBitRate. A length cut to 0 by a failed step also
        // starts this walk.
        for (int index = 10; index >= 1 && *len < min; --index)
            pvCompressWSQ(width, height, fir::kResolution, image, index, work, msg, len);
        if (*len < min) return false;
    }
    return true;
}

// Walks the JPEG quality from 50: only a stream longer than max starts the
// walk down (90, 80, ... 10, then 9 ... 1), and after it the walk back up by
// 1 while the stream is shorter than min.  An unmet window is no error.
void walk_jpeg(int width, int height, const uint8_t* image, int64_t min, int64_t max, uint8_t* work,
               int* len) {
    if (*len <= max) return;
    int quality = 90;
    for (;;) {
        // The first try is at 90, above the starting quality of 50. Only the *len that
        // jpegCompress leaves is consulted, not its return value.
        jpegCompress(image, width, height, work, quality, len);
        if (*len <= max || quality == 1) break;
        quality -= quality >= 11 ? 10 : 1;
    }
    // Climbs from one above the quality where the down-walk stopped. Example: if it stopped at 30
    // below min, the walk tries 31, 32 and so on, up to 100, until the stream reaches min.
    for (int q = quality + 1; q <= 100 && *len < min; ++q) jpegCompress(image, width, height, work, q, len);
}

// Walks the JPEG 2000 ratio from 10: up to 100 while too long, then down to
// 2 while too short.  An unmet window is no error.
void walk_j2k(int width, int height, const uint8_t* image, int64_t min, int64_t max, uint8_t* work,
              int* len) {
    char msg[kMsgSize] = {};
    // Starts at 11 because ratio 10 was the first encoding. A failed step sets *len to 0, which
    // ends this walk.
    for (int rate = 11; rate <= 100 && *len > max; ++rate)
        pvCompressJ2k(width, height, fir::kResolution, image, rate, work, msg, len);
    // Starts at 9 whatever ratio the up-walk ended on, so a stream that the up-walk cut below min
    // is grown again from 9.
    for (int rate = 9; rate >= 2 && *len < min; --rate)
        pvCompressJ2k(width, height, fir::kResolution, image, rate, work, msg, len);
}

// Shared by the three sized builders: own is the codec the entry point serves, and compression
// must equal it. The version is checked before the null checks, so an unknown version gives
// ALGO_ERR_IMAGE_FORMAT even with null arguments. *outLen is cleared only after both checks pass.
int build_sized(int own, const uint8_t* image, int width, int height, int minBytes, int maxBytes,
                int compression, int version, uint8_t* out, int* outLen) {
    const int header = header_size(version);
    if (header == 0) return ALGO_ERR_IMAGE_FORMAT;
    if (!outLen || !image || !out) return ALGO_ERR_PARAM;
    *outLen = 0;
    if (compression != own) return ALGO_ERR_PARAM;
    std::size_t n = 0;
    if (!imgbuf::pixel_count(width, height, &n)) return ALGO_ERR_COMPRESS;
    std::vector<uint8_t> work;
    if (!imgbuf::allocate(work, n)) return ALGO_ERR_MEMORY;

    // The window applies to the whole record, so the header is taken off both ends. Example:
    // window 10000..15000 becomes 10000-header..15000-header. The 64-bit type keeps a minBytes
    // near INT_MIN from overflowing.
    const int64_t min = static_cast<int64_t>(minBytes) - header;
    const int64_t max = static_cast<int64_t>(maxBytes) - header;
    char msg[kMsgSize] = {};
    int len = 0;
    if (own == kWsq) {
        // Each codec starts from a middle setting: WSQ index 10, JPEG quality 50 or JPEG 2000
        // ratio 10. Only the WSQ walk can fail the call; the other two keep whatever length they
        // end on.
        if (pvCompressWSQ(width, height, fir::kResolution, image, 10, work.data(), msg, &len) != FP_OK)
            return ALGO_ERR_COMPRESS;
        if (!walk_wsq(width, height, image, min, max, work.data(), &len)) return ALGO_ERR_COMPRESS;
    } else if (own == kJpeg) {
        if (jpegCompress(image, width, height, work.data(), 50, &len) != 0) return ALGO_ERR_COMPRESS;
        walk_jpeg(width, height, image, min, max, work.data(), &len);
    } else {
        if (pvCompressJ2k(width, height, fir::kResolution, image, 10, work.data(), msg, &len) != FP_OK)
            return ALGO_ERR_COMPRESS;
        walk_j2k(width, height, image, min, max, work.data(), &len);
    }
    // A later step of a walk that failed leaves no stream: that is no record.
    if (len <= 0 || static_cast<std::size_t>(len) > n) return ALGO_ERR_COMPRESS;
    write_record(version, work.data(), len, compression, width, height, out);
    *outLen = header + len;
    return FP_OK;
}

// Compresses once through pvCompress, which reads rate as a WSQ bit-rate index or as a JPEG 2000
// ratio; JPEG is refused here. Error codes from pvCompress are returned as they are.
int build_ratio(int version, const uint8_t* image, int width, int height, int rate, int compression,
                uint8_t* out, int* outLen) {
    if (!image || !out || !outLen) return ALGO_ERR_PARAM;
    if (compression != kWsq && compression != kJpeg2000) return ALGO_ERR_PARAM;
    std::size_t n = 0;
    if (!imgbuf::pixel_count(width, height, &n)) return ALGO_ERR_IMAGE_SIZE;
    std::vector<uint8_t> work;
    if (!imgbuf::allocate(work, n)) return ALGO_ERR_MEMORY;
    char msg[kMsgSize] = {};
    int len = 0;
    const int r = pvCompress(width, height, fir::kResolution, image, rate, compression, work.data(), msg, &len);
    if (r != FP_OK) return r;
    write_record(version, work.data(), len, compression, width, height, out);
    *outLen = header_size(version) + len;
    return FP_OK;
}

using Reader = int (*)(const uint8_t*, uint8_t*, int*, char*, int*, int*, int*);

// The reader copies the record's stream into image and reports its length, compression code,
// resolution and the header's width and height. Any nonzero result from the reader gives
// ALGO_ERR_IMAGE_FORMAT.
int read_record(Reader reader, const uint8_t* record, uint8_t* image, char* compression, int* resolution,
                int* width, int* height) {
    if (!record || !image || !compression || !resolution || !width || !height) return ALGO_ERR_PARAM;
    int len = 0;
    if (reader(record, image, &len, compression, resolution, width, height) != 0) return ALGO_ERR_IMAGE_FORMAT;
    if (len <= 0) return ALGO_ERR_IMAGE_SIZE;
    // The decoders overwrite *width and *height, so the header's values are kept to refuse any
    // decoded image larger than the header claims.
    const int header_w = *width, header_h = *height;
    std::size_t pixels = 0;
    if (!imgbuf::pixel_count(header_w, header_h, &pixels)) return ALGO_ERR_IMAGE_SIZE;

    // The code is the first byte of compression, read unsigned.
    const int code = static_cast<uint8_t>(*compression);
    if (code == kJpeg) {
        // In place: image holds the larger of the stream and the header's pixels.
        int aux = 0;
        if (jpegDecompress(image, len, width, height, resolution, &aux) != 0) return ALGO_ERR_DECOMPRESS;
        if (*width > header_w || *height > header_h) return ALGO_ERR_IMAGE_SIZE;
        return FP_OK;
    }
    if (code != kWsq && code != kJpeg2000) return ALGO_ERR_PARAM;
    // The WSQ decoder works in place in this buffer, so it holds the stream too.
    std::vector<uint8_t> work;
    // Sized to the larger of the header's pixel count and the stream length. Example: a 300x400
    // header (120000 pixels) with a 150000-byte stream gives 150000 bytes.
    if (!imgbuf::allocate(work, std::max(pixels, static_cast<std::size_t>(len)))) return ALGO_ERR_MEMORY;
    char msg[kMsgSize] = {};
    // The stream is read from image and decoded into work, so image is overwritten only after both
    // size checks pass.
    const int r = code == kWsq ? pvDecompressWSQ(image, len, work.data(), msg, resolution, width, height)
                               : pvDecompressJ2k(image, len, work.data(), msg, resolution, width, height);
    if (r != FP_OK) return ALGO_ERR_DECOMPRESS;
    if (*width > header_w || *height > header_h) return ALGO_ERR_IMAGE_SIZE;
    std::size_t decoded = 0;
    // The copy back is the decoded width times height, which can never exceed the header's pixel
    // count.
    if (!imgbuf::pixel_count(*width, *height, &decoded) || decoded > pixels) return ALGO_ERR_IMAGE_SIZE;
    std::memcpy(image, work.data(), decoded);
    return FP_OK;
}

}  // namespace

extern "C" {

// Each sized entry point passes its own codec as own, so build_sized refuses a compression
// argument that names another codec.
int pvGetFIR_WSQ(const uint8_t* image, int width, int height, int minBytes, int maxBytes, int compression,
                 int version, uint8_t* out, int* outLen) {
    return build_sized(kWsq, image, width, height, minBytes, maxBytes, compression, version, out, outLen);
}

int pvGetFIR_JPEG(const uint8_t* image, int width, int height, int minBytes, int maxBytes, int compression,
                  int version, uint8_t* out, int* outLen) {
    return build_sized(kJpeg, image, width, height, minBytes, maxBytes, compression, version, out, outLen);
}

int pvGetFIR_JPEG2K(const uint8_t* image, int width, int height, int minBytes, int maxBytes,
                    int compression, int version, uint8_t* out, int* outLen) {
    return build_sized(kJpeg2000, image, width, height, minBytes, maxBytes, compression, version, out,
                       outLen);
}

// Dispatches on compression to the matching sized builder; version 0 means a 2005 record and 1
// means a 2011 record.
static int get_fir_size(int version, const uint8_t* image, int width, int height, int minBytes,
                        int maxBytes, int compression, uint8_t* out, int* outLen) {
    switch (compression) {
    case kWsq: return pvGetFIR_WSQ(image, width, height, minBytes, maxBytes, compression, version, out, outLen);
    case kJpeg: return pvGetFIR_JPEG(image, width, height, minBytes, maxBytes, compression, version, out, outLen);
    case kJpeg2000:
        return pvGetFIR_JPEG2K(image, width, height, minBytes, maxBytes, compression, version, out, outLen);
    default: return ALGO_ERR_PARAM;
    }
}

// pvGetFIR_Size and pvGetFIR_Size_ISO_V2005 make the same call; both build 2005 records.
int pvGetFIR_Size(const uint8_t* image, int width, int height, int minBytes, int maxBytes, int compression,
                  uint8_t* out, int* outLen) {
    return get_fir_size(0, image, width, height, minBytes, maxBytes, compression, out, outLen);
}

int pvGetFIR_Size_ISO_V2005(const uint8_t* image, int width, int height, int minBytes, int maxBytes,
                            int compression, uint8_t* out, int* outLen) {
    return get_fir_size(0, image, width, height, minBytes, maxBytes, compression, out, outLen);
}

int pvGetFIR_Size_ISO_V2011(const uint8_t* image, int width, int height, int minBytes, int maxBytes,
                            int compression, uint8_t* out, int* outLen) {
    return get_fir_size(1, image, width, height, minBytes, maxBytes, compression, out, outLen);
}

// The plain and _ISO_V2005 ratio variants write 2005 records; _ISO_V2011 writes 2011 records.
int pvGetFIR_Ratio(const uint8_t* image, int width, int height, int rate, int compression, uint8_t* out,
                   int* outLen) {
    return build_ratio(0, image, width, height, rate, compression, out, outLen);
}

int pvGetFIR_Ratio_ISO_V2005(const uint8_t* image, int width, int height, int rate, int compression,
                             uint8_t* out, int* outLen) {
    return build_ratio(0, image, width, height, rate, compression, out, outLen);
}

int pvGetFIR_Ratio_ISO_V2011(const uint8_t* image, int width, int height, int rate, int compression,
                             uint8_t* out, int* outLen) {
    return build_ratio(1, image, width, height, rate, compression, out, outLen);
}

// The plain reader and _ISO_V2005 both parse through the 2005 record reader.
int pvDecompressFromFIR(const uint8_t* record, uint8_t* image, char* compression, int* resolution,
                        int* width, int* height) {
    return read_record(ConvertISOImgToImg_T, record, image, compression, resolution, width, height);
}

int pvDecompressFromFIR_ISO_V2005(const uint8_t* record, uint8_t* image, char* compression,
                                  int* resolution, int* width, int* height) {
    return read_record(ConvertISOImgToImg_T, record, image, compression, resolution, width, height);
}

int pvDecompressFromFIR_ISO_V2011(const uint8_t* record, uint8_t* image, char* compression,
                                  int* resolution, int* width, int* height) {
    return read_record(ConvertISO2011ImgToImg_T, record, image, compression, resolution, width, height);
}

// Bytes 0-2 must read FIR. Bytes 4-6 then pick the parser: 010 selects the 2005 reader and 020 the
// 2011 reader, and anything else gives ALGO_ERR_IMAGE_FORMAT. The record must hold at least 7
// bytes.
int pvDecompressFromFIR_Auto(const uint8_t* record, uint8_t* image, char* compression, int* resolution,
                             int* width, int* height) {
    if (!record) return ALGO_ERR_PARAM;
    if (std::memcmp(record, "FIR", 3) != 0) return ALGO_ERR_IMAGE_FORMAT;
    if (std::memcmp(record + 4, "010", 3) == 0)
        return pvDecompressFromFIR(record, image, compression, resolution, width, height);
    if (std::memcmp(record + 4, "020", 3) == 0)
        return pvDecompressFromFIR_ISO_V2011(record, image, compression, resolution, width, height);
    return ALGO_ERR_IMAGE_FORMAT;
}

}  // extern "C"
