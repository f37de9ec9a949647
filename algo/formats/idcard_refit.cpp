// Re-fitting of the library's own ID-card templates before matching, the
// quality mark, the alternating-offset undo and the 512 x 512 frame filter.
#include <cstring>

#include "formats/angles.h"
#include "formats/idcard.h"
#include "formats/marks.h"
#include "formats/template04.h"

using namespace idcard;

namespace {

// Cap on the minutiae written back by the refit; any that would be kept past the first 38 are
// dropped.
constexpr int kMaxKept = 38;

// Axis-aligned box around a set of points, inclusive at both ends.
struct Bounds {
    int minx, maxx, miny, maxy;
};

// Seeds the box with the first point and widens it over the rest, so n has to be at least 1.
Bounds bounds_of(const int* xs, const int* ys, int n) {
    Bounds b{xs[0], xs[0], ys[0], ys[0]};
    for (int i = 1; i < n; ++i) {
        if (xs[i] < b.minx) b.minx = xs[i];
        if (xs[i] > b.maxx) b.maxx = xs[i];
        if (ys[i] < b.miny) b.miny = ys[i];
        if (ys[i] > b.maxy) b.maxy = ys[i];
    }
    return b;
}

}  // namespace

extern "C" {

// Refits a code 0x0E card to a frameWidth x frameHeight frame, in place. Returns -1 for null, an
// invalid card or a frame of 12 px or less. All work is done on a copy, so id changes only on
// success.
int TransTempletStandard140511TStandard(uint8_t* id, int frameWidth, int frameHeight) {
    if (id == nullptr) return -1;
    // Only cards whose byte 3 is 0x0E are refitted; any other card is left as it is and counts as
    // success.
    if (id[3] != 0x0E) return 0;
    if (!valid(id) || frameWidth <= 12 || frameHeight <= 12) return -1;
    uint8_t work[kSize];
    std::memcpy(work, id, kSize);
    const int W = frameWidth, H = frameHeight;
    const int n = work[19];
    int xs[kMaxItems], ys[kMaxItems], angs[kMaxItems];
    bool outside = false;
    for (int i = 0; i < n; ++i) {
        const Item it = get_item(item_at(work, i), Dialect::Refit);
        xs[i] = it.x;
        ys[i] = it.y;
        angs[i] = angles::idcard_flip(it.stored_angle);
        // A minutia beyond the frame on either axis forces the recentring branch, and later the
        // clearing of the old item slots.
        if (xs[i] >= W || ys[i] >= H) outside = true;
    }
    const Bounds b = bounds_of(xs, ys, n);
    // Margin rule: every point must lie at least 6 px inside each edge. With W = 256, for example,
    // x must be 6..249.
    const bool in_margin = b.minx > 5 && b.maxx < W - 6 && b.miny > 5 && b.maxy < H - 6;

    int kx[kMaxKept], ky[kMaxKept], ka[kMaxKept];
    int kept = 0;
    // When everything already fits, the minutiae are copied unchanged apart from the 38 cap.
    if (!outside && in_margin) {
        for (int i = 0; i < n && kept < kMaxKept; ++i, ++kept) {
            kx[kept] = xs[i];
            ky[kept] = ys[i];
            ka[kept] = angs[i];
        }
    } else {
        // Otherwise the points are shifted by recentre_shift, and those still outside the 6 px
        // margin are dropped, so kept can end below n.
        const t04::Shift s = t04::recentre_shift(xs, ys, n, W, H);
        for (int i = 0; i < n && kept < kMaxKept; ++i) {
            const int x = xs[i] - s.dx, y = ys[i] - s.dy;
            if (!(x > 5 && x < W - 6 && y > 5 && y < H - 6)) continue;
            kx[kept] = x;
            ky[kept] = y;
            ka[kept] = angs[i];
            ++kept;
        }
    }
    // Only when a point lay outside the frame are the n old four-byte item slots zeroed before the
    // kept ones are rewritten.
    if (outside) std::memset(item_at(work, 0), 0, 4 * static_cast<size_t>(n));
    // Angles pass through idcard_flip on read and again on write; the working arrays hold the
    // flipped form.
    for (int i = 0; i < kept; ++i)
        put_item(item_at(work, i), Dialect::Refit, {kx[i], ky[i], 1, angles::idcard_flip(ka[i])});
    // Byte 19 holds the item count; the card is resealed after it changes, as every writer here
    // does.
    work[19] = static_cast<uint8_t>(kept);
    seal(work);
    std::memcpy(id, work, kSize);
    return 0;
}

// Undoes the alternating offset on a code 0x0E card of the 04-based dialect, in place. A trailing
// singular item, when present, is left out of n and handled afterwards.
int TransTempletStandard0603TStandard(uint8_t* id, int mode) {
    if (id == nullptr) return -1;
    if (id[3] != 0x0E) return 0;
    if (!valid(id)) return -1;
    const bool trailer = has_singular(id);
    const int n = id[19] - (trailer ? 1 : 0);
    TzdMinutia m[kMaxItems];
    std::memset(m, 0, sizeof m);
    for (int i = 0; i < n; ++i) {
        const Item it = get_item(item_at(id, i), Dialect::Based04);
        m[i].x = static_cast<int16_t>(it.x & 0xFE);
        m[i].y = static_cast<int16_t>(it.y);
        m[i].type = static_cast<uint8_t>(it.type);
        m[i].angle = static_cast<int16_t>(angles::idcard_flip(it.stored_angle));
    }
    // Full pixels on the card: the offset counts twice.
    marks::apply_alternating(m, n, -1, 2, 256, 360);
    // Writes back all n items, including any that apply_alternating skipped because the shift
    // would have left the 256 x 360 frame.
    for (int i = 0; i < n; ++i)
        put_item(item_at(id, i), Dialect::Based04, {m[i].x, m[i].y, m[i].type, angles::idcard_flip(m[i].angle)});
    if (trailer) {
        uint8_t* t = item_at(id, n);
        // Mode 1 removes the trailer: its item and bytes 22..30 are zeroed, and the count no
        // longer includes it.
        if (mode == 1) {
            std::memset(t, 0, 4);
            std::memset(id + 22, 0, 9);
            set_count(id, n, n);
        } else if (n > 0) {
            const uint8_t* last = item_at(id, n - 1);
            t[0] = static_cast<uint8_t>((last[0] & 0xF0) | (t[0] & 0x0F));
            t[1] = static_cast<uint8_t>((last[1] & 0xF0) | (t[1] & 0x0F));
        }
    }
    seal(id);
    return 0;
}

// Lowers quality byte 6 by the mark. For example, quality 50 on a card with 21 items (odd) becomes
// 47 and the card is resealed; a quality below 20 is left unchanged.
int AdjustTzQuality(uint8_t* id) {
    if (id == nullptr) return 0;
    if (id[6] >= marks::kQualityMark.threshold) {
        id[6] = static_cast<uint8_t>(id[6] - marks::quality_mark_amount(id[19]));
        seal(id);
    }
    return 0;
}

// Inverse of AdjustTzQuality: a stored 47 with 21 items goes back to 50. A stored value below 20
// is not raised, so an original 21 lowered to 18 stays at 18.
int RecoverTzQuality(uint8_t* id) {
    if (id == nullptr) return 0;
    if (id[6] >= marks::kQualityMark.threshold) {
        id[6] = static_cast<uint8_t>(id[6] + marks::quality_mark_amount(id[19]));
        seal(id);
    }
    return 0;
}

// Fits minutiae into a 512 x 512 frame with a 6 px margin (6..505), compacting them in place and
// writing the survivor count. Nothing moves when every point already fits, and entries past
// TZD_CAPACITY are dropped from the count.
int FilterTZPoint(TzdMinutia* minutiae, int* count) {
    if (minutiae == nullptr || count == nullptr || *count <= 0) return 0;
    const int n = *count > TZD_CAPACITY ? TZD_CAPACITY : *count;
    int xs[TZD_CAPACITY], ys[TZD_CAPACITY];
    bool misfit = false;
    for (int i = 0; i < n; ++i) {
        xs[i] = minutiae[i].x;
        ys[i] = minutiae[i].y;
        if (xs[i] < 6 || xs[i] > 505 || ys[i] < 6 || ys[i] > 505) misfit = true;
    }
    if (!misfit) return 0;
    const Bounds b = bounds_of(xs, ys, n);
    int dx, dy;
    // If the span on both axes is under 512, the box's low corner is moved to (6, 6). For example,
    // x 100..600 becomes 6..506, and the point at 506 is then dropped.
    if (b.maxx - b.minx < 512 && b.maxy - b.miny < 512) {
        dx = b.minx - 6;
        dy = b.miny - 6;
    } else {
        // For a wider span, the mean is moved to 256. A shift is never negative, so a low mean
        // leaves those coordinates where they are.
        long sx = 0, sy = 0;
        for (int i = 0; i < n; ++i) {
            sx += xs[i];
            sy += ys[i];
        }
        dx = static_cast<int>(sx / n) - 256;
        dy = static_cast<int>(sy / n) - 256;
        if (dx < 0) dx = 0;
        if (dy < 0) dy = 0;
    }
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        const int x = xs[i] - dx, y = ys[i] - dy;
        if (x < 6 || x > 505 || y < 6 || y > 505) continue;
        TzdMinutia m = minutiae[i];
        m.x = static_cast<int16_t>(x);
        m.y = static_cast<int16_t>(y);
        minutiae[kept++] = m;
    }
    *count = kept;
    return 0;
}

}  // extern "C"
