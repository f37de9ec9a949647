// Native template: packings, reader and the writers from ISO 2005 records.
#include "formats/template04.h"

#include <cstring>

#include "formats/angles.h"
#include "formats/checksums.h"
#include "formats/record_length.h"
#include "kit/bytes.h"

namespace t04 {

// Bits from the top: x in 31..24, y in 23..16, type - 1 in 15, quality / 2 in 14..12, extra / 2 in
// 11..9 and angle in 8..0. Each field is masked, so an x above 255 keeps only its low 8 bits.
// Example: x 10, y 20, type 2, quality 14, extra 0 and angle 90 give 0x0A14F05A.
uint32_t pack_plain(const Packed& m) {
    return (static_cast<uint32_t>(m.x & 0xFF) << 24) | (static_cast<uint32_t>(m.y & 0xFF) << 16) |
           (static_cast<uint32_t>((m.type - 1) & 1) << 15) |
           (static_cast<uint32_t>((m.quality >> 1) & 7) << 12) |
           (static_cast<uint32_t>((m.extra >> 1) & 7) << 9) | static_cast<uint32_t>(m.angle & 0x1FF);
}

// Inverse of pack_plain. Quality and extra come back doubled, so odd values lose their low bit:
// quality 13 packs as 6 and reads back as 12.
Packed unpack_plain(uint32_t w) {
    Packed m;
    m.x = static_cast<int>(w >> 24);
    m.y = static_cast<int>((w >> 16) & 0xFF);
    m.type = static_cast<int>((w >> 15) & 1) + 1;
    m.quality = static_cast<int>((w >> 12) & 7) << 1;
    m.extra = static_cast<int>((w >> 9) & 7) << 1;
    m.angle = static_cast<int>(w & 0x1FF);
    return m;
}

// Same fields with 9-bit coordinates (x in 31..23, y in 22..14, so up to 511), type in 13 and
// quality / 2 in 12..10. Only one bit of extra / 2 is kept, in bit 9, so an extra of 4 packs as 0,
// and 2 or 3 pack as 1.
uint32_t pack_adjust(const Packed& m) {
    return (static_cast<uint32_t>(m.x & 0x1FF) << 23) | (static_cast<uint32_t>(m.y & 0x1FF) << 14) |
           (static_cast<uint32_t>((m.type - 1) & 1) << 13) |
           (static_cast<uint32_t>((m.quality >> 1) & 7) << 10) |
           (static_cast<uint32_t>((m.extra >> 1) & 1) << 9) | static_cast<uint32_t>(m.angle & 0x1FF);
}

// Inverse of pack_adjust, so extra reads back only as 0 or 2.
Packed unpack_adjust(uint32_t w) {
    Packed m;
    m.x = static_cast<int>(w >> 23);
    m.y = static_cast<int>((w >> 14) & 0x1FF);
    m.type = static_cast<int>((w >> 13) & 1) + 1;
    m.quality = static_cast<int>((w >> 10) & 7) << 1;
    m.extra = static_cast<int>((w >> 9) & 1) << 1;
    m.angle = static_cast<int>(w & 0x1FF);
    return m;
}

// Example: 50 gives 750 / 100 = 7. 100 and anything above give 15, and negatives give 0.
int minutia_quality(int q) { return q > 100 ? 15 : (q < 0 ? 0 : q * 15 / 100); }

// The full-size case defers to checksums::template04_sum. Any other size, such as the 128-byte
// type 5 form, is summed here with byte 3 (the stored sum itself) skipped, and the total is cut to
// 8 bits.
uint8_t byte_sum(const uint8_t* t, int size) {
    if (size == kSize) return checksums::template04_sum(t);
    unsigned sum = 0;
    for (int i = 0; i < size; ++i) sum += (i == 3) ? 0u : t[i];
    return static_cast<uint8_t>(sum);
}

void seal(uint8_t* t) { checksums::template04_seal(t); }

void write_plain(const TzdStruct& d, uint8_t* out) {
    // Clearing first leaves every byte the writer does not set at zero. This includes byte 10, the
    // histogram at 11..17 and bytes 52..53.
    std::memset(out, 0, kSize);
    int n = d.count < 0 ? 0 : d.count;
    // A negative count writes no minutiae, and a count above kMaxRead is cut to kMaxRead.
    if (n > kMaxRead) n = kMaxRead;
    out[0] = 4;
    out[1] = static_cast<uint8_t>(n);
    out[2] = static_cast<uint8_t>(d.quality > 100 ? 100 : (d.quality < 0 ? 0 : d.quality));
    // At most two singular points are written, 3 bytes each at 4 and 7. Each stores x and y as low
    // bytes, then H in the high nibble and L - 1 in the low one, which decode_header undoes. A
    // point whose x byte is 0 ends the list on reading, so neither it nor a later point is read
    // back.
    for (int s = 0; s < d.singularCount && s < 2; ++s) {
        const TzdSingular& p = d.singular[s];
        uint8_t* b = out + 4 + 3 * s;
        b[0] = static_cast<uint8_t>(p.x);
        b[1] = static_cast<uint8_t>(p.y);
        b[2] = static_cast<uint8_t>(((p.H & 0x0F) << 4) | ((p.L - 1) & 0x0F));
    }
    out[54] = 0x00;
    out[55] = 0x68;
    for (int i = 0; i < n; ++i) {
        const TzdMinutia& m = d.minutiae[i];
        const Packed p{m.x, m.y, m.type, m.quality, m.extra, m.angle};
        kit::put_be32(out + kMinutiaOffset + 4 * i, pack_plain(p));
    }
    // The sum is taken last because it covers every other byte.
    seal(out);
}

// Both axes follow the same rule. If the spread along either axis reaches the frame, each shift is
// that axis's mean minus half the frame, clamped at 0. Otherwise each shift is the minimum, which
// moves the lowest point to 0. Example with a 256 x 360 frame: xs {300, 310} and ys {10, 20} give
// {300, 10}, while xs {0, 400} and ys {0, 0} give a mean of 200 and a shift of {72, 0}.
Shift recentre_shift(const int* xs, const int* ys, int n, int width, int height) {
    if (n <= 0) return {0, 0};
    int minx = xs[0], maxx = xs[0], miny = ys[0], maxy = ys[0];
    long sumx = 0, sumy = 0;
    for (int i = 0; i < n; ++i) {
        if (xs[i] < minx) minx = xs[i];
        if (xs[i] > maxx) maxx = xs[i];
        if (ys[i] < miny) miny = ys[i];
        if (ys[i] > maxy) maxy = ys[i];
        sumx += xs[i];
        sumy += ys[i];
    }
    if (maxx - minx >= width || maxy - miny >= height) {
        const int mx = static_cast<int>(sumx / n) - width / 2;
        const int my = static_cast<int>(sumy / n) - height / 2;
        return {mx > 0 ? mx : 0, my > 0 ? my : 0};
    }
    return {minx, miny};
}

}  // namespace t04

