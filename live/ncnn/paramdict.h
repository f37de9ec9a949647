// The parameter list of one layer of a binary network description: ids 0..31
// with a raw 4-byte value or an array of 4-byte values.
#ifndef FPLIVE_NCNN_PARAMDICT_H
#define FPLIVE_NCNN_PARAMDICT_H

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "mat.h"
#include "reader.h"

namespace ncnn {

class ParamDict {
public:
    static const int kMaxId = 32;

    // Reads (key, value) pairs up to the end marker -233.  Fails on a key
    // outside the id range, a repeated id, an over-long string or a
    // truncated list.
    bool load(ByteReader& reader);

    bool has(int id) const { return id >= 0 && id < kMaxId && entries_[id].kind != Kind::None; }
    // Values are raw bits: the layer decides whether an id holds an int or a
    // float.  Absent ids give the default.
    int get(int id, int def) const;
    float get(int id, float def) const;
    Mat get(int id, const Mat& def) const;
    // True when every id present is one of `known`.
    bool only(std::initializer_list<int> known) const;

private:
    enum class Kind { None, Scalar, Array, String };
    struct Entry {
        Kind kind = Kind::None;
        uint32_t bits = 0;
        std::vector<uint32_t> array;
    };
    Entry entries_[kMaxId];
};

}  // namespace ncnn

#endif  // FPLIVE_NCNN_PARAMDICT_H
