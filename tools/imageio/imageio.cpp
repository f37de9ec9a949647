/*
 * Decodes image files into 8-bit grey, row-major GrayImage buffers. read_image sends names ending
 * in .png or .PNG to libpng's simplified API and every other name to libtiff's RGBA reader; each
 * reader returns an empty image and the optional error text on failure. list_dataset scans one
 * folder for <int>_<int> names ending in .tif, .tiff or .png and sorts them by name, since readdir
 * gives no order.
 */
#include "imageio.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>

#include <png.h>
#include <tiffio.h>

namespace imageio {
namespace {

bool ends_with(const std::string& s, const char* suffix) {
    std::size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

void set_error(std::string* error, const std::string& text) {
    if (error) *error = text;
}

void silent_tiff_handler(const char*, const char*, va_list) {}

GrayImage read_tiff(const std::string& path, std::string* error) {
    GrayImage img;
    TIFFSetWarningHandler(silent_tiff_handler);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) {
        set_error(error, "cannot open TIFF " + path);
        return img;
    }
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    // Bounds the RGBA buffer below: 20000 x 20000 pixels at 4 bytes each is at most 1.6 GB.
    if (w == 0 || h == 0 || w > 20000 || h > 20000) {
        TIFFClose(tif);
        set_error(error, "bad TIFF size " + path);
        return img;
    }
    std::vector<uint32_t> rgba(static_cast<size_t>(w) * h);
    // ORIENTATION_TOPLEFT puts row 0 at the top, as GrayImage expects; libtiff's RGBA reader
    // otherwise returns rows bottom-up.
    if (!TIFFReadRGBAImageOriented(tif, w, h, rgba.data(), ORIENTATION_TOPLEFT, 0)) {
        TIFFClose(tif);
        set_error(error, "cannot decode TIFF " + path);
        return img;
    }
    TIFFClose(tif);
    img.width = static_cast<int>(w);
    img.height = static_cast<int>(h);
    img.pixels.resize(rgba.size());
    for (size_t i = 0; i < rgba.size(); ++i) {
        uint32_t p = rgba[i];
        unsigned r = TIFFGetR(p), g = TIFFGetG(p), b = TIFFGetB(p);
        // Integer luma with weights 0.299, 0.587 and 0.114 in thousandths, rounded by +500; pure
        // red 255 gives (76245 + 500) / 1000 = 76, and alpha is ignored.
        img.pixels[i] = static_cast<uint8_t>((r * 299 + g * 587 + b * 114 + 500) / 1000);
    }
    return img;
}

GrayImage read_png(const std::string& path, std::string* error) {
    GrayImage img;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        set_error(error, "cannot open PNG " + path);
        return img;
    }
    // libpng converts any colour type to one 8-bit grey channel, so with row stride 0 below the
    // buffer is exactly width * height bytes.
    png.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> buf(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, buf.data(), 0, nullptr)) {
        png_image_free(&png);
        set_error(error, "cannot decode PNG " + path);
        return img;
    }
    img.width = static_cast<int>(png.width);
    img.height = static_cast<int>(png.height);
    img.pixels = std::move(buf);
    return img;
}

}  // namespace

GrayImage read_image(const std::string& path, std::string* error) {
    if (ends_with(path, ".png") || ends_with(path, ".PNG")) return read_png(path, error);
    return read_tiff(path, error);
}

std::vector<DataSetEntry> list_dataset(const std::string& folder) {
    std::vector<DataSetEntry> out;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return out;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (!(ends_with(name, ".tif") || ends_with(name, ".tiff") || ends_with(name, ".png"))) continue;
        int finger = 0, impression = 0;
        // "12_3.tif" gives finger 12 and impression 3; a name that does not start with two
        // integers joined by '_' is skipped.
        if (std::sscanf(name.c_str(), "%d_%d", &finger, &impression) != 2) continue;
        out.push_back({folder + "/" + name, name, finger, impression});
    }
    closedir(dir);
    std::sort(out.begin(), out.end(),
              [](const DataSetEntry& a, const DataSetEntry& b) { return a.name < b.name; });
    return out;
}

}  // namespace imageio
