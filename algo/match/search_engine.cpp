// The routes of the 1:N search: the spectrum route (four passes of widening
// energy difference over the marked slots, screened by the spectrum quick
// matcher), the minutia route (every remaining slot, screened by the quick
// matcher against the preloaded probe), and the ID-matcher spectrum
// variants. Every candidate is copied out of the gallery before it is
// converted or its header adjusted; conversions write into a buffer of
// their own, never over their input.
#include "match/search_engine.h"

#include <cstring>

#include "fpalgo.h"
#include "match/search_pass.h"

namespace search {
namespace {

// ---------------------------------------------------------------- the library

int lib_load(void*, const uint8_t* probe04, void* scratch) {
    return KVLoadFeature_ID(probe04, scratch);
}
int lib_quick(void*, int, const uint8_t* candidate04, void* scratch) {
    return KVQuickMatch_ID(candidate04, scratch);
}
int lib_spectrum(void*, int, const uint8_t* candidate, const uint8_t* probe,
                 const FrameOffsets* offsets) {
    return QuickMatch_Spectrum_New_AdjustSize(candidate, probe, offsets);
}
int lib_frame(void*, uint8_t* probe, uint8_t* candidate, FrameOffsets* offsets, uint8_t* probe04,
              void* scratch) {
    return KVGetNewDecodeTz(probe, candidate, offsets, probe04, scratch, 0);
}
int lib_verify(void*, int, const uint8_t* candidate, const uint8_t* probe, void* scratch) {
    return pvVerifyFingerPrint_ISO_Dev(candidate, probe, scratch, kVerifyLevel);
}
int lib_match_id(void*, int, const uint8_t* candidate04, const uint8_t* probe04, void* scratch) {
    return KVMatch_ID(candidate04, probe04, scratch, kVerifyLevel);
}

const Ops kLibraryOps = {nullptr,     lib_load,   lib_quick,   lib_spectrum,
                         lib_frame,   lib_verify, lib_match_id};

// ---------------------------------------------------------------- records

const uint8_t* slot_of(const uint8_t* gallery, int i) {
    return gallery + static_cast<std::size_t>(kRecordSize) * static_cast<std::size_t>(i);
}

bool marked_at(const uint8_t* record, int at) { return record[at] == 0x12 && record[at + 1] == 0x34; }
bool marked(const uint8_t* record) { return marked_at(record, 12) || marked_at(record, 29); }

constexpr int kEnergy = 301;  // first byte of the spectrum area

int energy_gap(const uint8_t* a, const uint8_t* b) {
    const int d = static_cast<int>(a[kEnergy]) - static_cast<int>(b[kEnergy]);
    return d < 0 ? -d : d;
}

// Converts a record of the given route type into an ISO 2005 record in out
// (1024 bytes, cleared first; tmp is a 1024-byte work buffer). The spectrum
// route converts only ANSI 2004 (2), ANSI 2009 (3) and ISO 2011 (5); the
// minutia route converts by its full table. False when the converter fails.
bool to_iso2005(int type, bool spectrum, const uint8_t* in, uint8_t* out, uint8_t* tmp) {
    std::memset(out, 0, kRecordSize);
    if (spectrum && type != FP_FORMAT_ANSI2004 && type != FP_FORMAT_ANSI2009 && type != FP_FORMAT_ISO2011) {
        std::memcpy(out, in, kRecordSize);
        return true;
    }
    switch (type) {
        case FP_FORMAT_IDCARD: return TransTzIDtoISO(in, out, 256, 360) >= 0;
        case FP_FORMAT_ANSI2004:
        case 12: return pvTransTemplet_AnsiToIso_fft(in, out) != 0;
        case FP_FORMAT_ANSI2009:
        case 14:
            std::memset(tmp, 0, kRecordSize);
            ANSI2009ToANSI2004(in, tmp);
            return pvTransTemplet_AnsiToIso_fft(tmp, out) != 0;
        case FP_FORMAT_ISO2011:
        case 13: return TransISO_V2011TV2005(in, out) >= 0;
        case FP_FORMAT_ISOONCARD: return pvTransTemplet_CardToIso(in, out) >= 0;
        default: std::memcpy(out, in, kRecordSize); return true;
    }
}

bool probe_moved(const FrameOffsets& f) { return f.probeX > 0 || f.probeY > 0; }

// The probe of a pass, as it stands before any candidate.
struct Probe {
    const uint8_t* iso;
    const uint8_t* t04;
};

// Brings a fresh copy of the probe and slot i's converted candidate into
// their common frame in w. False when the slot does not convert or the
// pair cannot be framed.
bool frame_pair(const Ops& ops, const Probe& p, const uint8_t* gallery, int i, int type,
                bool spectrum, Worker& w, FrameOffsets& f) {
    std::memcpy(w.probe, p.iso, kRecordSize);
    std::memcpy(w.probe04, p.t04, kRecordSize);
    std::memcpy(w.spare, slot_of(gallery, i), kRecordSize);
    if (!to_iso2005(type, spectrum, w.spare, w.candidate, w.candidate04)) return false;
    f = FrameOffsets{0, 0, 0, 0};
    return ops.frame(ops.ctx, w.probe, w.candidate, &f, w.probe04, w.scratch) == 1;
}

// ---------------------------------------------------------------- pass kinds

// Search_Spectrum_Level_Mix: marked slots within the level's energy gap,
// screened by the spectrum quick matcher, verified by the kv matcher.
struct SpectrumMix {
    static constexpr bool kScratch = true;
    const Ops& ops;
    Probe probe;
    const uint8_t* gallery;
    const uint8_t* taken;  // flags before the pass
    int level, type;

