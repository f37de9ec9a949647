// ID matcher decoded form: the Template04 and ISO 2005 decoders, the
// bounding boxes and the 1/4-scale coverage tables, the y index and the
// preload layout of the scratch.
#include <cstring>
#include <new>

#include "formats/template04.h"
#include "kit/bytes.h"
#include "match/id_internal.h"

namespace {

enum class Packing { Plain, Adjust };

// Shared steps of the four Template04 decoders; quick selects the quick
// matcher's fixed extra and two-level minutia quality.
int decode_t04(const BufferRef* ref, TzdStruct_ID* out, Packing packing, bool quick) {
    // Returns 1 or 0, and sets capacity and raw before the type check. A count above kMaxMinutiae
    // is cut to it rather than refused. Both layouts match t04::unpack_plain and
    // t04::unpack_adjust bit for bit. When an angle is refused, the minutiae before it are already
    // filled.
    if (ref == nullptr || out == nullptr || ref->data == nullptr || ref->length < idm::kTemplateSize) return 0;
    const uint8_t* t = ref->data;
    out->capacity = idm::kMaxMinutiae;
    out->raw = t;
    if (t[0] != 4) return 0;
    out->count = static_cast<int16_t>(t[1] < idm::kMaxMinutiae ? t[1] : idm::kMaxMinutiae);
    out->quality = t[2];
    // The sum and quality are checked only after count and quality are stored, so a refused
    // template may leave those fields set.
    if (t04::byte_sum(t, idm::kTemplateSize) != t[3] || t[2] > 100) return 0;

    // The frame bounds every table indexed by a coordinate.
    const int width = kit::get_be16(t + 52), height = kit::get_be16(t + 54);
    if (width > idm::kMaxFrame || height > idm::kMaxFrame) return 0;

    std::memset(out->qyd, 0, sizeof out->qyd);
    out->qydCount = 0;
    // The second singular point is read only when the first has a nonzero x byte. L is the low
    // nibble plus 1 and H the high nibble, as write_plain stores them.
    if (t[4] != 0) {
        out->qyd[0] = {t[4], t[5], static_cast<uint8_t>((t[6] & 15) + 1), static_cast<uint8_t>(t[6] >> 4)};
        out->qydCount = 1;
        if (t[7] != 0) {
            out->qyd[1] = {t[7], t[8], static_cast<uint8_t>((t[9] & 15) + 1), static_cast<uint8_t>(t[9] >> 4)};
            out->qydCount = 2;
        }
    }
    out->header = t[10];
    std::memcpy(out->histogram, t + 11, 7);

    std::memset(out->minutiae, 0, sizeof out->minutiae);
    for (int i = 0; i < out->count; ++i) {
        const uint32_t w = kit::get_be32(t + 56 + 4 * i);
        TzdRecord_ID& m = out->minutiae[i];
        unsigned qbits;
        if (packing == Packing::Plain) {
            m.x = static_cast<int16_t>(w >> 24);
            m.y = static_cast<int16_t>((w >> 16) & 0xFF);
            m.type = static_cast<uint8_t>(((w >> 15) & 1) + 1);
            qbits = (w >> 12) & 7;
            m.extra = static_cast<uint8_t>(2 * ((w >> 9) & 7));
        } else {
            m.x = static_cast<int16_t>(w >> 23);
            m.y = static_cast<int16_t>((w >> 14) & 0x1FF);
            m.type = static_cast<uint8_t>(((w >> 13) & 1) + 1);
            qbits = (w >> 10) & 7;
            m.extra = static_cast<uint8_t>(2 * ((w >> 9) & 1));
        }
        m.angle = static_cast<int16_t>(w & 0x1FF);
        // A 9-bit angle of 360 or more cannot come from a writer; such a
        // template is refused so that no angle table is indexed past 359.
        if (m.angle >= 360) return 0;
        // Quick mode keeps two quality levels: 8 when the stored bits are below 6 (a quality below
        // 12) and 15 otherwise. It also fixes extra at 8. Example: stored bits 5 give 8 here and
        // 10 in full mode.
        if (quick) {
            m.quality = static_cast<uint8_t>(qbits < 6 ? 8 : 15);
            m.extra = 8;
        } else {
            m.quality = static_cast<uint8_t>(2 * qbits);
        }
    }
    out->width = static_cast<int16_t>(width);
    out->height = static_cast<int16_t>(height);
    return 1;
}

// Reads the first view of an ISO 2005 record: quality at byte 26, count at byte 27 (cut to
// kMaxMinutiae), 6-byte minutiae from byte 28 and resolutions at 18 and 20. Width and height stay
// 0 from the clearing. Minutia quality is the quality class halved: 60 gives a class of 9, then 4.
TzdStruct_ID* decode_iso(const uint8_t* iso, TzdStruct_ID* out, int dx, int dy) {
    if (iso == nullptr || out == nullptr) return nullptr;
    std::memset(out, 0, sizeof *out);
    const int q = iso[26];
    out->quality = static_cast<int16_t>(q > 100 ? 100 : q);
    const int qclass = q > 100 ? 15 : q * 15 / 100;
    out->capacity = idm::kMaxMinutiae;
    const int n = iso[27] > idm::kMaxMinutiae ? idm::kMaxMinutiae : iso[27];
    out->count = static_cast<int16_t>(n);
    if (n == 0) return out;
    const int rx = kit::get_be16(iso + 18), ry = kit::get_be16(iso + 20);
    // Unlike the converter's scale, a resolution of 0 yields 0 instead of dividing.
    auto scale = [](int v, int r) { return (r == 197 || r == 500) ? v : (r == 0 ? 0 : v * 500 / r); };
    for (int i = 0; i < n; ++i) {
        const uint8_t* p = iso + 28 + 6 * i;
        const int X = scale(kit::get_be16(p) & 0x3FFF, rx);
        const int Y = scale(kit::get_be16(p + 2) & 0x3FFF, ry);
        TzdRecord_ID& m = out->minutiae[i];
        // The shifted coordinate is a 16-bit value, halved arithmetically.
        m.x = static_cast<int16_t>(idm::clamp16(X + dx) >> 1);
        m.y = static_cast<int16_t>(idm::clamp16(Y + dy) >> 1);
        // The type is the raw top two bits, 0 to 3, and is not mapped to 1 or 2.
        m.type = static_cast<uint8_t>(p[0] >> 6);
        m.quality = static_cast<uint8_t>(qclass / 2);
        m.extra = 0;
        // Example: angle byte 64 gives 90, and 359 - 90 = 269. Byte 0 gives 359 % 359 = 0, and
        // byte 255 gives 358, so 1.
        m.angle = static_cast<int16_t>((359 - p[4] * 45 / 32) % 359);
    }
    return out;
}

// Minima are clamped at 0, and maxima at width - 1 and height - 1. With no minutiae the minima
// stay 1000 and the maxima 0, an inverted box whose cell loops visit nothing when the frame is
// positive.
void bounding_box(const TzdStruct_ID* t, int16_t box[4]) {
    int minX = 1000, maxX = 0, minY = 1000, maxY = 0;
    for (int i = 0; i < t->count && i < idm::kMaxMinutiae; ++i) {
        const TzdRecord_ID& m = t->minutiae[i];
        if (m.x < minX) minX = m.x;
        if (m.x > maxX) maxX = m.x;
        if (m.y < minY) minY = m.y;
        if (m.y > maxY) maxY = m.y;
    }
    if (minX < 0) minX = 0;
    if (minY < 0) minY = 0;
    if (t->width <= maxX) maxX = t->width - 1;
    if (t->height <= maxY) maxY = t->height - 1;
    box[0] = static_cast<int16_t>(minX);
    box[1] = static_cast<int16_t>(maxX);
    box[2] = static_cast<int16_t>(minY);
    box[3] = static_cast<int16_t>(maxY);
}

// Cells of a box at 1/4 scale, clipped to a grid of w x h cells.
struct CellRange {
    int x0, x1, y0, y1;
};
// Only the upper ends need clipping, because bounding_box already keeps the minima at 0 or more.
// Example: box {10, 255, 0, 359} on a 64-wide grid gives columns 2 to 63.
CellRange quarter_box(const int16_t box[4], int w, int h) {
    CellRange r{box[0] >> 2, box[1] >> 2, box[2] >> 2, box[3] >> 2};
    if (r.x1 > w - 1) r.x1 = w - 1;
    if (r.y1 > h - 1) r.y1 = h - 1;
    return r;
}

// Foreground-span map from the column pairs at byte 18: rows first..end-1 of
// each half-resolution column are marked, the map enlarged to width x height
// and its border cleared.  Only the pairs inside the 1024 bytes are read.
int decode_gnd(const uint8_t* t, int width, int height, uint8_t* map) {
    // Example: a width of 256 gives 127 columns, read from the pairs at bytes 18 to 271. Each
    // marked row fills a 2 x 2 block of the map.
    if (t == nullptr || map == nullptr || width <= 0 || height <= 0) return 0;
    std::memset(map, 0, static_cast<std::size_t>(width) * height);
    const int cols = (width - 1) / 2, rows = (height - 1) / 2;
    for (int c = 0; c < cols; ++c) {
        const int at = 18 + 2 * c;
        if (at + 1 >= idm::kTemplateSize) break;
        const int first = t[at], end = t[at + 1];
        for (int r = first; r < end && r < rows; ++r)
            for (int yy = 2 * r; yy < 2 * r + 2 && yy < height; ++yy)
                for (int xx = 2 * c; xx < 2 * c + 2 && xx < width; ++xx) map[yy * width + xx] = 1;
    }
    for (int x = 0; x < width; ++x) map[x] = map[(height - 1) * width + x] = 0;
    for (int y = 0; y < height; ++y) map[y * width] = map[y * width + width - 1] = 0;
    return 1;
}

}  // namespace

