// Reads weight arrays from a weight stream, copying every value.
#ifndef FPLIVE_NCNN_MODELBIN_H
#define FPLIVE_NCNN_MODELBIN_H

#include "mat.h"
#include "reader.h"

namespace ncnn {

class ModelBin {
public:
    explicit ModelBin(ByteReader& reader) : reader_(reader) {}
    // type 0: a 4-byte tag, then the array (only tag 0, raw float32, is
    // accepted); type 1: n raw float32.  Returns an empty Mat on failure.
    Mat load(int n, int type) const;

private:
    ByteReader& reader_;
};

}  // namespace ncnn

#endif  // FPLIVE_NCNN_MODELBIN_H
