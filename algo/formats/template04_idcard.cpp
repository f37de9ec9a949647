// ID card -> native template converters.
#include <cstring>

#include "formats/idcard.h"
#include "formats/marks.h"
#include "formats/template04.h"

namespace {

enum class Road {
    QB,     // 140511 dialect, re-centred, endings, 38, plain singular points
    PV,     // 04-based dialect, trailer attributes, up to 119
    QBorg,  // 04-based dialect, endings, 38, plain singular points
};

// Singular points kept by the QB roads: x >= 2 and y in 1..358 on the card,
// halved, without attributes.
void plain_singulars(const uint8_t* id, TzdStruct* d) {
    int k = 0;
    for (int s = 0; s < 2; ++s) {
        int x, y;
        idcard::get_singular(id, s, &x, &y);
        if (x < 2 || y < 1 || y > 358) continue;
        d->singular[k].x = static_cast<uint16_t>(x / 2);
        d->singular[k].y = static_cast<int16_t>(y / 2);
        d->singular[k].L = 1;
        d->singular[k].H = 0;
        ++k;
    }
    d->singularCount = static_cast<int16_t>(k);
}

// Singular points of the PV road, with the attribute nibbles of the trailer.
void trailer_singulars(const uint8_t* id, int trailer_index, TzdStruct* d) {
    if (trailer_index < 0) return;
    TzdStruct attrs;
    std::memset(&attrs, 0, sizeof attrs);
    idcard::get_trailer(idcard::item_at(id, trailer_index), &attrs);
    int k = 0;
    for (int s = 0; s < 2; ++s) {
        int x, y;
        if (!idcard::get_singular(id, s, &x, &y)) continue;
        d->singular[k] = {static_cast<uint16_t>(x / 2), static_cast<int16_t>(y / 2), attrs.singular[k].L,
                          attrs.singular[k].H};
        ++k;
    }
    d->singularCount = static_cast<int16_t>(k);
}

// Every road reads the card in the dialect it was written in (positions in
// half pixels, native-template angles), so a card converts alike whoever
// wrote it; the roads differ only in what they keep of it.
int id_to_native(const uint8_t* id, uint8_t* out, Road road, bool undo_offset) {
    if (out == nullptr) return -1;
    // The 04-based roads read every card of the FC dialects as their own.
    idcard::CardRead card;
    const bool read = road == Road::QB ? idcard::read_card(id, &card)
                                       : idcard::read_card(id, &card, idcard::CardDialect::Based04);
    if (!idcard::valid(id) || !read) {
        std::memset(out, 0, t04::kSize);
        return -1;
    }
    TzdStruct d;
    std::memset(&d, 0, sizeof d);
    const int quality = card.quality > 100 ? 100 : card.quality;
    d.quality = static_cast<int16_t>(quality);
    const int mq = t04::minutia_quality(quality);

    int items = card.count;
    if (items > TZD_CAPACITY) items = TZD_CAPACITY;
    int xs[TZD_CAPACITY], ys[TZD_CAPACITY], types[TZD_CAPACITY], angs[TZD_CAPACITY];
    bool outside = false;
    for (int i = 0; i < items; ++i) {
        const idcard::CardMinutia& m = card.m[i];
        xs[i] = m.x / 2;
        ys[i] = m.y / 2;
        types[i] = road == Road::PV && m.isoType == 2 ? 2 : 1;
        angs[i] = m.native;
        if (xs[i] > 256 || ys[i] > 360) outside = true;
    }
    t04::Shift s{0, 0};
    if (road == Road::QB && outside) s = t04::recentre_shift(xs, ys, items, 256, 360);
    const int cap = road == Road::PV ? TZD_CAPACITY : t04::kMaxWritten;
    int n = 0;
    for (int i = 0; i < items && n < cap; ++i) {
        const int x = xs[i] - s.dx, y = ys[i] - s.dy;
        if (road == Road::QB && outside && (x < 0 || x > 255 || y < 0 || y > 359)) continue;
        TzdMinutia& m = d.minutiae[n++];
        m.x = static_cast<int16_t>(x);
        m.y = static_cast<int16_t>(y);
        m.type = static_cast<uint8_t>(types[i]);
        m.quality = static_cast<uint8_t>(mq);
        m.angle = static_cast<int16_t>(angs[i]);
    }
    d.count = static_cast<int16_t>(n);
    if (undo_offset) marks::apply_alternating(d.minutiae, n, -1, 1, 128, 180);
    const bool trailer = card.dialect == idcard::CardDialect::Based04 && idcard::has_singular(id);
    if (road == Road::PV)
        trailer_singulars(id, trailer ? id[19] - 1 : -1, &d);
    else
        plain_singulars(id, &d);
    t04::write_plain(d, out);
    return 0;
}

}  // namespace

extern "C" {

int TransTempletStandardT04_QB(const uint8_t* id, uint8_t* out) {
    if (!id || !out) return -1;
    return id_to_native(id, out, Road::QB, false);
}

int TransTempletStandardT04_PV(const uint8_t* id, uint8_t* out) {
    if (!id || !out) return -1;
    return id_to_native(id, out, Road::PV, false);
}

int TransTempletStandardT04_PV_20140523(const uint8_t* id, uint8_t* out) {
    if (!id || !out) return -1;
    return id_to_native(id, out, Road::PV, true);
}

int TransTempletStandardT04_PV_20130603(const uint8_t* id, uint8_t* out) {
    return TransTempletStandardT04_PV_20140523(id, out);
}

int TransTempletStandardT04_QB_org(const uint8_t* id, uint8_t* out) {
    if (!id || !out) return -1;
    return id_to_native(id, out, Road::QBorg, true);
}

int TransTempletXT04(const uint8_t* id, uint8_t* out) { return TransTempletStandardT04_QB(id, out) == 0 ? 0 : 1; }

}  // extern "C"
