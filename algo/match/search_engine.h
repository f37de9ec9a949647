// The 1:N search engine behind KVSearch_ALL and its routes.
//
// The engine reaches the quick matchers, the frame alignment and the 1:1
// verification through a table of functions (Ops), so that tests can script
// quick scores and verdicts; the library's own table is the default. The
// gallery's slots are scored on the calling thread and the helpers of one
// process-wide pool (each with its own scratches holding the preloaded
// probe), while the calling thread decides in slot order, so the result is
// exactly that of the serial scan.
#ifndef FPALGO_MATCH_SEARCH_ENGINE_H
#define FPALGO_MATCH_SEARCH_ENGINE_H

#include <cstdint>
#include <vector>

#include "match/search_deps.h"
#include "match/id_descriptor_probe.h"

namespace search {

constexpr int kRecordSize = FP_TEMPLATE_SIZE;
constexpr int kScratchSize = ID_SCRATCH_SIZE;
constexpr int kMaxSlots = 15000;     // slots beyond are never looked at
constexpr int kListSize = 16;        // candidates kept per pass for the second look
constexpr int kImmediateScore = 40;  // quick score that is verified at once
constexpr int kVerifyLevel = 3;      // security level of every verification
constexpr uint8_t kNoMarker = 255;   // taken flag of a slot without the spectrum marker
constexpr int kSpectrumLevels[4] = {8, 16, 24, 100};

// The bytes a probe of the format holds: an ID card 512, an on-card record
// at most 114 (38 minutiae of 3 bytes), every other form 1024.  The search
// reads no more of the caller's probe than that.
int probe_size(int format);

// The functions the search calls. ctx is handed back to every call; slot is
// the gallery index the call is about (the library's functions ignore both).
// load, quick and spectrum may run on several threads at once, each thread
// with its own scratch; verify and match_id run on the calling thread only,
// unless verifyAnywhere says otherwise.
struct Ops {
    void* ctx;
    // KVLoadFeature_ID: 1 preloaded, 0 refused.
    int (*load)(void* ctx, const uint8_t* probe04, void* scratch);
    // KVQuickMatch_ID against the preloaded probe: 0..100.
    int (*quick)(void* ctx, int slot, const uint8_t* candidate04, void* scratch);
    // QuickMatch_Spectrum_New_AdjustSize: 0..100.
    int (*spectrum)(void* ctx, int slot, const uint8_t* candidate, const uint8_t* probe,
                    const FrameOffsets* offsets);
    // KVGetNewDecodeTz without reload: 1 ready, -9 probe not re-encoded.
    int (*frame)(void* ctx, uint8_t* probe, uint8_t* candidate, FrameOffsets* offsets,
                 uint8_t* probe04, void* scratch);
    // pvVerifyFingerPrint_ISO_Dev at level 3: 1 accepted.
    int (*verify)(void* ctx, int slot, const uint8_t* candidate, const uint8_t* probe,
                  void* scratch);
    // KVMatch_ID at level 3 (the ID-matcher spectrum variants): 1 accepted.
    int (*match_id)(void* ctx, int slot, const uint8_t* candidate04, const uint8_t* probe04,
                    void* scratch);
    // verify and match_id are pure functions of the two records, safe on any
    // thread with its own scratch: the search may then run them ahead on
    // helper threads, and still counts them in the serial order.
    bool verifyAnywhere = false;
    // Optional: the spectrum score of spectrum, through the probe prepared
    // once per search (idm::prepare of the probe before framing).
    int (*spectrumPrepared)(void* ctx, int slot, const idm::SpectrumProbe& probe, const uint8_t* candidate,
                            const FrameOffsets* offsets) = nullptr;
};

// The library's own functions.
const Ops& library_ops();

struct Config {
    const Ops* ops = &library_ops();
    // Threads scoring a pass, the calling thread included; 0 picks as many as
    // the machine has and the work pays for, 1 scans serially.
    int threads = 0;
    // When set, receives the slot of every verification the decision used,
    // in the order it used them (the serial order, whatever ran ahead).
    std::vector<int>* trace = nullptr;
};

// KVSearch_ALL: 1-based index of the slot found, 0 none, -9 probe not
// convertible to Template04.
int search_all(const Config& cfg, int format, const uint8_t* gallery, int count,
               const uint8_t* probe, void* scratch);

// The spectrum route (KVSearch_ISO_ANSI_Spectrum). taken receives the taken
// flag of each of the first min(count, 15000) slots; markers, when given,
// where each slot carries the spectrum marker (bit 0 bytes 12..13, bit 1
// bytes 29..30).
int spectrum_route(const Config& cfg, const uint8_t* gallery, int count, const uint8_t* probe,
                   void* scratch, int type, uint8_t* taken, uint8_t* markers = nullptr);

// One spectrum pass (Search_Spectrum_Level_Mix) over min(count, 15000) slots.
int spectrum_pass(const Config& cfg, const uint8_t* gallery, int count, const uint8_t* probeIso,
                  void* scratch, const uint8_t* probe04, int level, uint8_t* taken, int type);

// The minutia route (KVSearch_ISO_ANSI). With taken (the spectrum route's
// flags) the slots a spectrum pass tried are not examined again; without
// it every slot is. markers, when given, are the spectrum route's, so that
// the slots' own marker bytes need not be read again.
int minutia_route(const Config& cfg, const uint8_t* gallery, int count, const uint8_t* probe,
                  void* scratch, int type, const uint8_t* taken, const uint8_t* markers = nullptr);

// The ID-matcher spectrum search over ISO 2005 galleries (KVSearch_ISO_Spectrum),
// its pass (Search_Spectrum_Level, or Search_Spectrum_Level_ANSI with ansi)
// and the single pass without levels (KVSearch_ISO_Spectrum0).
int id_spectrum_search(const Config& cfg, const uint8_t* gallery, int count,
                       const uint8_t* probe, void* scratch);
int id_spectrum_pass(const Config& cfg, const uint8_t* gallery, int count,
                     const uint8_t* probeIso, void* scratch, const uint8_t* probe04, int level,
                     uint8_t* taken, bool ansi);
int id_spectrum_single(const Config& cfg, const uint8_t* gallery, int count,
                       const uint8_t* probe, void* scratch);

}  // namespace search

#endif
