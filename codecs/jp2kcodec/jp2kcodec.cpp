// JPEG 2000 coding over OpenJPEG, entirely in memory.  The encoder writes a
// raw codestream (one grey component, 8 bits, 9/7 wavelet, one quality layer
// at the caller's compression ratio); the decoder reads a raw codestream or a
// JP2 file, in strict mode so that a truncated stream is refused instead of
// being decoded in part.
#include "jp2kcodec.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <openjpeg.h>

namespace {

// Pixel count when width x height is a positive size that fits an int.
bool pixel_count(int64_t width, int64_t height, std::size_t* count) {
    if (width <= 0 || height <= 0) return false;
    const uint64_t n = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (n > 0x7FFFFFFFu) return false;
    *count = static_cast<std::size_t>(n);
    return true;
}

void quiet(const char*, void*) {}

void silence(opj_codec_t* codec) {
    opj_set_info_handler(codec, quiet, nullptr);
    opj_set_warning_handler(codec, quiet, nullptr);
    opj_set_error_handler(codec, quiet, nullptr);
}

// ---- output stream into a growing vector ---------------------------------

struct Sink {
    std::vector<uint8_t> bytes;
    std::size_t pos = 0;
    std::size_t limit = 0;  // a stream longer than this cannot be delivered
};

OPJ_SIZE_T sink_write(void* buffer, OPJ_SIZE_T n, void* user) {
    Sink* s = static_cast<Sink*>(user);
    // The order of the tests keeps limit - n from wrapping below zero; for example, limit 100, pos
    // 90 and n 20 fail because 90 > 80. Returning (OPJ_SIZE_T)-1 reports the failed write to
    // OpenJPEG.
    if (n > s->limit || s->pos > s->limit - n) return static_cast<OPJ_SIZE_T>(-1);
    // The vector only grows, so after a seek backwards a shorter write leaves the later bytes in
    // place.
    if (s->bytes.size() < s->pos + n) s->bytes.resize(s->pos + n);
    std::memcpy(s->bytes.data() + s->pos, buffer, n);
    s->pos += n;
    return n;
}

OPJ_OFF_T sink_skip(OPJ_OFF_T n, void* user) {
    Sink* s = static_cast<Sink*>(user);
    // pos never exceeds limit, because write, skip and seek all keep it there, so limit - pos
    // cannot wrap. A backward skip may not pass offset 0.
    if (n < 0 ? static_cast<std::size_t>(-n) > s->pos
              : static_cast<uint64_t>(n) > s->limit - s->pos)
        return -1;
    s->pos = static_cast<std::size_t>(static_cast<OPJ_OFF_T>(s->pos) + n);
    // A forward skip past the end pads with zero bytes, so the gap is part of the delivered
    // stream.
    if (s->bytes.size() < s->pos) s->bytes.resize(s->pos);
    return n;
}

OPJ_BOOL sink_seek(OPJ_OFF_T to, void* user) {
    Sink* s = static_cast<Sink*>(user);
    // A seek may land exactly on limit but not beyond it.
    if (to < 0 || static_cast<uint64_t>(to) > s->limit) return OPJ_FALSE;
    s->pos = static_cast<std::size_t>(to);
    if (s->bytes.size() < s->pos) s->bytes.resize(s->pos);
    return OPJ_TRUE;
}

// ---- input stream over the caller's bytes --------------------------------

struct Source {
    const uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

OPJ_SIZE_T source_read(void* buffer, OPJ_SIZE_T n, void* user) {
    Source* s = static_cast<Source*>(user);
    // Once all bytes are consumed, (OPJ_SIZE_T)-1 tells OpenJPEG the stream has ended; before
    // that, a short read returns only what remains.
    if (s->pos >= s->size) return static_cast<OPJ_SIZE_T>(-1);
    const std::size_t take = std::min<std::size_t>(n, s->size - s->pos);
    std::memcpy(buffer, s->data + s->pos, take);
    s->pos += take;
    return take;
}

OPJ_OFF_T source_skip(OPJ_OFF_T n, void* user) {
    Source* s = static_cast<Source*>(user);
    if (n < 0) {
        // Unlike the sink, the source clamps an oversized skip instead of failing, and returns the
        // distance actually moved.
        const std::size_t back = std::min<std::size_t>(static_cast<std::size_t>(-n), s->pos);
        s->pos -= back;
        return -static_cast<OPJ_OFF_T>(back);
    }
    const std::size_t fwd = std::min<uint64_t>(static_cast<uint64_t>(n), s->size - s->pos);
    s->pos += fwd;
    return static_cast<OPJ_OFF_T>(fwd);
}

OPJ_BOOL source_seek(OPJ_OFF_T to, void* user) {
    Source* s = static_cast<Source*>(user);
    if (to < 0 || static_cast<uint64_t>(to) > s->size) return OPJ_FALSE;
    s->pos = static_cast<std::size_t>(to);
    return OPJ_TRUE;
}

// The container of a stream by its first bytes.
bool stream_kind(const uint8_t* d, std::size_t n, OPJ_CODEC_FORMAT* kind) {
    static const uint8_t kCodestream[4] = {0xFF, 0x4F, 0xFF, 0x51};
    static const uint8_t kJp2[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                     0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
    // The 12-byte mark is tried first and selects JP2, and the 4-byte mark selects a raw
    // codestream. Input shorter than a mark cannot match it, and input matching neither is
    // refused.
    if (n >= sizeof kJp2 && std::memcmp(d, kJp2, sizeof kJp2) == 0) {
        *kind = OPJ_CODEC_JP2;
        return true;
    }
    if (n >= sizeof kCodestream && std::memcmp(d, kCodestream, sizeof kCodestream) == 0) {
        *kind = OPJ_CODEC_J2K;
        return true;
    }
    return false;
}

// Resolution levels: each level halves the image, so the smaller side must
// keep at least one sample at the coarsest level.
int resolution_levels(int width, int height) {
    int levels = 6;  // OpenJPEG's default
    const int side = std::min(width, height);
    while (levels > 1 && (side >> (levels - 1)) < 1) --levels;
    return levels;
}

int encode(const unsigned char* image, int width, int height, int rate, std::size_t capacity,
           unsigned char* out, int* outLen) {
    opj_cparameters_t params;
    opj_set_default_encoder_parameters(&params);
    // With cp_disto_alloc set, tcp_rates[0] is read as the compression ratio of the single layer.
    params.tcp_numlayers = 1;
    params.cp_disto_alloc = 1;
    // Rate 1 picks the reversible 5/3 wavelet with ratio 0. Any larger rate uses the 9/7 wavelet
    // at that ratio; for example, rate 10 on 388x374 pixels aims at about 14511 bytes.
    if (rate == 1) {
        params.irreversible = 0;  // ratio 1: lossless 5/3 wavelet
        params.tcp_rates[0] = 0;
    } else {
        params.irreversible = 1;
        params.tcp_rates[0] = static_cast<float>(rate);
    }
    // Fewer levels are used only for images whose smaller side is under 32 pixels.
    params.numresolution = resolution_levels(width, height);

    opj_image_cmptparm_t comp;
    std::memset(&comp, 0, sizeof comp);
    comp.dx = comp.dy = 1;
    comp.w = static_cast<OPJ_UINT32>(width);
    comp.h = static_cast<OPJ_UINT32>(height);
    comp.prec = 8;
    comp.sgnd = 0;
    opj_image_t* img = opj_image_create(1, &comp, OPJ_CLRSPC_GRAY);
    if (!img) return -1;
    img->x0 = img->y0 = 0;
    img->x1 = static_cast<OPJ_UINT32>(width);
    img->y1 = static_cast<OPJ_UINT32>(height);
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    OPJ_INT32* dst = img->comps[0].data;
    // Bytes are widened into the 32-bit samples in the same row-major order.
    for (std::size_t i = 0; i < n; ++i) dst[i] = image[i];

    Sink sink;
    // The capacity is width*height, so a stream longer than the raw image fails inside sink_write.
    sink.limit = capacity;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
    bool ok = codec && stream;
    if (ok) {
        silence(codec);
        opj_stream_set_user_data(stream, &sink, nullptr);
        opj_stream_set_write_function(stream, sink_write);
        opj_stream_set_skip_function(stream, sink_skip);
        opj_stream_set_seek_function(stream, sink_seek);
        // The && chain stops at the first step that fails, and these four steps must run in this
        // order.
        ok = opj_setup_encoder(codec, &params, img) && opj_start_compress(codec, img, stream) &&
             opj_encode(codec, stream) && opj_end_compress(codec, stream);
    }
    // Each object is freed whether or not encoding succeeded.
    if (stream) opj_stream_destroy(stream);
    if (codec) opj_destroy_codec(codec);
    opj_image_destroy(img);
    // An empty result counts as failure; the size check repeats the sink's limit before copying
    // into out.
    if (!ok || sink.bytes.empty() || sink.bytes.size() > capacity) return -1;
    std::memcpy(out, sink.bytes.data(), sink.bytes.size());
    *outLen = static_cast<int>(sink.bytes.size());
    return 0;
}

int decode(const uint8_t* data, std::size_t len, unsigned char* out, std::size_t capacity, int* width,
           int* height) {
    OPJ_CODEC_FORMAT kind;
    // Unrecognised leading bytes fail before any codec or stream is created.
    if (!stream_kind(data, len, &kind)) return -1;
    Source src{data, len, 0};
    opj_codec_t* codec = opj_create_decompress(kind);
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
    opj_image_t* img = nullptr;
    int result = -1;
    if (codec && stream) {
        silence(codec);
        opj_stream_set_user_data(stream, &src, nullptr);
        // Giving the length lets OpenJPEG know where the input ends.
        opj_stream_set_user_data_length(stream, len);
        opj_stream_set_read_function(stream, source_read);
        opj_stream_set_skip_function(stream, source_skip);
        opj_stream_set_seek_function(stream, source_seek);
        opj_dparameters_t params;
        opj_set_default_decoder_parameters(&params);
        // Strict mode is set after setup and before the header is read. The header alone gives the
        // image area and components, without decoding any pixels.
        if (opj_setup_decoder(codec, &params) && opj_decoder_set_strict_mode(codec, OPJ_TRUE) &&
            opj_read_header(stream, codec, &img) && img && img->numcomps == 1) {
            const opj_image_comp_t& c = img->comps[0];
            std::size_t need = 0;
            // The size is checked against the caller's room before any decoding.
            if (c.dx == 1 && c.dy == 1 && c.prec == 8 && !c.sgnd &&
                pixel_count(static_cast<int64_t>(img->x1) - img->x0,
                            static_cast<int64_t>(img->y1) - img->y0, &need) &&
                need <= capacity && opj_decode(codec, stream, img) &&
                opj_end_decompress(codec, stream)) {
                // The component is read again after decoding, and its w x h must equal the
                // header's pixel count, or nothing is copied.
                const opj_image_comp_t& d = img->comps[0];
                std::size_t have = 0;
                if (d.data && pixel_count(d.w, d.h, &have) && have == need) {
                    for (std::size_t i = 0; i < need; ++i) {
                        const OPJ_INT32 v = d.data[i];
                        // Samples are clamped into a byte; for example, -3 becomes 0 and 260
                        // becomes 255.
                        out[i] = static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
                    }
                    *width = static_cast<int>(d.w);
                    *height = static_cast<int>(d.h);
                    result = 0;
                }
            }
        }
    }
    // Cleanup runs on every path, success or failure.
    if (img) opj_image_destroy(img);
    if (stream) opj_stream_destroy(stream);
    if (codec) opj_destroy_codec(codec);
    return result;
}

}  // namespace

extern "C" {

int kvRawCompressJp2k(const unsigned char* image, int width, int height, int components, int rate,
                      unsigned char* out, int* outLen) {
    // outLen is checked first so that every later failure can leave *outLen at 0.
    if (!outLen) return -1;
    *outLen = 0;
    std::size_t capacity = 0;
    // capacity holds the pixel count, which both sizes out and caps the stream length.
    if (!image || !out || components != 1 || rate < 1 || !pixel_count(width, height, &capacity))
        return -1;
    return encode(image, width, height, rate, capacity, out, outLen);
}

int kvRawDecompressJp2k(const unsigned char* data, int len, unsigned char* out, int* width,
                        int* height, int* aux) {
    if (!data || !out || !width || !height || !aux || len <= 0) return -1;
    std::size_t capacity = 0;
    // The entry values of *width and *height set how many bytes out can take.
    if (!pixel_count(*width, *height, &capacity)) return -1;
    int w = 0, h = 0;
    // The decoded size goes to locals, so the caller's *width and *height stay unchanged when
    // decoding fails.
    if (decode(data, static_cast<std::size_t>(len), out, capacity, &w, &h) != 0) return -1;
    *width = w;
    *height = h;
    *aux = 0;
    return 0;
}

}  // extern "C"
