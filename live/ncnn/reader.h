// Bounded little-endian reader over a byte buffer: every read checks that the
// bytes are there, and a failed read leaves the reader failed.
#ifndef FPLIVE_NCNN_READER_H
#define FPLIVE_NCNN_READER_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ncnn {

class ByteReader {
public:
    ByteReader(const unsigned char* data, size_t size) : data_(data), size_(data ? size : 0) {}

    bool read_bytes(void* out, size_t n) {
        if (failed_ || n > size_ - pos_) {
            failed_ = true;
            return false;
        }
        std::memcpy(out, data_ + pos_, n);
        pos_ += n;
        return true;
    }
    bool read_i32(int32_t& v) {
        unsigned char b[4];
        if (!read_bytes(b, 4)) return false;
        v = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                 static_cast<uint32_t>(b[2]) << 16 |
                                 static_cast<uint32_t>(b[3]) << 24);
        return true;
    }
    bool skip(size_t n) {
        if (failed_ || n > size_ - pos_) {
            failed_ = true;
            return false;
        }
        pos_ += n;
        return true;
    }
    size_t consumed() const { return pos_; }
    bool failed() const { return failed_; }

private:
    const unsigned char* data_;
    size_t size_;
    size_t pos_ = 0;
    bool failed_ = false;
};

}  // namespace ncnn

#endif  // FPLIVE_NCNN_READER_H
