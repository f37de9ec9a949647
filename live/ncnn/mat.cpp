/*
 * Reference-counted float storage: copies share the buffer and a heap counter, and release() frees
 * both, through the allocator that made them or std::free, when the last holder lets go. Every
 * create form goes through allocate(), which releases first, so a failed or non-positive create
 * leaves the matrix empty.
 */
#include "mat.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace ncnn {

Mat::Mat(int w_, Allocator* a) { create(w_, a); }
Mat::Mat(int w_, int h_, Allocator* a) { create(w_, h_, a); }
Mat::Mat(int w_, int h_, int c_, Allocator* a) { create(w_, h_, c_, a); }

Mat::Mat(const Mat& m)
    : data(m.data), refcount(m.refcount), elemsize(m.elemsize), elempack(m.elempack),
      allocator(m.allocator), dims(m.dims), w(m.w), h(m.h), d(m.d), c(m.c), cstep(m.cstep) {
    if (refcount) ++*refcount;
}

Mat::Mat(Mat&& m) noexcept : Mat() { *this = static_cast<Mat&&>(m); }

Mat& Mat::operator=(const Mat& m) {
    if (this == &m) return *this;
    // Counting up before release() keeps shared data alive when this matrix and m already hold the
    // same buffer: release() then only drops the count back instead of freeing it.
    if (m.refcount) ++*m.refcount;
    release();
    data = m.data;
    refcount = m.refcount;
    elemsize = m.elemsize;
    elempack = m.elempack;
    allocator = m.allocator;
    dims = m.dims;
    w = m.w;
    h = m.h;
    d = m.d;
    c = m.c;
    cstep = m.cstep;
    return *this;
}

Mat& Mat::operator=(Mat&& m) noexcept {
    if (this == &m) return *this;
    release();
    data = m.data;
    refcount = m.refcount;
    elemsize = m.elemsize;
    elempack = m.elempack;
    allocator = m.allocator;
    dims = m.dims;
    w = m.w;
    h = m.h;
    d = m.d;
    c = m.c;
    cstep = m.cstep;
    // With its counter cleared, m's release() only resets fields, so the hold passes to this
    // matrix without changing the count.
    m.refcount = nullptr;  // nothing to give back: the data moved
    m.release();
    return *this;
}

Mat::~Mat() { release(); }

void Mat::release() {
    if (refcount && --*refcount == 0) {
        if (allocator)
            allocator->fastFree(data);
        else
            std::free(data);
        delete refcount;
    }
    data = nullptr;
    refcount = nullptr;
    elemsize = 0;
    elempack = 0;
    allocator = nullptr;
    dims = w = h = d = c = 0;
    cstep = 0;
}

void Mat::allocate(int dims_, int w_, int h_, int c_, Allocator* a) {
    release();
    if (w_ <= 0 || h_ <= 0 || c_ <= 0) return;
    // Sizes are multiplied in size_t; for example w 4, h 3, c 2 gives plane 12 and count 24
    // floats.
    size_t plane = static_cast<size_t>(w_) * static_cast<size_t>(h_);
    size_t count = plane * static_cast<size_t>(c_);
    void* p = a ? a->fastMalloc(count * sizeof(float)) : std::malloc(count * sizeof(float));
    if (!p) return;  // stays empty: callers test empty()
    // nothrow: if the counter cannot be allocated, the buffer is freed and the matrix stays empty
    // instead of throwing.
    refcount = new (std::nothrow) int(1);
    if (!refcount) {
        if (a)
            a->fastFree(p);
        else
            std::free(p);
        return;
    }
    data = p;
    allocator = a;
    elemsize = sizeof(float);
    elempack = 1;
    dims = dims_;
    w = w_;
    h = h_;
    d = 1;
    c = c_;
    cstep = plane;
}

void Mat::create(int w_, Allocator* a) { allocate(1, w_, 1, 1, a); }
void Mat::create(int w_, int h_, Allocator* a) { allocate(2, w_, h_, 1, a); }
void Mat::create(int w_, int h_, int c_, Allocator* a) { allocate(3, w_, h_, c_, a); }
void Mat::create_like(const Mat& m, Allocator* a) { allocate(m.dims, m.w, m.h, m.c, a); }

Mat Mat::clone() const {
    Mat m;
    if (empty()) return m;
    // The copy always comes from malloc, whatever allocator the source used; extract relies on
    // this to hand out blobs that outlive the workspace pool.
    m.allocate(dims, w, h, c, nullptr);
    if (!m.empty()) std::memcpy(m.data, data, total() * sizeof(float));
    return m;
}

void Mat::fill(float v) {
    float* p = static_cast<float*>(data);
    for (size_t i = 0, n = total(); i < n; ++i) p[i] = v;
}

Mat Mat::from_pixels(const unsigned char* pixels, int type, int w_, int h_) {
    Mat m;
    if (type != PIXEL_GRAY || !pixels || w_ <= 0 || h_ <= 0) return m;
    m.create(w_, h_, 1);
    if (m.empty()) return m;
    float* p = m;
    for (size_t i = 0, n = m.total(); i < n; ++i) p[i] = static_cast<float>(pixels[i]);
    return m;
}

void Mat::substract_mean_normalize(const float* mean_vals, const float* norm_vals) {
    for (int q = 0; q < c; ++q) {
        float* p = channel(q);
        // With norm_vals null the scale is 1 and the bias is -mean; e.g. mean 128 and norm 1/128
        // map 0 to -1 and 255 to about 0.99.
        const float norm = norm_vals ? norm_vals[q] : 1.f;
        const float bias = mean_vals ? -mean_vals[q] * norm : 0.f;
        for (size_t i = 0; i < cstep; ++i) p[i] = p[i] * norm + bias;
    }
}

}  // namespace ncnn
