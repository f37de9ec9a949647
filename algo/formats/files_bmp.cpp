// Raw template files and BMP images: the 8-bit grey writers (unpadded and
// padded rows), the 24-bit writer, and the 8-bit reader that gives the image
// back top-down.  Every writer reports a short write or a failed close as a
// failure; the reader refuses sizes its file cannot hold.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "fpalgo.h"
#include "fpalgo_engine.h"

namespace {

constexpr int kHeaderBytes = 54;              // file header + information header
constexpr int kPaletteBytes = 256 * 4;
constexpr int kGreyOffset = kHeaderBytes + kPaletteBytes;  // 1078
constexpr int64_t kMaxFileBytes = std::numeric_limits<int32_t>::max();

void put_le16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put_le32(uint8_t* p, uint32_t v) {
    put_le16(p, v);
    put_le16(p + 2, v >> 16);
}
int32_t get_le32s(const uint8_t* p) {
    const uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                       static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    int32_t s;
    std::memcpy(&s, &v, sizeof s);
    return s;
}

// How one BMP is laid out: bytes per pixel, whether rows are padded to a
// multiple of 4, and whether the file-size field is filled in.
struct Layout {
    int bytes_per_pixel;  // 1 (grey with palette) or 3 (blue, green, red)
    bool padded;
    bool size_field;
};

// Writes everything or reports failure, including the failure of the final
// flush that fclose does.
class Writer {
public:
    explicit Writer(const char* path) : f_(std::fopen(path, "wb")) {}
    ~Writer() {
        if (f_) std::fclose(f_);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    bool opened() const { return f_ != nullptr; }
    void write(const void* p, std::size_t n) {
        if (ok_ && n > 0 && std::fwrite(p, 1, n, f_) != n) ok_ = false;
    }
    bool close() {
        const bool closed = std::fclose(f_) == 0;
        f_ = nullptr;
        return ok_ && closed;
    }

private:
    std::FILE* f_;
    bool ok_ = true;
};

// False for a missing pointer, a negative size, a file the header cannot
// describe, a file that cannot be created, or a short write.
bool write_bmp(const char* path, const uint8_t* pixels, int width, int height,
                    const Layout& layout) {
    if (path == nullptr || pixels == nullptr || width < 0 || height < 0) return false;
    const int64_t row = static_cast<int64_t>(width) * layout.bytes_per_pixel;
    const int64_t stride = layout.padded ? (row + 3) / 4 * 4 : row;
    const int64_t offset = layout.bytes_per_pixel == 1 ? kGreyOffset : kHeaderBytes;
    const int64_t file_bytes = offset + stride * height;
    if (file_bytes > kMaxFileBytes) return false;

    uint8_t head[kHeaderBytes] = {};
    head[0] = 0x42;
    head[1] = 0x4D;
    put_le32(head + 2, layout.size_field ? static_cast<uint32_t>(file_bytes) : 0);
    put_le32(head + 10, static_cast<uint32_t>(offset));
    put_le32(head + 14, 40);
    put_le32(head + 18, static_cast<uint32_t>(width));
    put_le32(head + 22, static_cast<uint32_t>(height));
    put_le16(head + 26, 1);
    put_le16(head + 28, static_cast<uint32_t>(8 * layout.bytes_per_pixel));

    Writer out(path);
    if (!out.opened()) return false;
    out.write(head, sizeof head);
    if (layout.bytes_per_pixel == 1) {
        uint8_t palette[kPaletteBytes];
        for (int i = 0; i < 256; ++i) {
            palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = static_cast<uint8_t>(i);
            palette[4 * i + 3] = 0;
        }
        out.write(palette, sizeof palette);
    }
    const uint8_t zeros[3] = {0, 0, 0};
    for (int r = height - 1; r >= 0; --r) {
        out.write(pixels + row * r, static_cast<std::size_t>(row));
        out.write(zeros, static_cast<std::size_t>(stride - row));
    }
    return out.close();
}

// Size of an open file in bytes, or -1.
int64_t file_size(std::FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return -1;
    const long n = std::ftell(f);
    return n < 0 ? -1 : static_cast<int64_t>(n);
}

struct Reader {
    explicit Reader(const char* path) : f(std::fopen(path, "rb")) {}
    ~Reader() {
        if (f) std::fclose(f);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    std::FILE* f;
};

}  // namespace

extern "C" {

int SaveTemplate(const char* path, const void* data, int length) {
    if (path == nullptr || data == nullptr || length < 0) return 0;
    Writer out(path);
    if (!out.opened()) return 0;
    out.write(data, static_cast<std::size_t>(length));
    return out.close() ? 1 : 0;
}

int ReadTemplate(const char* path, void* buf, int length) {
    if (path == nullptr || buf == nullptr || length < 0) return 0;
    Reader in(path);
    if (in.f == nullptr) return 0;
    const std::size_t n = static_cast<std::size_t>(length);
    return std::fread(buf, 1, n, in.f) == n ? 1 : 0;
}

int ReadBMP(const char* path, uint8_t* image, int* width, int* height) {
    if (path == nullptr || image == nullptr || width == nullptr || height == nullptr) return 0;
    Reader in(path);
    if (in.f == nullptr) return 0;
    uint8_t head[26];
    if (std::fread(head, 1, sizeof head, in.f) != sizeof head) return 0;
    const int32_t w = get_le32s(head + 18);
    const int32_t h = get_le32s(head + 22);
    // A top-down file (negative height) and empty images are refused, and so
    // is a size whose pixels the file does not hold or whose product does not
    // fit an int.
    if (w <= 0 || h <= 0) return 0;
    const int64_t pixels = static_cast<int64_t>(w) * h;
    if (pixels > std::numeric_limits<int>::max()) return 0;
    const int64_t size = file_size(in.f);
    if (size < 0 || size - kGreyOffset < pixels) return 0;

    // The rows are stored bottom-up and unpadded: read them in file order,
    // then turn the row order around.
    if (std::fseek(in.f, kGreyOffset, SEEK_SET) != 0) return 0;
    if (std::fread(image, 1, static_cast<std::size_t>(pixels), in.f) != static_cast<std::size_t>(pixels))
        return 0;
    for (int32_t top = 0, bottom = h - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = image + static_cast<int64_t>(top) * w;
        uint8_t* b = image + static_cast<int64_t>(bottom) * w;
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t t = a[x];
            a[x] = b[x];
            b[x] = t;
        }
    }
    *width = w;
    *height = h;
    return 1;
}

int SaveBMP(const char* path, const uint8_t* image, int width, int height) {
    return write_bmp(path, image, width, height, {1, false, false}) ? 1 : 0;
}

int SaveBmp_T(const char* path, const uint8_t* image, int width, int height) {
    return write_bmp(path, image, width, height, {1, true, true}) ? 0 : -1;
}

int SaveBmpV2(const char* path, const uint8_t* pixels, int width, int height, int kind) {
    Layout layout;
    if (kind == 1) {
        layout = {1, true, true};
    } else if (kind == 3) {
        layout = {3, true, true};
    } else {
        return ALGO_ERR_SAVE_FILE;
    }
    return write_bmp(path, pixels, width, height, layout) ? 0 : ALGO_ERR_SAVE_FILE;
}

}  // extern "C"
