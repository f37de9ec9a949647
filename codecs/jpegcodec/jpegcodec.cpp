// Grey JPEG coding over libjpeg.  libjpeg reports errors through a callback
// that must not return; ours jumps back to the entry point (setjmp/longjmp),
// so a bad stream or a full output buffer comes back as a failure code and
// the process goes on.  Warnings (a truncated stream, stray bytes between
// segments) are treated as errors: a damaged stream is refused, not patched.
#include "jpegcodec.h"

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr int kResolution = 500;  // written into the JFIF header, dots per inch

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void on_error(j_common_ptr cinfo) {
    ErrorManager* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

void on_message(j_common_ptr cinfo, int level) {
    // level -1 is a warning about damaged data; trace messages (>= 0) are dropped.
    if (level < 0) on_error(cinfo);
}

void no_output(j_common_ptr) {}

void init_errors(ErrorManager& err) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = on_error;
    err.pub.emit_message = on_message;
    err.pub.output_message = no_output;
}

// Destination writing straight into the caller's buffer; running out of room
// is an error (the stream does not fit).
struct FixedDestination {
    jpeg_destination_mgr pub;
    JOCTET* start;
    std::size_t capacity;
};

void dest_init(j_compress_ptr cinfo) {
    FixedDestination* d = reinterpret_cast<FixedDestination*>(cinfo->dest);
    d->pub.next_output_byte = d->start;
    d->pub.free_in_buffer = d->capacity;
}

boolean dest_full(j_compress_ptr cinfo) {
    on_error(reinterpret_cast<j_common_ptr>(cinfo));
}

void dest_term(j_compress_ptr) {}

// Pixel count when width x height is a positive size that fits an int.
bool pixel_count(int width, int height, std::size_t* count) {
    if (width <= 0 || height <= 0) return false;
    const uint64_t n = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (n > 0x7FFFFFFFu) return false;
    *count = static_cast<std::size_t>(n);
    return true;
}

int encode(const unsigned char* image, int width, int height, unsigned char* out, std::size_t capacity,
           int quality, int* outLen) {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    FixedDestination dest;
    cinfo.err = &err.pub;
    init_errors(err);
    // Everything the code after a longjmp reads is set before setjmp and not
    // changed afterwards.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return -1;
    }
    jpeg_create_compress(&cinfo);
    dest.pub.init_destination = dest_init;
    dest.pub.empty_output_buffer = dest_full;
    dest.pub.term_destination = dest_term;
    dest.start = out;
    dest.capacity = capacity;
    cinfo.dest = &dest.pub;

    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.write_JFIF_header = TRUE;
    cinfo.density_unit = 1;  // dots per inch
    cinfo.X_density = kResolution;
    cinfo.Y_density = kResolution;

    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image + static_cast<std::size_t>(cinfo.next_scanline) *
                                                        static_cast<std::size_t>(width));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    const std::size_t written = capacity - dest.pub.free_in_buffer;
    jpeg_destroy_compress(&cinfo);
    *outLen = static_cast<int>(written);
    return 0;
}

// Decodes the stream held in `stream` (a private copy) into buf, which has
// room for `capacity` bytes.
int decode(const std::vector<unsigned char>& stream, unsigned char* buf, std::size_t capacity,
           int* width, int* height, int* resolution) {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    cinfo.err = &err.pub;
    init_errors(err);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return -1;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, stream.data(), static_cast<unsigned long>(stream.size()));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&cinfo);
        return -1;
    }
    cinfo.out_color_space = JCS_GRAYSCALE;
    cinfo.scale_num = 1;
    cinfo.scale_denom = 1;
    jpeg_calc_output_dimensions(&cinfo);
    std::size_t need = 0;
    if (cinfo.output_components != 1 ||
        !pixel_count(static_cast<int>(cinfo.output_width > 0x7FFFFFFFu ? 0 : cinfo.output_width),
                     static_cast<int>(cinfo.output_height > 0x7FFFFFFFu ? 0 : cinfo.output_height),
                     &need) ||
        need > capacity) {
        jpeg_destroy_decompress(&cinfo);
        return -1;
    }
    // Only now that the whole image is known to fit is anything written.
    jpeg_start_decompress(&cinfo);
    const std::size_t stride = cinfo.output_width;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = buf + static_cast<std::size_t>(cinfo.output_scanline) * stride;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
            jpeg_destroy_decompress(&cinfo);
            return -1;
        }
    }
    jpeg_finish_decompress(&cinfo);

    *width = static_cast<int>(cinfo.output_width);
    *height = static_cast<int>(cinfo.output_height);
    if (cinfo.saw_JFIF_marker && cinfo.X_density > 0) {
        if (cinfo.density_unit == 1) *resolution = cinfo.X_density;
        else if (cinfo.density_unit == 2) *resolution = (cinfo.X_density * 254 + 50) / 100;
    }
    jpeg_destroy_decompress(&cinfo);
    return 0;
}

}  // namespace

extern "C" {

int jpegCompress(const unsigned char* image, int width, int height, unsigned char* out, int quality,
                 int* outLen) {
    if (!outLen) return -1;
    *outLen = 0;
    std::size_t capacity = 0;
    if (!image || !out || !pixel_count(width, height, &capacity)) return -1;
    if (width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION) return -1;
    if (quality < 1 || quality > 100) return -1;
    return encode(image, width, height, out, capacity, quality, outLen);
}

int jpegDecompress(unsigned char* buf, int len, int* width, int* height, int* resolution, int* aux) {
    if (!buf || !width || !height || !resolution || !aux || len <= 0) return -1;
    std::size_t capacity = static_cast<std::size_t>(len);
    std::size_t stated = 0;
    if (pixel_count(*width, *height, &stated) && stated > capacity) capacity = stated;
    // The pixels overwrite the stream, so the decoder reads from a copy.
    std::vector<unsigned char> stream(buf, buf + len);
    int w = 0, h = 0, res = *resolution;
    if (decode(stream, buf, capacity, &w, &h, &res) != 0) return -1;
    *width = w;
    *height = h;
    *resolution = res;
    *aux = 0;
    return 0;
}

}  // extern "C"