extern "C" {

// The Q_ forms select the quick matcher's fixed extra and two-level quality. The _AdjustSize forms
// read the 9-bit layout.
int DecodeTemp_ID(const BufferRef* t, TzdStruct_ID* out) { return decode_t04(t, out, Packing::Plain, false); }
int DecodeTemp_ID_AdjustSize(const BufferRef* t, TzdStruct_ID* out) {
    return decode_t04(t, out, Packing::Adjust, false);
}
int Q_DecodeTemp_ID(const BufferRef* t, TzdStruct_ID* out) { return decode_t04(t, out, Packing::Plain, true); }
int Q_DecodeTemp_ID_AdjustSize(const BufferRef* t, TzdStruct_ID* out) {
    return decode_t04(t, out, Packing::Adjust, true);
}

TzdStruct_ID* DecodeISO_T_PV(const uint8_t* iso, TzdStruct_ID* out) { return decode_iso(iso, out, 0, 0); }
TzdStruct_ID* DecodeISO_T_PV_AdjustSize(const uint8_t* iso, TzdStruct_ID* out, int dx, int dy) {
    return decode_iso(iso, out, dx, dy);
}

void CalcEDFromTzd_ID(const TzdStruct_ID* t, int16_t box[4]) {
    if (t != nullptr && box != nullptr) bounding_box(t, box);
}
void Q_CalcEDFromTzd_ID(const TzdStruct_ID* t, int16_t box[4]) {
    if (t != nullptr && box != nullptr) bounding_box(t, box);
}

// Cells in a's box hold 1, and b's box adds 2, so a cell reads 0 for neither, 1 for a only, 2 for
// b only and 3 for both. The grid size comes from a alone.
void CalcEDTabelFromTzd_ID(const TzdStruct_ID* a, const TzdStruct_ID* b, uint8_t* grid) {
    if (a == nullptr || b == nullptr || grid == nullptr) return;
    const int w = idm::grid_w(*a), h = idm::grid_h(*a);
    if (w <= 0 || h <= 0) return;
    std::memset(grid, 0, static_cast<std::size_t>(w) * h);
    int16_t boxA[4], boxB[4];
    bounding_box(a, boxA);
    bounding_box(b, boxB);
    // Both boxes are clipped to the grid: a's box can reach column w when
    // its width is not a multiple of 4 or exceeds the grid's capacity.
    const CellRange ra = quarter_box(boxA, w, h), rb = quarter_box(boxB, w, h);
    for (int y = ra.y0; y <= ra.y1; ++y)
        for (int x = ra.x0; x <= ra.x1; ++x) grid[y * w + x] = 1;
    for (int y = rb.y0; y <= rb.y1; ++y)
        for (int x = rb.x0; x <= rb.x1; ++x) grid[y * w + x] = static_cast<uint8_t>(grid[y * w + x] + 2);
}

// The map is not cleared first, so box cells are set to 1 on top of whatever it already holds. Its
// stride is a quarter of the width.
void Q_RebuildGndTab_ID(const TzdStruct_ID* t, uint8_t* map) {
    if (t == nullptr || map == nullptr) return;
    const int stride = t->width >> 2, rows = t->height >> 2;
    int16_t box[4];
    bounding_box(t, box);
    const CellRange r = quarter_box(box, stride, rows);
    for (int y = r.y0; y <= r.y1; ++y)
        for (int x = r.x0; x <= r.x1; ++x) map[x + stride * y] = 1;
}

// For minutiae sorted by ascending y, table[y] becomes the index of the first minutia with that y
// or more, and rows past the last minutia's y keep kNoIndex. Example: ys 5, 5, 9 give 0 for rows
// 0..5 and 2 for rows 6..9.
void BuildYIndexTab_ID(uint8_t* table, int length, const TzdRecord_ID* m, int count) {
    // A null list with a positive count leaves the table untouched. With no minutiae, the table is
    // only cleared to kNoIndex.
    if (m == nullptr && count > 0) return;
    if (table == nullptr || length <= 0) return;
    if (length > idm::kIndexSize) length = idm::kIndexSize;
    if (count > idm::kMaxMinutiae) count = idm::kMaxMinutiae;
    std::memset(table, idm::kNoIndex, static_cast<std::size_t>(length));
    if (m == nullptr || count <= 0) return;
    auto fill = [&](int from, int to, int value) {
        if (from < 0) from = 0;
        if (to > length - 1) to = length - 1;
        for (int y = from; y <= to; ++y) table[y] = static_cast<uint8_t>(value);
    };
    // The first pass sets every row up to the last y to 0. The later passes overwrite each gap
    // (y[k-1], y[k]] with k, and equal ys make an empty gap.
    fill(0, m[count - 1].y, 0);
    for (int k = 1; k < count; ++k) fill(m[k - 1].y + 1, m[k].y, k);
}

void Q_BuildYIndexTab_ID(uint8_t* table, int length, const TzdRecord_ID* m, int count) {
    BuildYIndexTab_ID(table, length, m, count);
}

// The record and every table it points to live inside the scratch at fixed offsets, so *holder and
// those pointers stay valid only as long as the scratch does. Only the pointer fields are set
// here.
int Q_WriteFeaPointer_ID(TzdStruct_ID** holder, void* scratch) {
    if (holder == nullptr || scratch == nullptr) return 0;
    uint8_t* base = static_cast<uint8_t*>(scratch);
    TzdStruct_ID* t = reinterpret_cast<TzdStruct_ID*>(base + idm::kOffRecord);
    t->topGraph = reinterpret_cast<TopCell*>(base + idm::kOffGraph);
    t->wholeTopIndex = base + idm::kOffWholeIndex;
    t->relation = reinterpret_cast<TqrCell*>(base + idm::kOffRelation);
    t->disIndex = base + idm::kOffDisIndex;
    t->coverage = base + idm::kOffCoverage;
    *holder = t;
    return 1;
}

int Q_ReadFeaPointer_ID(TzdStruct_ID* out, const void* scratch) {
    if (out == nullptr || scratch == nullptr) return 0;
    // The copy is shallow: its table pointers still point into the scratch.
    std::memcpy(out, static_cast<const uint8_t*>(scratch) + idm::kOffRecord, sizeof *out);
    return 1;
}

// Returns 1 when the top bit of byte 6 is clear, and 0 when it is set or t is null. decode_t04
// reads the same byte as the first singular point's H and L nibbles.
int Q_TemplateType_ID(const uint8_t* t) { return t == nullptr ? 0 : 1 - (t[6] >> 7); }

int DecodeGndData_ID(const uint8_t* t, int width, int height, uint8_t* map) {
    return decode_gnd(t, width, height, map);
}
int Q_DecodeGndData_ID(const uint8_t* t, int width, int height, uint8_t* map) {
    return decode_gnd(t, width, height, map);
}

// The two maps combine as a + 2 x b, giving 0, 1, 2 or 3 as in CalcEDTabelFromTzd_ID. Returns 0
// when the temporary map cannot be allocated. If a fails to decode, b is not decoded and no sum is
// made.
int ReadGndTabel_ID(const uint8_t* a, const uint8_t* b, int width, int height, uint8_t* map) {
    if (a == nullptr || b == nullptr || map == nullptr || width <= 0 || height <= 0) return 0;
    const std::size_t n = static_cast<std::size_t>(width) * height;
    uint8_t* second = new (std::nothrow) uint8_t[n];
    if (second == nullptr) return 0;
    const int ok = decode_gnd(a, width, height, map) && decode_gnd(b, width, height, second);
    if (ok)
        for (std::size_t i = 0; i < n; ++i) map[i] = static_cast<uint8_t>(map[i] + 2 * second[i]);
    delete[] second;
    return ok;
}

}  // extern "C"
