/*
 * Finds the real fingerprint data sets under a root fixed at build time, loads prints from them
 * and centre-crops them, and supplies deterministic noise bytes, a self-removing temporary folder
 * and whole-file reading. dataset() returns an empty path when the folder is missing, and
 * load_print() passes that on as an empty image.
 */
#include "testkit.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/stat.h>

namespace testkit {

std::string data_dir() { return FP_DATA_DIR; }

std::string dataset(const std::string& name) {
    std::string path = data_dir() + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    return path;
}

imageio::GrayImage load_print(const std::string& set, const std::string& file) {
    std::string folder = dataset(set);
    if (folder.empty()) return {};
    return imageio::read_image(folder + "/" + file);
}

imageio::GrayImage centre_crop(const imageio::GrayImage& img, int width, int height) {
    imageio::GrayImage out;
    out.width = width;
    out.height = height;
    out.pixels.reserve(static_cast<std::size_t>(width) * height);
    // The surplus is split evenly on each side; e.g. cropping 500 wide to 400 gives x0 = 50. The
    // crop must not exceed the image.
    const int x0 = (img.width - width) / 2, y0 = (img.height - height) / 2;
    for (int y = 0; y < height; ++y) {
        const auto row = img.pixels.begin() + static_cast<std::ptrdiff_t>(y0 + y) * img.width + x0;
        out.pixels.insert(out.pixels.end(), row, row + width);
    }
    return out;
}

std::vector<uint8_t> random_bytes(std::size_t n, uint32_t seed) {
    std::vector<uint8_t> out(n);
    // A zero state would stay zero under xorshift forever, so seed 0 is replaced by a fixed
    // nonzero value.
    uint32_t x = seed ? seed : 0x9E3779B9u;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x >> 24);
    }
    return out;
}

TempDir::TempDir() {
    char tmpl[] = "/tmp/fpkitXXXXXX";
    // If mkdtemp fails, path_ stays empty and the destructor removes nothing.
    if (const char* d = mkdtemp(tmpl)) path_ = d;
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::vector<uint8_t> slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace testkit
