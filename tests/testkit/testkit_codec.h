// Independent decoding of compressed finger images with Debian's command-line
// tools (djpeg, opj_decompress), and image comparison for codec round trips.
#ifndef FPKIT_TESTKIT_CODEC_H
#define FPKIT_TESTKIT_CODEC_H

#include <cstdint>
#include <string>
#include <vector>

#include "imageio.h"

namespace testkit {

// True when the program is on PATH.
bool have_tool(const std::string& program);

// Writes the stream to a temporary file with the given extension (".jpg",
// ".j2k", ".jp2"), runs the tool to turn it into a PGM and reads that back.
// Empty on any failure.
imageio::GrayImage djpeg_decode(const std::vector<uint8_t>& stream);
imageio::GrayImage opj_decode(const std::vector<uint8_t>& stream, const std::string& extension);

// Peak signal-to-noise ratio in dB of b against a (same size; 99 when equal).
double psnr(const uint8_t* a, const uint8_t* b, std::size_t n);

// Largest absolute difference of two equally long pixel arrays.
int max_abs_diff(const uint8_t* a, const uint8_t* b, std::size_t n);

}  // namespace testkit

// Skips the current test when a command-line tool is missing.
#define TESTKIT_REQUIRE_TOOL(program)                                                      \
    do {                                                                                   \
        if (!::testkit::have_tool(program)) GTEST_SKIP() << "tool " << program << " not found"; \
    } while (0)

#endif  // FPKIT_TESTKIT_CODEC_H
