// Entry points of the ID matcher: version text, detailed match as a score
// or a decision, probe preload and quick match, the choice of the best of
// several templates of one finger, and the common frame of two ISO records.
#include <cstring>
#include <initializer_list>

#include "formats/template04.h"
#include "kit/bytes.h"
#include "match/id_internal.h"
#include "match/id_repack.h"

namespace {

constexpr char kVersion[] = "Glintar_FingerprintIDMatch_V1.0.0.20261215";
constexpr int kVersionBuffer = 100;
static_assert(sizeof kVersion - 1 <= 52, "the version text leaves the last 48 bytes zero");

// Mode value passed to Q_QuickMatch_ID.
constexpr int kQuickMode = 1;
// A merge needs 2 to 10 templates. The chosen template needs at least 6 minutiae and a quality of
// at least 20, and every other template must score at least 50 against it.
constexpr int kMergeMinCount = 2, kMergeMaxCount = 10;
constexpr int kMergeMinMinutiae = 6, kMergeMinQuality = 20, kMergeAgreement = 50;

// Levels 1 to 5 map to rising score thresholds. Any other level uses level 3's threshold of 34.
int level_threshold(int level) {
    static constexpr int kThresholds[5] = {14, 23, 34, 48, 61};
    return (level >= 1 && level <= 5) ? kThresholds[level - 1] : 34;
}

BufferRef tmpl(const uint8_t* t) { return BufferRef{const_cast<uint8_t*>(t), idm::kTemplateSize}; }
BufferRef work(void* s) { return BufferRef{static_cast<uint8_t*>(s), idm::kScratchSize}; }

// Example: 250 gives 256, and 256 stays 256.
int round_up8(int v) { return (v + 7) & ~7; }

}  // namespace

namespace idm {

// Works on a local copy, so out is written only once the whole conversion is done, and out may be
// the same buffer as plain. A template that DecodeTemp_H4 refuses zeroes out and returns false.
// Each minutia is repacked from the 8-bit to the 9-bit layout, the frame is stored at bytes 52 and
// 54, and the sum is redone last.
bool plain_to_adjust(const uint8_t* plain, uint8_t* out, int frameWidth, int frameHeight) {
    if (plain == nullptr || out == nullptr) return false;
    TzdStruct h4;
    const BufferRef ref = tmpl(plain);
    if (DecodeTemp_H4(&ref, &h4) != 1) {
        std::memset(out, 0, kTemplateSize);
        return false;
    }
    uint8_t copy[kTemplateSize];
    std::memcpy(copy, plain, kTemplateSize);
    // The size bound ends the loop at the end of the buffer, whatever the count byte says.
    for (int i = 0; i < copy[1] && 56 + 4 * i + 4 <= kTemplateSize; ++i) {
        const t04::Packed m = t04::unpack_plain(kit::get_be32(copy + 56 + 4 * i));
        kit::put_be32(copy + 56 + 4 * i, t04::pack_adjust(m));
    }
    kit::put_be16(copy + 52, static_cast<uint32_t>(frameWidth));
    kit::put_be16(copy + 54, static_cast<uint32_t>(frameHeight));
    t04::seal(copy);
    std::memcpy(out, copy, kTemplateSize);
    return true;
}

}  // namespace idm

