/*
 * Decodes compressed images with external command-line decoders and measures how close two pixel
 * arrays are. run_tool ties the steps together: TempFiles reserves a unique base name and records
 * every derived path, so its destructor deletes input and output on every return. write_file
 * stores the stream, std::system runs the silenced command, and read_pgm parses the PGM the tool
 * wrote. Any failure along the way yields an empty image.
 */
#include "testkit_codec.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace testkit {

namespace {

// A temporary base name, removed with its suffixed files when it goes away.
struct TempFiles {
    std::string base;
    std::vector<std::string> made;
    TempFiles() {
        char tmpl[] = "/tmp/fpkit-codec-XXXXXX";
        // mkstemp creates the base file, which reserves the name; the descriptor is closed at once
        // and the base is recorded so it is deleted too.
        const int fd = mkstemp(tmpl);
        if (fd >= 0) {
            close(fd);
            base = tmpl;
            made.push_back(base);
        }
    }
    // Each suffixed name is recorded before it is handed out, so it is removed even if the tool
    // never creates it; std::remove on a missing file just fails.
    std::string path(const std::string& ext) {
        made.push_back(base + ext);
        return base + ext;
    }
    ~TempFiles() {
        for (const auto& p : made) std::remove(p.c_str());
    }
};

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream state reports a failed open or a short write.
    return static_cast<bool>(f);
}

// Reads a binary 8-bit PGM (P5, maxval 255).
imageio::GrayImage read_pgm(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    imageio::GrayImage img;
    std::size_t p = 0;
    // Skips white space and '#' comments up to end of line, then reads decimal digits; returns -1
    // when no digit follows, which the size checks reject.
    auto token = [&]() -> long {
        while (p < b.size()) {
            if (b[p] == '#') {
                while (p < b.size() && b[p] != '\n') ++p;
            } else if (b[p] == ' ' || b[p] == '\n' || b[p] == '\r' || b[p] == '\t') {
                ++p;
            } else {
                break;
            }
        }
        long v = 0;
        bool any = false;
        while (p < b.size() && b[p] >= '0' && b[p] <= '9') {
            v = v * 10 + (b[p++] - '0');
            any = true;
        }
        return any ? v : -1;
    };
    // Only binary grey PGM (magic "P5") is accepted.
    if (b.size() < 2 || b[0] != 'P' || b[1] != '5') return img;
    p = 2;
    const long w = token(), h = token(), maxval = token();
    if (w <= 0 || h <= 0 || maxval != 255 || p >= b.size()) return img;
    // The header ends with exactly one white-space byte before the raster.
    ++p;  // the single white-space byte after maxval
    const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    // A raster shorter than w*h bytes gives an empty image, and trailing bytes are ignored; e.g.
    // "P5\n4 2\n255\n" needs 8 more bytes.
    if (b.size() - p < n) return img;
    img.width = static_cast<int>(w);
    img.height = static_cast<int>(h);
    img.pixels.assign(b.begin() + static_cast<std::ptrdiff_t>(p),
                      b.begin() + static_cast<std::ptrdiff_t>(p + n));
    return img;
}

// Runs make_command(input path, output path) on the stream and reads the PGM.
template <typename F>
imageio::GrayImage run_tool(const std::vector<uint8_t>& stream, const std::string& ext, F make_command) {
    TempFiles tmp;
    if (tmp.base.empty()) return {};
    const std::string in = tmp.path(ext), out = tmp.path(".pgm");
    if (!write_file(in, stream)) return {};
    const std::string cmd = make_command(in, out) + " >/dev/null 2>&1";
    // A nonzero exit status counts as failure; the tool's own messages were discarded by the
    // redirect.
    if (std::system(cmd.c_str()) != 0) return {};
    return read_pgm(out);
}

}  // namespace

bool have_tool(const std::string& program) {
    // command -v exits with 0 only when the shell can resolve the program.
    const std::string cmd = "command -v " + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

imageio::GrayImage djpeg_decode(const std::vector<uint8_t>& stream) {
    return run_tool(stream, ".jpg", [](const std::string& in, const std::string& out) {
        return "djpeg -grayscale -pnm -outfile " + out + " " + in;
    });
}

imageio::GrayImage opj_decode(const std::vector<uint8_t>& stream, const std::string& extension) {
    return run_tool(stream, extension, [](const std::string& in, const std::string& out) {
        return "opj_decompress -quiet -i " + in + " -o " + out;
    });
}

double psnr(const uint8_t* a, const uint8_t* b, std::size_t n) {
    double se = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        se += d * d;
    }
    // Equal arrays, or n = 0, have zero error and an unbounded ratio, so 99 dB stands in as the
    // ceiling.
    if (se == 0) return 99.0;
    // E.g. n = 4 and se = 4 give 10*log10(65025) = 48.13 dB.
    return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(n) / se);
}

int max_abs_diff(const uint8_t* a, const uint8_t* b, std::size_t n) {
    int m = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int d = std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
        if (d > m) m = d;
    }
    return m;
}

}  // namespace testkit