namespace {

// The first view starts right after the 24-byte record header that check_record reads.
constexpr int kIsoHeader = 24;  // first finger view

// Decodes the header of a native template (both sizes): singular points,
// byte 10, histogram.  Minutiae are read by the caller.
void decode_header(const uint8_t* t, TzdStruct* out) {
    // The count byte is taken as is, because decode_native has already refused a count above its
    // cap.
    out->count = t[1];
    out->quality = t[2];
    out->singularCount = 0;
    std::memset(out->singular, 0, sizeof out->singular);
    for (int s = 0; s < 2; ++s) {
        const uint8_t* b = t + 4 + 3 * s;
        // The second point is only read when the first has a nonzero x byte.
        if (b[0] == 0) break;
        out->singular[s].x = b[0];
        out->singular[s].y = b[1];
        out->singular[s].L = static_cast<uint8_t>((b[2] & 0x0F) + 1);
        out->singular[s].H = static_cast<uint8_t>(b[2] >> 4);
        out->singularCount = static_cast<int16_t>(s + 1);
    }
    out->byte10 = t[10];
    std::memcpy(out->histogram, t + 11, 7);
    std::memset(out->minutiae, 0, sizeof out->minutiae);
}

void set_minutia(TzdMinutia& m, const t04::Packed& p) {
    m.x = static_cast<int16_t>(p.x);
    m.y = static_cast<int16_t>(p.y);
    m.type = static_cast<uint8_t>(p.type);
    m.extra = static_cast<uint8_t>(p.extra);
    m.quality = static_cast<uint8_t>(p.quality);
    m.angle = static_cast<int16_t>(p.angle);
    m.unused = 0;
}

// Shared reader of the 1024-byte (type 4) and 128-byte (type 5) forms.
int decode_native(const BufferRef* ref, TzdStruct* out, int type, int size, int first, int cap) {
    if (ref == nullptr || out == nullptr) return 0;
    // These two fields are set before any check, so a refused template still leaves out->raw
    // pointing at its bytes.
    out->capacity = TZD_CAPACITY;
    out->raw = ref->data;
    const uint8_t* t = ref->data;
    if (t == nullptr || ref->length < size) return 0;
    if (t[0] != type || t[1] > cap || t[2] > 100) return 0;
    // The sum is checked last, after the type byte, a count of at most cap and a quality of at
    // most 100.
    if (t04::byte_sum(t, size) != t[3]) return 0;
    decode_header(t, out);
    for (int i = 0; i < out->count; ++i)
        set_minutia(out->minutiae[i], t04::unpack_plain(kit::get_be32(t + first + 4 * i)));
    // The frame is fixed at 256 x 360 rather than read from the template, for both sizes.
    out->width = 256;
    out->height = 360;
    return 1;
}

// A coordinate on the 500-dpi grid: 197 is read as pixels per centimetre,
// any other value as dots per inch.
int scale(int v, int res) { return (res == 197 || res == 500) ? v : v * 500 / res; }

// One ISO minutia on the 500-dpi grid (not yet halved) and in native degrees.
struct IsoPoint {
    int x, y, type, angle;
};

IsoPoint read_iso_minutia(const uint8_t* m, int xres, int yres) {
    IsoPoint p;
    // Coordinates are 14 bits, with the low 6 bits of bytes 0 and 2 above bytes 1 and 3. The top 2
    // bits of byte 0 select the type: value 2 gives 2, and every other value gives 1.
    p.x = scale(((m[0] & 0x3F) << 8) | m[1], xres);
    p.y = scale(((m[2] & 0x3F) << 8) | m[3], yres);
    p.type = ((m[0] >> 6) == 2) ? 2 : 1;
    p.angle = angles::native_from_iso_byte(m[4]);
    return p;
}

// a + b in signed 16-bit arithmetic.
int16_t add16(int a, int b) {
    // Adding as unsigned avoids signed overflow. The low 16 bits are then read as signed, so 32767
    // + 1 gives -32768.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned>(a) + static_cast<unsigned>(b)));
}

// Checks of the first view; returns the view's minutia count or -1.
int check_view(const uint8_t* view) {
    const int impression = view[1] & 0x0F;
    // Byte 0 must be at most 10, and the low nibble of byte 1 must be 0..3 or 8. Byte 3 holds the
    // count that is returned.
    if (view[0] > 10) return -1;
    if (impression > 3 && impression != 8) return -1;
    return view[3];
}

// Checks of the record header shared by both ISO -> native writers.
bool check_record(const uint8_t* iso) {
    if (iso == nullptr || std::memcmp(iso, "FMR", 3) != 0) return false;
    if (!reclen::iso2005_consistent(iso)) return false;
    // Both resolutions, at bytes 18 and 20, must exceed 97. This also keeps scale from ever
    // dividing by zero.
    if (kit::get_be16(iso + 18) <= 97 || kit::get_be16(iso + 20) <= 97) return false;
    // A record without a finger view has nothing to convert: a failure, not
    // an untouched output reported as success.
    return iso[22] != 0;
}

}  // namespace

