// ReadBMP on arbitrary files (written under a temporary folder) and GImg2Img
// on arbitrary containers.  The BMP buffer is as large as the reader may
// write for a file of this size, so an unchecked size shows as an overflow.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fpalgo.h"
#include "fpalgo_engine.h"

namespace {

const std::string& bmp_path() {
    static const std::string path = [] {
        char tmpl[] = "/tmp/fpfuzzbmpXXXXXX";
        const char* d = mkdtemp(tmpl);
        return std::string(d ? d : "/tmp") + "/in.bmp";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t* body = data + 1;
    const size_t n = size - 1;
    if (data[0] & 1) {
        // A BMP: the reader may write at most the pixels the file holds.
        if (std::FILE* f = std::fopen(bmp_path().c_str(), "wb")) {
            std::fwrite(body, 1, n, f);
            std::fclose(f);
        }
        std::vector<uint8_t> image(n > 1078 ? n - 1078 : 1);
        int w = 0, h = 0;
        if (ReadBMP(bmp_path().c_str(), image.data(), &w, &h) == 1 &&
            static_cast<int64_t>(w) * h > static_cast<int64_t>(image.size()))
            __builtin_trap();
    } else {
        // A GImg container: the fuzz bytes from offset 0, the rest 0xFF;
        // half of the inputs get a valid CRC for the length they state.
        std::vector<uint8_t> block(20480, 0xFF);
        std::memcpy(block.data(), body, n < block.size() ? n : block.size());
        const int len = block[20] | block[21] << 8;
        if ((data[0] & 2) && len <= 20457) block[22 + len] = CRC8_BlockChecksum(block.data(), 22 + len);
        std::vector<uint8_t> out(20457);
        int length = -1;
        if (GImg2Img(block.data(), out.data(), &length) == 1 && (length < 0 || length > 20457))
            __builtin_trap();
    }
    return 0;
}
