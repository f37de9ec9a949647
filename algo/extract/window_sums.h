// Sums over a square window of blocks, clipped to the grid, computed with
// one ring of source rows and running column sums so that the cost does not
// depend on the window size. The ring holds copies of the source values, so
// the caller may overwrite a row of the source as soon as it is emitted.
#ifndef FPALGO_EXTRACT_WINDOW_SUMS_H
#define FPALGO_EXTRACT_WINDOW_SUMS_H

#include <algorithm>
#include <cstdint>
#include <vector>

namespace fpx {

// load(y, out): fills out[x * C + c] with the C channels of row y (x < cols).
// emit(x, y, sums, count): sums[c] over the (2R+1)^2 window centred on (x, y)
// clipped to the grid, count the number of grid cells inside the window.
template <int R, int C, class Load, class Emit>
void window_sums(int cols, int rows, Load load, Emit emit) {
    if (cols <= 0 || rows <= 0) return;
    constexpr int D = 2 * R + 1;
    const std::size_t stride = static_cast<std::size_t>(cols) * C;
    std::vector<int32_t> ring(D * stride, 0);
    std::vector<int32_t> col(stride, 0);
    int32_t win[C];

    auto slot = [&](int y) { return ring.data() + (y % D) * stride; };
    auto add_row = [&](int y) {
        int32_t* s = slot(y);
        load(y, s);
        for (std::size_t i = 0; i < stride; ++i) col[i] += s[i];
    };
    auto sub_row = [&](int y) {
        const int32_t* s = slot(y);
        for (std::size_t i = 0; i < stride; ++i) col[i] -= s[i];
    };

    for (int y = 0; y < std::min(R, rows); ++y) add_row(y);
    for (int y = 0; y < rows; ++y) {
        // The row leaving the window shares its ring slot with the row entering.
        if (y - R - 1 >= 0) sub_row(y - R - 1);
        if (y + R < rows) add_row(y + R);
        const int nrows = std::min(y + R, rows - 1) - std::max(y - R, 0) + 1;

        std::fill(win, win + C, 0);
        for (int x = 0; x < std::min(R, cols); ++x)
            for (int c = 0; c < C; ++c) win[c] += col[x * C + c];
        for (int x = 0; x < cols; ++x) {
            if (x + R < cols)
                for (int c = 0; c < C; ++c) win[c] += col[(x + R) * C + c];
            if (x - R - 1 >= 0)
                for (int c = 0; c < C; ++c) win[c] -= col[(x - R - 1) * C + c];
            const int ncols = std::min(x + R, cols - 1) - std::max(x - R, 0) + 1;
            emit(x, y, static_cast<const int32_t*>(win), nrows * ncols);
        }
    }
}

}  // namespace fpx

#endif