extern "C" {

int DecodeTemp_H4(const BufferRef* tmpl, TzdStruct* out) {
    if (!tmpl || !out || !tmpl->data) return 0;
    return decode_native(tmpl, out, 4, t04::kSize, t04::kMinutiaOffset, t04::kMaxRead);
}

// The 128-byte variant holds at most (128 - 20) / 4 minutiae.
int DecodeTemp_H5(const BufferRef* tmpl, TzdStruct* out) {
    if (!tmpl || !out || !tmpl->data) return 0;
    return decode_native(tmpl, out, 5, 128, 20, (128 - 20) / 4);
}

// Returns -1 on bad arguments or a refused view, and 0 for a view with no minutiae (out is then
// all zero and not sealed). Otherwise it returns 6 * count + 6, using the view's own count rather
// than the number written: a count of 40 returns 246 even though at most 38 minutiae are stored.
int ISOmbToKVmb(const uint8_t* view, uint8_t* out, int xres, int yres) {
    if (view == nullptr || out == nullptr || xres <= 0 || yres <= 0) return -1;
    std::memset(out, 0, t04::kSize);
    const int count = check_view(view);
    if (count < 0) return -1;
    if (count == 0) return 0;
    // The template quality is capped at 100 here, while minutia_quality receives the raw byte and
    // caps it itself.
    const int quality = view[2] > 100 ? 100 : view[2];
    const int mq = t04::minutia_quality(view[2]);
    const int n = count < t04::kMaxWritten ? count : t04::kMaxWritten;

    IsoPoint pts[t04::kMaxWritten];
    int xs[t04::kMaxWritten], ys[t04::kMaxWritten];
    bool outside = false;
    for (int i = 0; i < n; ++i) {
        pts[i] = read_iso_minutia(view + 4 + 6 * i, xres, yres);
        // Scaling to 500 dpi comes before halving. Example: x 600 at 500 dpi stays 600, halves to
        // 300, lies beyond 256 and so marks the set as outside.
        pts[i].x /= 2;
        pts[i].y /= 2;
        xs[i] = pts[i].x;
        ys[i] = pts[i].y;
        if (pts[i].x > 256 || pts[i].y > 360) outside = true;
    }
    TzdStruct d;
    // The structure is zeroed, so no singular points are written.
    std::memset(&d, 0, sizeof d);
    d.quality = static_cast<int16_t>(quality);
    // The shift is computed only when some point lies outside. Otherwise the points are written
    // unshifted and unfiltered.
    const t04::Shift s = outside ? t04::recentre_shift(xs, ys, n, 256, 360) : t04::Shift{0, 0};
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        const int x = pts[i].x - s.dx, y = pts[i].y - s.dy;
        // After a shift, only points strictly inside 3..252 by 3..356 are kept. So kept can fall
        // below n, and it is kept, not n, that becomes the stored count.
        if (outside && !(x > 2 && x < 253 && y > 2 && y < 357)) continue;
        TzdMinutia& m = d.minutiae[kept++];
        m.x = static_cast<int16_t>(x);
        m.y = static_cast<int16_t>(y);
        m.type = static_cast<uint8_t>(pts[i].type);
        m.quality = static_cast<uint8_t>(mq);
        m.angle = static_cast<int16_t>(pts[i].angle);
    }
    d.count = static_cast<int16_t>(kept);
    t04::write_plain(d, out);
    return 6 * count + 6;
}

