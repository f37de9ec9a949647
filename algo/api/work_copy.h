// The private work copy of a caller's image used by extraction and quality:
// sized width x (height + 64) x 4, the caller's pixels at its start, and a
// 152x200 image enlarged to 208x288 in it.
#ifndef FPALGO_API_WORK_COPY_H
#define FPALGO_API_WORK_COPY_H

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fpalgo.h"

namespace fpapi {

class WorkCopy {
public:
    // The size must already lie in the extraction window.
    WorkCopy(const uint8_t* image, int width, int height) : width_(width), height_(height) {
        const bool enlarge = width == 152 && height == 200;
        const int aw = enlarge ? 208 : width, ah = enlarge ? 288 : height;
        data_ = static_cast<uint8_t*>(
            std::calloc(static_cast<std::size_t>(static_cast<int32_t>(aw * (ah + 64) * 4)), 1));
        if (!data_) return;
        std::memcpy(data_, image, static_cast<std::size_t>(width) * height);
        if (enlarge) {
            ChansformImg_152X200T208X288(data_);
            width_ = 208;
            height_ = 288;
        }
    }
    ~WorkCopy() { std::free(data_); }
    WorkCopy(const WorkCopy&) = delete;
    WorkCopy& operator=(const WorkCopy&) = delete;

    uint8_t* data() const { return data_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    uint8_t* data_ = nullptr;
    int width_;
    int height_;
};

}  // namespace fpapi

#endif