    bool screen(int i, Outcome& o) const {
        const uint8_t* raw = slot_of(gallery, i);
        if (!marked(raw)) {
            o.mark = kNoMarker;
            return false;
        }
        if (taken[i] != 0 || energy_gap(raw, probe.iso) > level) return false;
        o.mark = static_cast<int16_t>(level);
        return true;
    }
    void examine(Worker& w, int i, Outcome& o) const {
        FrameOffsets f;
        // A slot that does not convert is passed over.
        if (!frame_pair(ops, probe, gallery, i, type, true, w, f)) return;
        o.action = Outcome::kScore;
        o.value = ops.spectrum(ops.ctx, i, w.candidate, w.probe, &f);
    }
    bool confirm(Worker& w, int i) const {
        FrameOffsets f;
        if (!frame_pair(ops, probe, gallery, i, type, true, w, f)) return false;
        return ops.verify(ops.ctx, i, w.candidate, w.probe, w.scratch) == 1;
    }
};

// KVSearch_ISO_ANSI's scan: every slot not tried by a spectrum pass,
// screened by the quick matcher against the probe as it stands for that
// candidate (moved into the common frame or not), verified by the kv matcher.
struct Minutia {
    static constexpr bool kScratch = true;
    const Ops& ops;
    Probe probe;
    const uint8_t* gallery;
    const uint8_t* taken;  // the spectrum route's flags, or null
    int type;

    bool covered(int i) const {
        if (taken == nullptr || taken[i] == 0 || taken[i] == kNoMarker) return false;
        const uint8_t* raw = slot_of(gallery, i);
        return ((type == FP_FORMAT_ANSI2004 || type == FP_FORMAT_ISO2005) && marked_at(raw, 12)) ||
               (type == FP_FORMAT_ISO2011 && marked_at(raw, 29));
    }

    bool screen(int i, Outcome&) const { return !covered(i); }
    void examine(Worker& w, int i, Outcome& o) const {
        FrameOffsets f;
        if (!frame_pair(ops, probe, gallery, i, type, false, w, f)) return;
        // The scratch must hold the probe as framed for this candidate.
        if (!w.loaded || std::memcmp(w.loaded04, w.probe04, kRecordSize) != 0) {
            w.loaded = ops.load(ops.ctx, w.probe04, w.scratch) == 1;
            if (!w.loaded) {
                o.action = Outcome::kEnd;
                o.value = probe_moved(f) ? -9 : 0;
                return;
            }
            std::memcpy(w.loaded04, w.probe04, kRecordSize);
        }
        if (TransTempletISOT04_AdjustSize(w.candidate, w.candidate04, f.candidateX, f.candidateY) != 0)
            return;
        o.action = Outcome::kScore;
        o.value = ops.quick(ops.ctx, i, w.candidate04, w.scratch);
    }
    bool confirm(Worker& w, int i) const {
        FrameOffsets f;
        if (!frame_pair(ops, probe, gallery, i, type, false, w, f)) return false;
        w.loaded = false;  // the verification may use the scratch
        return ops.verify(ops.ctx, i, w.candidate, w.probe, w.scratch) == 1;
    }
};

// Search_Spectrum_Level and Search_Spectrum_Level_ANSI (and, without a
// level and flags, the single pass): every slot within the energy gap,
// screened by the spectrum quick matcher, verified by the ID matcher.
struct SpectrumId {
    static constexpr bool kScratch = true;
    const Ops& ops;
    Probe probe;
    const uint8_t* gallery;
    const uint8_t* taken;  // null: no flags, no level
    int level;
    bool ansi;

