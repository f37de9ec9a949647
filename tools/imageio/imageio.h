// Reading 8-bit grey fingerprint images (TIFF, PNG) and listing FVC-style
// data-set folders, for the evaluation programs, benchmarks and tests.
#ifndef FPKIT_IMAGEIO_H
#define FPKIT_IMAGEIO_H

#include <cstdint>
#include <string>
#include <vector>

namespace imageio {

struct GrayImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // row-major, width * height bytes
    bool empty() const { return pixels.empty(); }
};

// Reads an 8-bit grey TIFF or PNG (RGB is converted to grey).  Returns an
// empty image and sets *error (when given) on failure.
GrayImage read_image(const std::string& path, std::string* error = nullptr);

// One image of an FVC-style folder: <finger>_<impression>.tif or .png.
struct DataSetEntry {
    std::string path;
    std::string name;  // file name without folder
    int finger = 0;
    int impression = 0;
};

// The images of a folder, sorted by file name.
std::vector<DataSetEntry> list_dataset(const std::string& folder);

}  // namespace imageio

#endif  // FPKIT_IMAGEIO_H
