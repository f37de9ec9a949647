// The routes of the 1:N search: the spectrum route (four passes of widening
// energy difference over the marked slots, screened by the spectrum quick
// matcher), the minutia route (every remaining slot, screened by the quick
// matcher against the preloaded probe), and the ID-matcher spectrum
// variants. Every candidate is copied out of the gallery before it is
// converted or its header adjusted; conversions write into a buffer of
// their own, never over their input.
#include "match/search_engine.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <iterator>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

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
int lib_spectrum_prepared(void*, int, const idm::SpectrumProbe& probe, const uint8_t* candidate,
                          const FrameOffsets* offsets) {
    return idm::quick_score(probe, candidate, *offsets);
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

const Ops kLibraryOps = {nullptr,   lib_load,   lib_quick,    lib_spectrum,
                         lib_frame, lib_verify, lib_match_id, true, lib_spectrum_prepared};

// ---------------------------------------------------------------- records

constexpr int kOnCardSize = 3 * ISO_MAX_MINUTIAE;

const uint8_t* slot_of(const uint8_t* gallery, int i) {
    return gallery + static_cast<std::size_t>(kRecordSize) * static_cast<std::size_t>(i);
}

bool marked_at(const uint8_t* record, int at) { return record[at] == 0x12 && record[at + 1] == 0x34; }

constexpr int kEnergy = 301;  // first byte of the spectrum area

int energy_gap(const uint8_t* a, const uint8_t* b) {
    const int d = static_cast<int>(a[kEnergy]) - static_cast<int>(b[kEnergy]);
    return d < 0 ? -d : d;
}

// Converts a record of the given route type into an ISO 2005 record in out
// (1024 bytes, cleared first; tmp is a 1024-byte work buffer). The spectrum
// route converts only ANSI 2004 (2), ANSI 2009 (3) and ISO 2011 (5); the
// minutia route converts by its full table. False when the converter fails.
// True when a record of this route type is taken as it stands.
bool as_it_stands(int type, bool spectrum) {
    if (spectrum) return type != FP_FORMAT_ANSI2004 && type != FP_FORMAT_ANSI2009 && type != FP_FORMAT_ISO2011;
    switch (type) {
        case FP_FORMAT_IDCARD:
        case FP_FORMAT_ANSI2004:
        case 12:
        case FP_FORMAT_ANSI2009:
        case 14:
        case FP_FORMAT_ISO2011:
        case 13:
        case FP_FORMAT_ISOONCARD: return false;
        default: return true;
    }
}

bool to_iso2005(int type, bool spectrum, const uint8_t* in, uint8_t* out, uint8_t* tmp) {
    std::memset(out, 0, kRecordSize);
    if (as_it_stands(type, spectrum)) {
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
        default: return false;
    }
}

bool probe_moved(const FrameOffsets& f) { return f.probeX > 0 || f.probeY > 0; }

// The probe of a pass, as it stands before any candidate.
struct Probe {
    const uint8_t* iso;
    const uint8_t* t04;
    const idm::SpectrumProbe* prepared;  // iso prepared, when the Ops score through it
    uint64_t job;                        // identity of the search's cached preloads and framings
};

// The spectrum score of the framed pair in w.
int spectrum_score(const Ops& ops, const Probe& p, Worker& w, int i, const FrameOffsets& f) {
    if (p.prepared != nullptr) return ops.spectrumPrepared(ops.ctx, i, *p.prepared, w.candidate, &f);
    return ops.spectrum(ops.ctx, i, w.candidate, w.probe, &f);
}

// The probe prepared for the spectrum scores of a search, when the Ops take one.
struct PreparedProbe {
    idm::SpectrumProbe probe;
    bool ready = false;
    PreparedProbe(const Ops& ops, const uint8_t* iso) {
        ready = ops.spectrumPrepared != nullptr && idm::prepare(probe, iso);
    }
    const idm::SpectrumProbe* get() const { return ready ? &probe : nullptr; }
};

bool probe_framed(const Probe& p, Worker& w, const FrameOffsets& f, bool wantEncoding = true);

// Brings a fresh copy of the probe and slot i's converted candidate into
// their common frame in w. False when the slot does not convert or the
// pair cannot be framed. The library's framing (KVGetNewDecodeTz without
// reload) re-encodes the probe for every common frame it is moved into;
// here each thread keeps the probe's encodings for the frames it met.
bool frame_pair(const Ops& ops, const Probe& p, const uint8_t* gallery, int i, int type,
                bool spectrum, Worker& w, FrameOffsets& f) {
    // The probe's copy changes only in its frame fields from pair to pair.
    w.restore_probe(p.job, p.iso);
    if (as_it_stands(type, spectrum)) {
        std::memcpy(w.candidate, slot_of(gallery, i), kRecordSize);
    } else {
        std::memcpy(w.spare, slot_of(gallery, i), kRecordSize);
        if (!to_iso2005(type, spectrum, w.spare, w.candidate, w.candidate04)) return false;
    }
    f = FrameOffsets{0, 0, 0, 0};
    if (ops.frame != lib_frame) {
        std::memcpy(w.probe04, p.t04, kRecordSize);
        return ops.frame(ops.ctx, w.probe, w.candidate, &f, w.probe04, w.scratch()) == 1;
    }
    AdjustImageSize(w.probe, w.candidate, &f);
    return probe_framed(p, w, f);
}

// The library's framing of the probe once the common frame is in w.probe's
// frame fields and f: probe04 as framed (unless wantEncoding is false: then
// only whether it can be encoded), false when it cannot be encoded.
bool probe_framed(const Probe& p, Worker& w, const FrameOffsets& f, bool wantEncoding) {
    if (f.probeX <= 0 && f.probeY <= 0) {
        if (wantEncoding) std::memcpy(w.probe04, p.t04, kRecordSize);
        return true;
    }
    const int width = w.probe[14] << 8 | w.probe[15], height = w.probe[16] << 8 | w.probe[17];
    return w.framed_probe(p.job, width, height, p.t04, wantEncoding, [&](uint8_t* probe04) {
        return TransTempletISOT04_AdjustSize(w.probe, probe04, f.probeX, f.probeY) == 0;
    });
}

// The framing of frame_pair for a record taken as it stands, without
// copying it: the spectrum score reads no frame field, so it may score the
// slot in the gallery with the pair's offsets (and it needs no probe04).
bool frame_in_place(const Probe& p, const uint8_t* slot, Worker& w, FrameOffsets& f) {
    w.restore_probe(p.job, p.iso);
    uint8_t head[18];
    std::memcpy(head, slot, sizeof head);
    f = FrameOffsets{0, 0, 0, 0};
    AdjustImageSize(w.probe, head, &f);
    return probe_framed(p, w, f, false);
}

// ---------------------------------------------------------------- pass kinds
//
// A kind scores one slot on any thread (examine) and verifies one on the
// calling thread, or anywhere when the Ops allow (confirm).

Outcome::Verdict verdict_of(bool accepted) { return accepted ? Outcome::kAccepted : Outcome::kRejected; }

// The kv verification of the pair framed in w (its scratch may hold a
// preload lent to the cache, which the verification overwrites).
bool verify_framed(const Ops& ops, Worker& w, int i) {
    w.verifying();
    return ops.verify(ops.ctx, i, w.candidate, w.probe, w.scratch()) == 1;
}

// Search_Spectrum_Level_Mix: marked slots within the level's energy gap,
// screened by the spectrum quick matcher, verified by the kv matcher.
struct SpectrumMix {
    const Ops& ops;
    Probe probe;
    const uint8_t* gallery;
    int type;

    void examine(Worker& w, int i, Outcome& o) const {
        FrameOffsets f;
        if (probe.prepared != nullptr && ops.frame == lib_frame && as_it_stands(type, true)) {
            const uint8_t* slot = slot_of(gallery, i);
            if (!frame_in_place(probe, slot, w, f)) return;
            o.action = Outcome::kScore;
            o.value = ops.spectrumPrepared(ops.ctx, i, *probe.prepared, slot, &f);
            return;
        }
        // A slot that does not convert is passed over.
        if (!frame_pair(ops, probe, gallery, i, type, true, w, f)) return;
        o.action = Outcome::kScore;
        o.value = spectrum_score(ops, probe, w, i, f);
    }
    bool confirm(Worker& w, int i) const {
        FrameOffsets f;
        if (!frame_pair(ops, probe, gallery, i, type, true, w, f)) return false;
        return verify_framed(ops, w, i);
    }
};

// KVSearch_ISO_ANSI's scan: every slot not tried by a spectrum pass,
// screened by the quick matcher against the probe as it stands for that
// candidate (moved into the common frame or not), verified by the kv matcher.
struct Minutia {
    const Ops& ops;
    Probe probe;
    const uint8_t* gallery;
    int type;

    void examine(Worker& w, int i, Outcome& o) const {
        FrameOffsets f;
        if (!frame_pair(ops, probe, gallery, i, type, false, w, f)) return;
        // A scratch holding the probe as framed for this candidate.
        uint8_t* scratch = w.preloaded(probe.job, ops, w.probe04);
        if (scratch == nullptr) {
            o.action = Outcome::kEnd;
            o.value = probe_moved(f) ? -9 : 0;
            return;
        }
        if (TransTempletISOT04_AdjustSize(w.candidate, w.candidate04, f.candidateX, f.candidateY) != 0)
            return;
        o.action = Outcome::kScore;
        o.value = ops.quick(ops.ctx, i, w.candidate04, scratch);
    }
    bool confirm(Worker& w, int i) const {
        FrameOffsets f;
        if (!frame_pair(ops, probe, gallery, i, type, false, w, f)) return false;
        return verify_framed(ops, w, i);
    }
};

// Search_Spectrum_Level and Search_Spectrum_Level_ANSI (and, without a
// level and flags, the single pass): every slot within the energy gap,
// screened by the spectrum quick matcher, verified by the ID matcher.
struct SpectrumId {
    const Ops& ops;
    Probe probe;
    const uint8_t* gallery;
    bool ansi;

    int type() const { return ansi ? FP_FORMAT_ANSI2004 : FP_FORMAT_ISO2005; }

    void examine(Worker& w, int i, Outcome& o) const {
        FrameOffsets f;
        if (!frame_pair(ops, probe, gallery, i, type(), false, w, f)) return;
        o.action = Outcome::kScore;
        o.value = spectrum_score(ops, probe, w, i, f);
    }
    bool confirm(Worker& w, int i) const {
        FrameOffsets f;
        if (!frame_pair(ops, probe, gallery, i, type(), false, w, f)) return false;
        if (TransTempletISOT04_AdjustSize(w.candidate, w.candidate04, f.candidateX, f.candidateY) != 0)
            return false;
        w.verifying();
        return ops.match_id(ops.ctx, i, w.candidate04, w.probe04, w.scratch()) == 1;
    }
};

// ---------------------------------------------------------------- decisions

// Result of a walk that ends the pass with 0 (kept apart from "go on").
constexpr int kEndNothing = INT32_MIN;

// The serial decision of one pass over examined slots: a slot whose quick
// score reaches 40 is verified at once, the others (and those rejected at
// once) compete for the 16 places of the second look.
// A verification of one slot as a scan item.
template <class Kind>
struct Verifier {
    const Kind* kind;
    void operator()(Worker& w, int slot, Outcome& o) const { o.verdict = verdict_of(kind->confirm(w, slot)); }
};

template <class Kind>
class Decision {
public:
    Decision(const Kind& kind, const Config& cfg, Worker& caller)
        : kind_(kind), cfg_(cfg), caller_(caller), verifier_{&kind} {}

    // Work the calling thread takes up while the second look waits for the
    // helpers' verdicts.
    void meanwhile(Chores* chores) { meanwhile_ = chores; }

    // 0 go on, kEndNothing the pass ends with 0, otherwise its result.
    int take(int slot, const Outcome& o) {
        if (o.action == Outcome::kEnd) return o.value == 0 ? kEndNothing : o.value;
        if (o.action != Outcome::kScore || o.value <= 0) return 0;
        Outcome::Verdict v = Outcome::kUnknown;
        if (o.value >= kImmediateScore) {
            // Verified here and now: running it ahead on a helper would make
            // a search that ends at an early slot wait for verifications of
            // later ones.
            if (counted(slot, v)) return slot + 1;
            // A pure verification would reject it again on the second look.
            v = kind_.ops.verifyAnywhere ? Outcome::kRejected : Outcome::kUnknown;
        }
        list_.insert(o.value, slot, v);
        return 0;
    }

    // The second look, best first. Verifications that may run anywhere run
    // ahead on the helpers, all of the list at once.
    int second_look() {
        const int n = list_.size();
        int slots[kListSize], pending[kListSize], np = 0;
        for (int k = 0; k < n; ++k) {
            slots[k] = list_.slot(k);
            if (list_.verdict(k) == Outcome::kUnknown) pending[np++] = k;
        }
        if (kind_.ops.verifyAnywhere && np > 1) {
            int items[kListSize];
            for (int q = 0; q < np; ++q) items[q] = slots[pending[q]];
            Scan<Verifier<Kind>> ahead(verifier_, items, np, cfg_.threads, caller_, 1, true,
                                       std::chrono::milliseconds(3));
            ahead.meanwhile(meanwhile_);
            for (int q = 0, k = 0; k < n; ++k) {
                Outcome::Verdict v = list_.verdict(k);
                if (q < np && pending[q] == k) v = ahead.result(q++).verdict;
                if (counted(slots[k], v)) return slots[k] + 1;
            }
            return 0;
        }
        for (int k = 0; k < n; ++k)
            if (counted(slots[k], list_.verdict(k))) return slots[k] + 1;
        return 0;
    }

private:
    // One verification as the decision counts it: its verdict if it ran
    // ahead, else run now on the calling thread.
    bool counted(int slot, Outcome::Verdict v) {
        if (cfg_.trace != nullptr) cfg_.trace->push_back(slot);
        if (v != Outcome::kUnknown) return v == Outcome::kAccepted;
        return kind_.confirm(caller_, slot);
    }

    const Kind& kind_;
    const Config& cfg_;
    Worker& caller_;
    CandidateList list_;
    const Verifier<Kind> verifier_;
    Chores* meanwhile_ = nullptr;
};

template <class Kind>
auto examiner(const Kind& kind) {
    return [&kind](Worker& w, int slot, Outcome& o) { kind.examine(w, slot, o); };
}

// One pass over items (slots in order): scored ahead, decided in order.
template <class Kind>
int single_pass(const Kind& kind, const Config& cfg, Worker& caller, const std::vector<int>& items) {
    Decision<Kind> decision(kind, cfg, caller);
    {
        const auto examine = examiner(kind);
        Scan<decltype(examine)> scan(examine, items.data(), static_cast<int>(items.size()), cfg.threads, caller);
        for (std::size_t k = 0; k < items.size(); ++k) {
            const int r = decision.take(items[k], scan.result(static_cast<int>(k)));
            if (r == kEndNothing) return 0;
            if (r != 0) return r;
        }
    }
    return decision.second_look();
}

// Passes of an energy search at most.
constexpr int kMaxLevels = static_cast<int>(sizeof kSpectrumLevels / sizeof kSpectrumLevels[0]);

// The energy passes of the spectrum searches. Each pass takes, in slot
// order, the slots not yet taken whose energy byte lies within its level of
// the probe's (with requireMarker only slots carrying the marker; the others
// are marked 255); every slot a pass takes is scored once. All passes' slots
// are scored ahead in the order the passes will take them, so that a later
// pass finds its scores ready while an earlier one decides.
template <class Kind>
int energy_passes(const Kind& kind, const Config& cfg, Worker& caller, int slots, const uint8_t* gallery,
                  const uint8_t* probeIso, const int* levels, int nLevels, uint8_t* taken, bool requireMarker,
                  uint8_t* markers = nullptr) {
    // Each slot's marker and the pass that takes it, read in blocks on the
    // helpers too (two cache lines a slot: for a large gallery this is worth
    // sharing); each block counts its slots by pass.
    constexpr uint8_t kUnmarked = 254, kNoPass = 255;
    constexpr int kBlock = 512;
    if (nLevels > kMaxLevels) return 0;
    const int blocks = (slots + kBlock - 1) / kBlock;
    std::vector<uint8_t> passOf(static_cast<std::size_t>(slots));
    // Per block: slots of each pass, then slots without the marker.
    std::vector<std::array<int, kMaxLevels + 1>> counted(static_cast<std::size_t>(blocks));
    {
        std::vector<int> ids(static_cast<std::size_t>(blocks));
        for (int b = 0; b < blocks; ++b) ids[b] = b;
        auto read = [&](Worker&, int b, Outcome&) {
            std::array<int, kMaxLevels + 1> count{};
            const int end = (b + 1) * kBlock < slots ? (b + 1) * kBlock : slots;
            for (int i = b * kBlock; i < end; ++i) {
                // Slots lie 1 KB apart: the lines of later slots are asked
                // for ahead.
                if (i + 8 < end) {
                    __builtin_prefetch(slot_of(gallery, i + 8));
                    __builtin_prefetch(slot_of(gallery, i + 8) + kEnergy);
                }
                const uint8_t* raw = slot_of(gallery, i);
                const uint8_t m = static_cast<uint8_t>((marked_at(raw, 12) ? 1 : 0) | (marked_at(raw, 29) ? 2 : 0));
                if (markers != nullptr) markers[i] = m;
                uint8_t c = kNoPass;
                if (requireMarker && m == 0) {
                    c = kUnmarked;
                    ++count[kMaxLevels];
                } else if (taken[i] == 0) {
                    const int gap = energy_gap(raw, probeIso);
                    for (int p = 0; p < nLevels; ++p)
                        if (gap <= levels[p]) {
                            c = static_cast<uint8_t>(p);
                            ++count[p];
                            break;
                        }
                }
                passOf[i] = c;
            }
            counted[b] = count;
        };
        Scan<decltype(read)> reading(read, ids.data(), blocks, cfg.threads, caller, 1, false);
        for (int b = 0; b < blocks; ++b) reading.result(b);
    }
    // The scan's items: pass by pass, each in slot order.
    int start[kMaxLevels + 1] = {}, unmarkedCount = 0;
    for (const auto& count : counted) {
        for (int p = 0; p < nLevels; ++p) start[p + 1] += count[p];
        unmarkedCount += count[kMaxLevels];
    }
    for (int p = 0; p < nLevels; ++p) start[p + 1] += start[p];
    std::vector<int> items(static_cast<std::size_t>(start[nLevels])), pos(static_cast<std::size_t>(slots), -1),
        unmarked(static_cast<std::size_t>(unmarkedCount));
    {
        int at[kMaxLevels + 1];
        for (int p = 0; p < nLevels; ++p) at[p] = start[p];
        int u = 0;
        for (int i = 0; i < slots; ++i) {
            const uint8_t c = passOf[i];
            if (c < nLevels) {
                pos[i] = at[c];
                items[at[c]++] = i;
            } else if (c == kUnmarked) {
                unmarked[u++] = i;
            }
        }
    }
    const auto examine = examiner(kind);
    Scan<decltype(examine)> scan(examine, items.data(), static_cast<int>(items.size()), cfg.threads, caller);
    // Pass p takes its own slots (its part of items, in slot order), and
    // slots without the marker are marked 255 as its walk passes them. A
    // pass that ends early leaves its remaining slots to the next one.
    std::vector<int> left;
    for (int p = 0; p < nLevels; ++p) {
        const int level = levels[p];
        Decision<Kind> decision(kind, cfg, caller);
        // While this pass's second look waits, the caller scores later passes.
        decision.meanwhile(&scan);
        std::vector<int> merged;
        const int* own = items.data() + start[p];
        std::size_t ownSize = static_cast<std::size_t>(start[p + 1] - start[p]);
        if (!left.empty()) {
            std::merge(left.begin(), left.end(), own, own + ownSize, std::back_inserter(merged));
            left.clear();
            own = merged.data();
            ownSize = merged.size();
        }
        int r = 0;
        std::size_t k = 0, u = 0;
        for (; k < ownSize && r == 0; ++k) {
            const int i = own[k];
            for (; u < unmarked.size() && unmarked[u] < i; ++u) taken[unmarked[u]] = kNoMarker;
            taken[i] = static_cast<uint8_t>(level);
            r = decision.take(i, scan.result(pos[i]));
        }
        if (r == kEndNothing) {
            if (p + 1 < nLevels) left.assign(own + k, own + ownSize);
            continue;
        }
        if (r != 0) return r;
        for (; u < unmarked.size(); ++u) taken[unmarked[u]] = kNoMarker;
        r = decision.second_look();
        if (r != 0) return r;
    }
    return 0;
}

int slots_of(int count) { return count < kMaxSlots ? count : kMaxSlots; }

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
    const std::unique_ptr<Worker> w(new (std::nothrow) Worker(static_cast<uint8_t*>(scratch)));
    if (!w) return 0;
    Worker& caller = *w;
    const PreparedProbe prepared(*cfg.ops, probeIso);
    SpectrumMix kind{*cfg.ops, {probeIso, probe04, prepared.get(), next_job_id()}, gallery, type};
    return energy_passes(kind, cfg, caller, slots, gallery, probeIso, &level, 1, taken, true);
}

