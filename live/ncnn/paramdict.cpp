/*
 * Parses one layer's parameter list into 32 slots keyed by id, keeping raw 32-bit values and
 * arrays and skipping string contents; the typed getters then reinterpret the stored bits as the
 * caller asks. load() resets every slot first, so one dictionary can be reused layer after layer.
 */
#include "paramdict.h"

namespace ncnn {

namespace {
const int32_t kEnd = -233;
const int32_t kArrayBase = -23300;
const int32_t kStringBase = -23400;
const int32_t kMaxString = 255;
const int32_t kMaxArray = 1 << 20;
}  // namespace

bool ParamDict::load(ByteReader& reader) {
    for (Entry& e : entries_) e = Entry();
    for (;;) {
        int32_t key = 0;
        if (!reader.read_i32(key)) return false;
        if (key == kEnd) return true;
        Kind kind = Kind::Scalar;
        int32_t id = key;
        // Keys just below each base encode array and string ids: e.g. key -23302 is array id 2 and
        // -23400 is string id 0; any other key is taken as a scalar id.
        if (key <= kStringBase && key > kStringBase - kMaxId) {
            kind = Kind::String;
            id = kStringBase - key;
        } else if (key <= kArrayBase && key > kArrayBase - kMaxId) {
            kind = Kind::Array;
            id = kArrayBase - key;
        }
        // A repeated id fails, whatever kind it was first read as.
        if (id < 0 || id >= kMaxId || entries_[id].kind != Kind::None) return false;
        Entry& e = entries_[id];
        e.kind = kind;
        if (kind == Kind::Scalar) {
            int32_t v = 0;
            if (!reader.read_i32(v)) return false;
            e.bits = static_cast<uint32_t>(v);
        } else if (kind == Kind::Array) {
            int32_t n = 0;
            if (!reader.read_i32(n) || n < 0 || n > kMaxArray) return false;
            e.array.resize(static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i) {
                int32_t v = 0;
                if (!reader.read_i32(v)) return false;
                e.array[static_cast<size_t>(i)] = static_cast<uint32_t>(v);
            }
        } else {
            int32_t n = 0;
            if (!reader.read_i32(n) || n < 0 || n > kMaxString) return false;
            // String bytes are padded to a multiple of 4, e.g. length 5 skips 8; only the kind is
            // kept, so has() is true but every getter returns its default.
            if (!reader.skip((static_cast<size_t>(n) + 3) / 4 * 4)) return false;
        }
    }
}

int ParamDict::get(int id, int def) const {
    if (!has(id) || entries_[id].kind != Kind::Scalar) return def;
    return static_cast<int>(static_cast<int32_t>(entries_[id].bits));
}

float ParamDict::get(int id, float def) const {
    if (!has(id) || entries_[id].kind != Kind::Scalar) return def;
    float f;
    static_assert(sizeof(f) == sizeof(entries_[id].bits), "float is 32-bit");
    std::memcpy(&f, &entries_[id].bits, sizeof(f));
    return f;
}

Mat ParamDict::get(int id, const Mat& def) const {
    if (!has(id) || entries_[id].kind != Kind::Array) return def;
    const std::vector<uint32_t>& a = entries_[id].array;
    // A zero-length array yields an empty Mat, not def.
    Mat m(static_cast<int>(a.size()));
    if (!m.empty()) std::memcpy(m.data, a.data(), a.size() * sizeof(float));
    return m;
}

bool ParamDict::only(std::initializer_list<int> known) const {
    for (int id = 0; id < kMaxId; ++id) {
        if (!has(id)) continue;
        bool ok = false;
        for (int k : known) ok = ok || k == id;
        if (!ok) return false;
    }
    return true;
}

}  // namespace ncnn