// Unlike ISOmbToKVmb, this writes the header and minutiae directly. It stores no singular points,
// leaves bytes 52..55 zero, sets extra to 0, and neither re-centres nor filters, so out[1] is n.
// The 9-bit adjust packing holds coordinates up to 511. The return values are the same as
// ISOmbToKVmb's.
int ISOmbToKVmb_AdjustSize(const uint8_t* view, uint8_t* out, int xres, int yres, int dx, int dy) {
    if (view == nullptr || out == nullptr || xres <= 0 || yres <= 0) return -1;
    std::memset(out, 0, t04::kSize);
    const int count = check_view(view);
    if (count < 0) return -1;
    if (count == 0) return 0;
    const int n = count < t04::kMaxWritten ? count : t04::kMaxWritten;
    const int mq = t04::minutia_quality(view[2]);
    out[0] = 4;
    out[1] = static_cast<uint8_t>(n);
    out[2] = static_cast<uint8_t>(view[2] > 100 ? 100 : view[2]);
    for (int i = 0; i < n; ++i) {
        const IsoPoint p = read_iso_minutia(view + 4 + 6 * i, xres, yres);
        // The offset is added before halving, in 16-bit arithmetic (taken
        // modulo 2^16 first, so that no int offset can overflow the sum).
        const int16_t x = static_cast<int16_t>(add16(dx, p.x) / 2);
        const int16_t y = static_cast<int16_t>(add16(dy, p.y) / 2);
        // Example: dx 10 and a scaled x of 401 give 411 / 2 = 205.
        const t04::Packed m{x, y, p.type, mq, 0, p.angle};
        kit::put_be32(out + t04::kMinutiaOffset + 4 * i, t04::pack_adjust(m));
    }
    t04::seal(out);
    return 6 * count + 6;
}