int spectrum_route(const Config& cfg, const uint8_t* gallery, int count, const uint8_t* probe,
                   void* scratch, int type, uint8_t* taken, uint8_t* markers) {
    if (count <= 0) return 0;
    const int slots = slots_of(count);
    std::memset(taken, 0, static_cast<std::size_t>(slots));
    uint8_t iso[kRecordSize], tmp[kRecordSize], t04[kRecordSize];
    if (!to_iso2005(type, true, probe, iso, tmp)) return 0;
    std::memset(t04, 0, sizeof t04);
    if (TransTempletISOT04_AdjustSize(iso, t04, 0, 0) != 0) return -9;
    const std::unique_ptr<Worker> w(new (std::nothrow) Worker(static_cast<uint8_t*>(scratch)));
    if (!w) return 0;
    Worker& caller = *w;
    const PreparedProbe prepared(*cfg.ops, iso);
    SpectrumMix kind{*cfg.ops, {iso, t04, prepared.get(), next_job_id()}, gallery, type};
    return energy_passes(kind, cfg, caller, slots, gallery, iso, kSpectrumLevels, 4, taken, true, markers);
}

int minutia_route(const Config& cfg, const uint8_t* gallery, int count, const uint8_t* probe,
                  void* scratch, int type, const uint8_t* taken, const uint8_t* markers) {
    if (count <= 0) return 0;
    uint8_t iso[kRecordSize], tmp[kRecordSize], t04[kRecordSize];
    if (!to_iso2005(type, false, probe, iso, tmp)) return 0;
    std::memset(t04, 0, sizeof t04);
    if (TransTempletISOT04_AdjustSize(iso, t04, 0, 0) != 0) return -9;
    // The slots a spectrum pass tried are not examined again.
    auto marked_here = [&](int i, int at) {
        if (markers != nullptr) return (markers[i] & (at == 12 ? 1 : 2)) != 0;
        return marked_at(slot_of(gallery, i), at);
    };
    auto covered = [&](int i) {
        if (taken == nullptr || taken[i] == 0 || taken[i] == kNoMarker) return false;
        return ((type == FP_FORMAT_ANSI2004 || type == FP_FORMAT_ISO2005) && marked_here(i, 12)) ||
               (type == FP_FORMAT_ISO2011 && marked_here(i, 29));
    };
    std::vector<int> items;
    const int slots = slots_of(count);
    items.reserve(static_cast<std::size_t>(slots));
    for (int i = 0; i < slots; ++i)
        if (!covered(i)) items.push_back(i);
    // With nothing to examine the answer is 0, whether the preload would be
    // refused or not.
    if (items.empty()) return 0;
    if (cfg.ops->load(cfg.ops->ctx, t04, scratch) != 1) return 0;
    const std::unique_ptr<Worker> w(new (std::nothrow) Worker(static_cast<uint8_t*>(scratch)));
    if (!w) return 0;
    Worker& caller = *w;
    const uint64_t job = next_job_id();
    caller.lend_preload(job, t04);
    Minutia kind{*cfg.ops, {iso, t04, nullptr, job}, gallery, type};
    return single_pass(kind, cfg, caller, items);
}

