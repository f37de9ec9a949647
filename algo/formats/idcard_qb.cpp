// ID-card writers that start from a minutia string.
#include <cstring>

#include "formats/angles.h"
#include "formats/idcard.h"
#include "formats/marks.h"
#include "formats/template04.h"
#include "fpalgo_engine.h"

using namespace idcard;

extern "C" {

int MergeTZTStandardTZ140511(const uint8_t* ignored, const uint8_t* extractorRecord, int codeA, int codeB,
                             uint8_t* out) {
    (void)ignored;
    if (extractorRecord == nullptr || out == nullptr) return 0;
    TzdStruct d;
    std::memset(&d, 0, sizeof d);
    TransQBTtzdStruct140511(&d, extractorRecord);
    const int n = d.count < 0 ? 0 : (d.count > t04::kMaxWritten ? t04::kMaxWritten : d.count);
    // Every reader of the card takes 8 bits of x: an image wider than the
    // field is re-centred on the mean x, as TransTzISOtoID does, instead of
    // folding x modulo 256; minutiae still outside are left out.  Nothing
    // moves when every x fits.
    int xs[t04::kMaxWritten];
    for (int i = 0; i < n; ++i) xs[i] = d.minutiae[i].x;
    const int shift = centre_shift(xs, n, 256);
    std::memset(out, 0, kSize);
    write_header(out, codeA, codeB, 1, 0);
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        const TzdMinutia& m = d.minutiae[i];
        const int x = m.x - shift;
        if (x < 0 || x > 255) continue;
        put_item(item_at(out, kept++), Dialect::D140511, {x, m.y, 1, angles::idcard_flip(m.angle)});
    }
    set_count(out, kept, kept);
    seal(out);
    return 0;
}

int MergeTZTStandardTZ(const uint8_t* native, const uint8_t* string, int codeA, int codeB, uint8_t* out) {
    if (string == nullptr || out == nullptr) return 1;
    TzdStruct s;
    std::memset(&s, 0, sizeof s);
    if (TransQBTtzdStruct(&s, string) == 1) return 1;
    TzdStruct t;
    std::memset(&t, 0, sizeof t);
    BufferRef ref{const_cast<uint8_t*>(native), t04::kSize};
    if (native == nullptr || !DecodeTemp_H4(&ref, &t)) return 1;
    MergePVandQBTZ(&t, &s);
    // Half-pixel coordinates inside the card's 256 x 360 frame.
    marks::apply_alternating(s.minutiae, s.count, +1, 1, 128, 180);
    std::memset(out, 0, kSize);
    write_header(out, codeA, codeB, 1, s.quality);
    write_body_04(out, s, 2);
    return 0;
}

}  // extern "C"