// The view writer returns 0 for a view with no minutiae, so that case counts as a failure here.
// The view's resolutions come from bytes 18 and 20.
int Record_ISOmbToKVmb(const uint8_t* iso, uint8_t* out) {
    if (out == nullptr || !check_record(iso)) return -1;
    const int r = ISOmbToKVmb(iso + kIsoHeader, out, kit::get_be16(iso + 18), kit::get_be16(iso + 20));
    return r > 0 ? 0 : -1;
}

int Record_ISOmbToKVmb_AdjustSize(const uint8_t* iso, uint8_t* out, int dx, int dy) {
    if (out == nullptr || !check_record(iso)) return -1;
    const int r = ISOmbToKVmb_AdjustSize(iso + kIsoHeader, out, kit::get_be16(iso + 18),
                                         kit::get_be16(iso + 20), dx, dy);
    if (r <= 0) return -1;
    // The frame stored is half the record's size at bytes 14 and 16 (500 x 600 gives 250 x 300).
    // The sum must be redone because these bytes change after the writer has sealed.
    kit::put_be16(out + 52, kit::get_be16(iso + 14) / 2);
    kit::put_be16(out + 54, kit::get_be16(iso + 16) / 2);
    t04::seal(out);
    return 0;
}

int TransTempletISOT04(const uint8_t* iso, uint8_t* out) { return Record_ISOmbToKVmb(iso, out); }

int TransTempletISOT04_AdjustSize(const uint8_t* iso, uint8_t* out, int dx, int dy) {
    return Record_ISOmbToKVmb_AdjustSize(iso, out, dx, dy);
}

// Returns 0 on success and 1 on failure, the reverse of DecodeTemp_H4. Every minutia becomes type
// 1 with extra 0 and is rewritten in place through write_plain. That writer also clears byte 10,
// the histogram and bytes 52..53, and sets bytes 54..55 to 00 68.
int TransTemplet04T04(uint8_t* t) {
    if (t == nullptr) return 1;
    TzdStruct d;
    std::memset(&d, 0, sizeof d);
    BufferRef ref{t, t04::kSize};
    if (!DecodeTemp_H4(&ref, &d)) return 1;
    for (int i = 0; i < d.count; ++i) {
        d.minutiae[i].type = 1;
        d.minutiae[i].extra = 0;
    }
    t04::write_plain(d, t);
    return 0;
}

}  // extern "C"