extern "C" {

int KVVersion_ID(char* buf) {
    if (buf == nullptr) return 0;
    // Clearing all 100 bytes terminates the text, so the caller's buffer must hold kVersionBuffer
    // bytes.
    std::memset(buf, 0, kVersionBuffer);
    std::memcpy(buf, kVersion, sizeof kVersion - 1);
    return 0;
}

int KVLoadFeature_ID(const uint8_t* probe, void* scratch) {
    if (probe == nullptr || scratch == nullptr) return 0;
    const BufferRef p = tmpl(probe), s = work(scratch);
    return Q_LoadFeature_ID(&p, &s);
}

int KVQuickMatch_ID(const uint8_t* candidate, void* scratch) {
    if (candidate == nullptr || scratch == nullptr) return 0;
    const BufferRef c = tmpl(candidate), s = work(scratch);
    const int q = Q_QuickMatch_ID(&c, &s, kQuickMode);
    // A negative quick score is reported as 0.
    return q < 0 ? 0 : q;
}

int KVMatch_ID(const uint8_t* a, const uint8_t* b, void* scratch, int level) {
    if (a == nullptr || b == nullptr || scratch == nullptr) return 0;
    const BufferRef ra = tmpl(a), rb = tmpl(b), s = work(scratch);
    return Match_ID(&ra, &rb, &s) >= level_threshold(level) ? 1 : 0;
}

int KVMatchScore_ID(const uint8_t* a, const uint8_t* b, void* scratch, int /*unused*/) {
    if (a == nullptr || b == nullptr || scratch == nullptr) return 0;
    const BufferRef ra = tmpl(a), rb = tmpl(b), s = work(scratch);
    // The operands go to Match_ID in the order b then a, the reverse of KVMatch_ID. The last
    // argument is ignored, and a negative score is reported as 0.
    const int score = Match_ID(&rb, &ra, &s);
    return score < 0 ? 0 : score;
}

int KVDetailMatch_ID(void) { return 0; }

int KVFingerMerge_ID(const uint8_t* templates, int count, uint8_t* out, void* scratch) {
    if (templates == nullptr || out == nullptr || scratch == nullptr) return 0;
    if (count < kMergeMinCount || count > kMergeMaxCount) return 0;
    int chosen = 0;
    // Ties keep the earliest template with the highest quality byte. Example: qualities 40, 70, 70
    // choose index 1.
    for (int i = 1; i < count; ++i)
        if (templates[idm::kTemplateSize * i + 2] > templates[idm::kTemplateSize * chosen + 2]) chosen = i;
    // out holds the chosen template even when a later check returns 0.
    std::memcpy(out, templates + idm::kTemplateSize * chosen, idm::kTemplateSize);
    if (out[1] < kMergeMinMinutiae || out[2] < kMergeMinQuality) return 0;
    const BufferRef first = tmpl(out), s = work(scratch);
    for (int j = 0; j < count; ++j) {
        if (j == chosen) continue;
        const BufferRef other = tmpl(templates + idm::kTemplateSize * j);
        if (Match_ID(&first, &other, &s) < kMergeAgreement) return 0;
    }
    return 1;
}

// Both records are changed in place. Each receives the common frame, which is the larger width and
// the larger height, each rounded up to 8. The offsets are half of each record's padding. Example:
// widths 250 and 300 give 304, probeX 27 and candidateX 2.
int AdjustImageSize(uint8_t* a, uint8_t* b, FrameOffsets* out) {
    if (a == nullptr || b == nullptr || out == nullptr) return 0;
    const int wa = kit::get_be16(a + 14), ha = kit::get_be16(a + 16);
    const int wb = kit::get_be16(b + 14), hb = kit::get_be16(b + 16);
    const int W = round_up8(wa > wb ? wa : wb), H = round_up8(ha > hb ? ha : hb);
    out->probeX = (W - wa) >> 1;
    out->probeY = (H - ha) >> 1;
    out->candidateX = (W - wb) >> 1;
    out->candidateY = (H - hb) >> 1;
    for (uint8_t* r : {a, b}) {
        kit::put_be16(r + 14, static_cast<uint32_t>(W));
        kit::put_be16(r + 16, static_cast<uint32_t>(H));
    }
    return 1;
}

int KVGetNewDecodeTz(uint8_t* probe, uint8_t* candidate, FrameOffsets* out, uint8_t* probe04, void* scratch,
                     int reload) {
    if (probe == nullptr || candidate == nullptr || out == nullptr || probe04 == nullptr || scratch == nullptr)
        return 0;
    std::memset(out, 0, sizeof *out);
    AdjustImageSize(probe, candidate, out);
    // The offsets are never negative, so this returns 1, with probe04 untouched, when the probe
    // needs no shift.
    if (out->probeX <= 0 && out->probeY <= 0) return 1;
    // AdjustImageSize has already written the common frame into the probe, so probe04's frame is
    // half of it (a width of 304 gives 152). The return value -9 marks a failed conversion. The
    // candidate is not converted here.
    if (TransTempletISOT04_AdjustSize(probe, probe04, out->probeX, out->probeY) != 0) return -9;
    // With reload 1, the converted probe goes to KVLoadFeature_ID with the same scratch, and that
    // result decides between 1 and 0.
    if (reload == 1) return KVLoadFeature_ID(probe04, scratch) == 1 ? 1 : 0;
    return 1;
}

}  // extern "C"