    int type() const { return ansi ? FP_FORMAT_ANSI2004 : FP_FORMAT_ISO2005; }

    bool screen(int i, Outcome& o) const {
        if (taken == nullptr) return true;
        if (taken[i] != 0 || energy_gap(slot_of(gallery, i), probe.iso) > level) return false;
        o.mark = static_cast<int16_t>(level);
        return true;
    }
    void examine(Worker& w, int i, Outcome& o) const {
        FrameOffsets f;
        if (!frame_pair(ops, probe, gallery, i, type(), false, w, f)) return;
        o.action = Outcome::kScore;
        o.value = ops.spectrum(ops.ctx, i, w.candidate, w.probe, &f);
    }
    bool confirm(Worker& w, int i) const {
        FrameOffsets f;
        if (!frame_pair(ops, probe, gallery, i, type(), false, w, f)) return false;
        if (TransTempletISOT04_AdjustSize(w.candidate, w.candidate04, f.candidateX, f.candidateY) != 0)
            return false;
        return ops.match_id(ops.ctx, i, w.candidate04, w.probe04, w.scratch) == 1;
    }
};

int slots_of(int count) { return count < kMaxSlots ? count : kMaxSlots; }

std::unique_ptr<Worker> caller_worker(void* scratch) {
    std::unique_ptr<Worker> w(new (std::nothrow) Worker);
    if (w) w->scratch = static_cast<uint8_t*>(scratch);
    return w;
}

// Marker position and route types of a format.
struct FormatRoute {
    int markerAt, spectrumType, minutiaType;
};

FormatRoute route_of(int format) {
    switch (format) {
        case FP_FORMAT_IDCARD: return {12, FP_FORMAT_IDCARD, FP_FORMAT_IDCARD};
        case FP_FORMAT_ANSI2004: return {12, FP_FORMAT_ANSI2004, 12};
        case FP_FORMAT_ANSI2009: return {12, FP_FORMAT_ANSI2009, 14};
        case FP_FORMAT_ISO2005: return {12, FP_FORMAT_ISO2005, 11};
        case FP_FORMAT_ISO2011: return {29, FP_FORMAT_ISO2011, 13};
        case FP_FORMAT_ISOONCARD: return {12, FP_FORMAT_ISOONCARD, FP_FORMAT_ISOONCARD};
        default: return {12, format, FP_FORMAT_ANSI2009};
    }
}

}  // namespace

const Ops& library_ops() { return kLibraryOps; }

int spectrum_pass(const Config& cfg, const uint8_t* gallery, int count, const uint8_t* probeIso,
                  void* scratch, const uint8_t* probe04, int level, uint8_t* taken, int type) {
    const int slots = slots_of(count);
    if (slots <= 0) return 0;
    auto w = caller_worker(scratch);
    if (!w) return 0;
    // Flags as they stand before the pass; the walk commits the new ones.
    std::unique_ptr<uint8_t[]> before(new (std::nothrow) uint8_t[slots]);
    if (!before) return 0;
    std::memcpy(before.get(), taken, static_cast<std::size_t>(slots));
    SpectrumMix kind{*cfg.ops, {probeIso, probe04}, gallery, before.get(), level, type};
    return run_pass(kind, slots, cfg.threads, *w, taken, cfg.trace);
}

int spectrum_route(const Config& cfg, const uint8_t* gallery, int count, const uint8_t* probe,
                   void* scratch, int type, uint8_t* taken) {
    if (count <= 0) return 0;
    const int slots = slots_of(count);
    std::memset(taken, 0, static_cast<std::size_t>(slots));
    uint8_t iso[kRecordSize], tmp[kRecordSize], t04[kRecordSize];
    if (!to_iso2005(type, true, probe, iso, tmp)) return 0;
    std::memset(t04, 0, sizeof t04);
    if (TransTempletISOT04_AdjustSize(iso, t04, 0, 0) != 0) return -9;
    for (int level : kSpectrumLevels) {
        const int r = spectrum_pass(cfg, gallery, slots, iso, scratch, t04, level, taken, type);
        if (r != 0) return r;
    }
    return 0;
}

int minutia_route(const Config& cfg, const uint8_t* gallery, int count, const uint8_t* probe,
                  void* scratch, int type, const uint8_t* taken) {
    if (count <= 0) return 0;
    uint8_t iso[kRecordSize], tmp[kRecordSize], t04[kRecordSize];
    if (!to_iso2005(type, false, probe, iso, tmp)) return 0;
    std::memset(t04, 0, sizeof t04);
    if (TransTempletISOT04_AdjustSize(iso, t04, 0, 0) != 0) return -9;
    auto w = caller_worker(scratch);
    if (!w) return 0;
    if (cfg.ops->load(cfg.ops->ctx, t04, scratch) != 1) return 0;
    w->loaded = true;
    std::memcpy(w->loaded04, t04, kRecordSize);
    Minutia kind{*cfg.ops, {iso, t04}, gallery, taken, type};
    return run_pass(kind, slots_of(count), cfg.threads, *w, nullptr, cfg.trace);
}

int search_all(const Config& cfg, int format, const uint8_t* gallery, int count,
               const uint8_t* probe, void* scratch) {
    uint8_t copy[kRecordSize];
    std::memcpy(copy, probe, kRecordSize);
    const FormatRoute route = route_of(format);
    if (marked_at(copy, route.markerAt)) {
        std::unique_ptr<uint8_t[]> taken(new (std::nothrow) uint8_t[kMaxSlots]);
        if (!taken) return 0;
        const int r = spectrum_route(cfg, gallery, count, copy, scratch, route.spectrumType, taken.get());
        if (r != 0) return r;
        return minutia_route(cfg, gallery, count, copy, scratch, format, taken.get());
    }
    return minutia_route(cfg, gallery, count, copy, scratch, route.minutiaType, nullptr);
}

int id_spectrum_pass(const Config& cfg, const uint8_t* gallery, int count,
                     const uint8_t* probeIso, void* scratch, const uint8_t* probe04, int level,
                     uint8_t* taken, bool ansi) {
    const int slots = slots_of(count);
    if (slots <= 0) return 0;
    auto w = caller_worker(scratch);
    if (!w) return 0;
    std::unique_ptr<uint8_t[]> before;
    if (taken != nullptr) {
        before.reset(new (std::nothrow) uint8_t[slots]);
        if (!before) return 0;
        std::memcpy(before.get(), taken, static_cast<std::size_t>(slots));
    }
    SpectrumId kind{*cfg.ops, {probeIso, probe04}, gallery, before.get(), level, ansi};
    return run_pass(kind, slots, cfg.threads, *w, taken, cfg.trace);
}

int id_spectrum_search(const Config& cfg, const uint8_t* gallery, int count,
                       const uint8_t* probe, void* scratch) {
    if (count <= 0) return 0;
    const int slots = slots_of(count);
    uint8_t t04[kRecordSize];
    std::memset(t04, 0, sizeof t04);
    if (TransTempletISOT04_AdjustSize(probe, t04, 0, 0) != 0) return -9;
    std::unique_ptr<uint8_t[]> taken(new (std::nothrow) uint8_t[slots]());
    if (!taken) return 0;
    for (int level : kSpectrumLevels) {
        const int r = id_spectrum_pass(cfg, gallery, slots, probe, scratch, t04, level, taken.get(), false);
        if (r != 0) return r;
    }
    return 0;
}

int id_spectrum_single(const Config& cfg, const uint8_t* gallery, int count,
                       const uint8_t* probe, void* scratch) {
    if (count <= 0) return 0;
    uint8_t t04[kRecordSize];
    std::memset(t04, 0, sizeof t04);
    if (TransTempletISOT04_AdjustSize(probe, t04, 0, 0) != 0) return -9;
    return id_spectrum_pass(cfg, gallery, count, probe, scratch, t04, 0, nullptr, false);
}

}  // namespace search
