// The shared test kit: where the data sets are, loading real prints, and
// small fixture builders used by tests of several deliverables.
#ifndef FPKIT_TESTKIT_H
#define FPKIT_TESTKIT_H

#include <cstdint>
#include <string>
#include <vector>

#include "imageio.h"

namespace testkit {

// Root of the real fingerprint data sets (../shared/data beside the checkout).
std::string data_dir();
// A data-set folder by name ("fvc2002_db1_b", ...); empty when it is missing.
std::string dataset(const std::string& name);
// Loads one image of a data set, e.g. load_print("fvc2002_db1_b", "101_1.tif").
imageio::GrayImage load_print(const std::string& set, const std::string& file);

// The centre width x height of a print (both at most the print's own).
imageio::GrayImage centre_crop(const imageio::GrayImage& img, int width, int height);

// Deterministic pseudo-random bytes (xorshift), for fuzz-like tests.
std::vector<uint8_t> random_bytes(std::size_t n, uint32_t seed);

// A fresh temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The whole content of a file (empty when it cannot be read).
std::vector<uint8_t> slurp(const std::string& path);

}  // namespace testkit

// Skips the current test when a data set is not present.
#define TESTKIT_REQUIRE_DATASET(name)                                              \
    do {                                                                           \
        if (::testkit::dataset(name).empty()) GTEST_SKIP() << "data set " << name  \
                                                           << " not found";        \
    } while (0)

#endif  // FPKIT_TESTKIT_H