int probe_size(int format) {
    switch (format) {
        case FP_FORMAT_IDCARD: return FP_IDCARD_SIZE;
        case FP_FORMAT_ISOONCARD: return kOnCardSize;
        default: return kRecordSize;
    }
}

int search_all(const Config& cfg, int format, const uint8_t* gallery, int count,
               const uint8_t* probe, void* scratch) {
    // The rest of the copy stays zero: converters and the marker test read a
    // whole record.
    uint8_t copy[kRecordSize] = {0};
    std::memcpy(copy, probe, static_cast<std::size_t>(probe_size(format)));
    const FormatRoute route = route_of(format);
    if (marked_at(copy, route.markerAt)) {
        std::unique_ptr<uint8_t[]> taken(new (std::nothrow) uint8_t[2 * kMaxSlots]);
        if (!taken) return 0;
        uint8_t* markers = taken.get() + kMaxSlots;
        const int r = spectrum_route(cfg, gallery, count, copy, scratch, route.spectrumType, taken.get(), markers);
        if (r != 0) return r;
        return minutia_route(cfg, gallery, count, copy, scratch, format, taken.get(), markers);
    }
    return minutia_route(cfg, gallery, count, copy, scratch, route.minutiaType, nullptr);
}

int id_spectrum_pass(const Config& cfg, const uint8_t* gallery, int count,
                     const uint8_t* probeIso, void* scratch, const uint8_t* probe04, int level,
                     uint8_t* taken, bool ansi) {
    const int slots = slots_of(count);
    if (slots <= 0) return 0;
    const std::unique_ptr<Worker> w(new (std::nothrow) Worker(static_cast<uint8_t*>(scratch)));
    if (!w) return 0;
    Worker& caller = *w;
    const PreparedProbe prepared(*cfg.ops, probeIso);
    SpectrumId kind{*cfg.ops, {probeIso, probe04, prepared.get(), next_job_id()}, gallery, ansi};
    if (taken == nullptr) {
        std::vector<int> items(static_cast<std::size_t>(slots));
        for (int i = 0; i < slots; ++i) items[i] = i;
        return single_pass(kind, cfg, caller, items);
    }
    return energy_passes(kind, cfg, caller, slots, gallery, probeIso, &level, 1, taken, false);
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
    const std::unique_ptr<Worker> w(new (std::nothrow) Worker(static_cast<uint8_t*>(scratch)));
    if (!w) return 0;
    Worker& caller = *w;
    const PreparedProbe prepared(*cfg.ops, probe);
    SpectrumId kind{*cfg.ops, {probe, t04, prepared.get(), next_job_id()}, gallery, false};
    return energy_passes(kind, cfg, caller, slots, gallery, probe, kSpectrumLevels, 4, taken.get(), false);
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
