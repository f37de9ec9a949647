/*
 * Copies one weight array of n floats from the shared reader into a new Mat, checking the optional
 * tag first.
 */
#include "modelbin.h"

#include <cstdint>

namespace ncnn {

Mat ModelBin::load(int n, int type) const {
    if (n <= 0 || (type != 0 && type != 1)) return Mat();
    if (type == 0) {
        int32_t tag = 0;
        if (!reader_.read_i32(tag) || tag != 0) return Mat();
    }
    const size_t bytes = static_cast<size_t>(n) * sizeof(float);
    // A copy probes the length first, so a truncated stream never allocates n floats.
    ByteReader probe = reader_;
    if (!probe.skip(bytes)) {
        reader_.skip(bytes);  // marks the reader failed
        return Mat();
    }
    Mat m(n);
    if (m.empty() || !reader_.read_bytes(m.data, bytes)) return Mat();
    return m;
}

}  // namespace ncnn
