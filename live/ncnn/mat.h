// Dense float tensor of up to three dimensions (w, h, c), reference counted:
// copies share the data; clone() makes an independent copy.
#ifndef FPLIVE_NCNN_MAT_H
#define FPLIVE_NCNN_MAT_H

#include <cstddef>

namespace ncnn {

// Source of blob memory; a Mat made with one returns its data to it.
class Allocator {
public:
    virtual ~Allocator() = default;
    virtual void* fastMalloc(size_t size) = 0;
    virtual void fastFree(void* ptr) = 0;
};

class Mat {
public:
    enum PixelType { PIXEL_GRAY = 4 };

    Mat() = default;
    explicit Mat(int w, Allocator* allocator = nullptr);
    Mat(int w, int h, Allocator* allocator = nullptr);
    Mat(int w, int h, int c, Allocator* allocator = nullptr);
    Mat(const Mat& m);
    Mat(Mat&& m) noexcept;
    Mat& operator=(const Mat& m);
    Mat& operator=(Mat&& m) noexcept;
    ~Mat();

    // Empty on a non-positive size or when memory runs out.
    void create(int w, Allocator* allocator = nullptr);
    void create(int w, int h, Allocator* allocator = nullptr);
    void create(int w, int h, int c, Allocator* allocator = nullptr);
    // A matrix of the same shape (dims, w, h, c), contents undefined.
    void create_like(const Mat& m, Allocator* allocator = nullptr);
    void release();
    Mat clone() const;
    bool empty() const { return data == nullptr || total() == 0; }
    size_t total() const { return cstep * static_cast<size_t>(c); }
    // Number of holders of the data (0 for an empty matrix).
    int use_count() const { return refcount ? *refcount : 0; }
    void fill(float v);

    float* channel(int q) { return static_cast<float*>(data) + cstep * q; }
    const float* channel(int q) const { return static_cast<const float*>(data) + cstep * q; }
    float* row(int y) { return static_cast<float*>(data) + static_cast<size_t>(w) * y; }
    const float* row(int y) const { return static_cast<const float*>(data) + static_cast<size_t>(w) * y; }
    operator float*() { return static_cast<float*>(data); }
    operator const float*() const { return static_cast<const float*>(data); }
    float& operator[](size_t i) { return static_cast<float*>(data)[i]; }
    const float& operator[](size_t i) const { return static_cast<const float*>(data)[i]; }

    // One channel of float(pixel) from w x h grey bytes; empty for any other
    // pixel type or a non-positive size.
    static Mat from_pixels(const unsigned char* pixels, int type, int w, int h);
    // v = v * norm + (-mean * norm) per channel; either array may be null
    // (no mean: v * norm; no norm: v - mean).
    void substract_mean_normalize(const float* mean_vals, const float* norm_vals);

    void* data = nullptr;
    int* refcount = nullptr;
    size_t elemsize = 0;
    int elempack = 0;
    Allocator* allocator = nullptr;
    int dims = 0;
    int w = 0;
    int h = 0;
    int d = 0;
    int c = 0;
    size_t cstep = 0;  // floats between channels (w * h)

private:
    void allocate(int dims, int w, int h, int c, Allocator* allocator);
};

}  // namespace ncnn

#endif  // FPLIVE_NCNN_MAT_H
