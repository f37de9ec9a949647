// Small routines of the kv matcher: sorting and partitioning of 32-bit keys,
// integer square root, vector directions in 1/256 turn, an int32 fill.
#include <cstdlib>

#include "match/kv_inline.h"
#include "match/kv_types.h"

namespace {

using kvfast::direction_small;
using kvfast::halve_to_table;

inline int as_signed_byte(int v) { return static_cast<int8_t>(static_cast<uint8_t>(v)); }

inline void swap_u32(uint32_t& a, uint32_t& b) {
    const uint32_t t = a;
    a = b;
    b = t;
}

void selection_sort(uint32_t* a, int n) {
    for (int i = 0; i + 1 < n; ++i) {
        int m = i;
        for (int j = i + 1; j < n; ++j)
            if (a[j] < a[m]) m = j;
        if (m != i) swap_u32(a[i], a[m]);
    }
}

constexpr unsigned kInsertionLimit = 64;
constexpr unsigned kRadixLimit = 8192;

void insertion_sort(uint32_t* a, int n) {
    for (int i = 1; i < n; ++i) {
        const uint32_t v = a[i];
        int j = i;
        for (; j > 0 && a[j - 1] > v; --j) a[j] = a[j - 1];
        a[j] = v;
    }
}

// Least significant byte first, one stable scatter per byte; a byte that is
// the same in every value is skipped.
void radix_sort(uint32_t* a, int n) {
    uint32_t tmp[kRadixLimit];
    uint32_t hist[4][256] = {};
    for (int i = 0; i < n; ++i) {
        const uint32_t v = a[i];
        ++hist[0][v & 255];
        ++hist[1][(v >> 8) & 255];
        ++hist[2][(v >> 16) & 255];
        ++hist[3][v >> 24];
    }
    uint32_t* src = a;
    uint32_t* dst = tmp;
    for (int d = 0; d < 4; ++d) {
        const int shift = 8 * d;
        uint32_t* h = hist[d];
        if (h[(src[0] >> shift) & 255] == static_cast<uint32_t>(n)) continue;
        uint32_t at = 0;
        for (int b = 0; b < 256; ++b) {
            const uint32_t c = h[b];
            h[b] = at;
            at += c;
        }
        for (int i = 0; i < n; ++i) {
            const uint32_t v = src[i];
            dst[h[(v >> shift) & 255]++] = v;
        }
        uint32_t* t = src;
        src = dst;
        dst = t;
    }
    if (src != a)
        for (int i = 0; i < n; ++i) a[i] = src[i];
}

void quick_sort(uint32_t* array, unsigned count);

}  // namespace

extern "C" {

void sortData(uint32_t* array, int count) {
    if (!array) return;
    for (int i = 0; i + 1 < count; ++i)
        for (int j = i + 1; j < count; ++j)
            if (array[j] < array[i]) swap_u32(array[i], array[j]);
}

// Ascending sort. Short arrays by insertion, the key lists of the matcher
// (up to a few thousand values) by a byte-wise radix sort, which does not
// branch on the data; longer arrays by the quicksort below.
void kvqsort_int(uint32_t* array, unsigned count) {
    if (!array) return;
    if (count < 2) return;
    if (count <= kInsertionLimit) {
        insertion_sort(array, static_cast<int>(count));
        return;
    }
    if (count <= kRadixLimit) {
        radix_sort(array, static_cast<int>(count));
        return;
    }
    quick_sort(array, count);
}

}  // extern "C"

namespace {

// Iterative quicksort: median-of-three pivot, selection sort for segments of
// at most 7 values, the larger part deferred on an explicit stack (the smaller
// part is always taken first, so 64 levels suffice for any count).
void quick_sort(uint32_t* array, unsigned count) {
    struct Range {
        int lo, hi;  // inclusive
    };
    Range stack[64];
    int top = 0;
    int lo = 0, hi = static_cast<int>(count) - 1;
    for (;;) {
        if (hi - lo + 1 <= 7) {
            selection_sort(array + lo, hi - lo + 1);
            if (top == 0) return;
            --top;
            lo = stack[top].lo;
            hi = stack[top].hi;
            continue;
        }
        const int mid = lo + (hi - lo) / 2;
        uint32_t three[3] = {array[lo], array[mid], array[hi]};
        sortData(three, 3);
        array[lo] = three[0];
        array[mid] = three[1];
        array[hi] = three[2];
        const uint32_t pivot = three[1];
        int i = lo, j = hi;
        while (i <= j) {
            while (array[i] < pivot) ++i;
            while (array[j] > pivot) --j;
            if (i <= j) {
                swap_u32(array[i], array[j]);
                ++i;
                --j;
            }
        }
        // [lo, j] and [i, hi] remain; continue with the smaller.
        if (j - lo < hi - i) {
            if (i < hi) stack[top++] = Range{i, hi};
            hi = j;
        } else {
            if (lo < j) stack[top++] = Range{lo, j};
            lo = i;
        }
        if (lo >= hi) {
            if (top == 0) return;
            --top;
            lo = stack[top].lo;
            hi = stack[top].hi;
        }
    }
}

}  // namespace

extern "C" {

int kvsplit_int(uint32_t* array, int count, uint32_t pivot) {
    if (!array) return 0;
    int i = 0, j = count - 1;
    for (;;) {
        while (i <= j && array[i] <= pivot) ++i;
        while (j >= i && array[j] > pivot) --j;
        if (i >= j) return i;
        swap_u32(array[i], array[j]);
        ++i;
        --j;
    }
}

uint32_t kvlsqrt(uint32_t n) {
    uint32_t root = 0;
    for (uint32_t bit = 1u << 30; bit != 0; bit >>= 2) {
        if (n >= root + bit) {
            n -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
    }
    return root;
}

int kvGetPixelDirection(int dx, int dy) {
    halve_to_table(dx, dy);
    return direction_small(dx, dy);
}

int kvGetPixelDirectionShort(int dx, int dy) { return direction_small(dx, dy); }

int kvGetPixelDirectionDown(int dx, int dy) {
    halve_to_table(dx, dy);
    return as_signed_byte(direction_small(dx, dy));
}

int kvGetPixelDirectionDownShort(int dx, int dy) { return as_signed_byte(direction_small(dx, dy)); }

void memset_int32(int32_t* array, int32_t value, int count) {
    if (!array) return;
    for (int i = 0; i < count; ++i) array[i] = value;
}

// dwMulMap24 is generated at compile time; nothing is left to build.
void kvInitMulMap(void) {}

}  // extern "C"
