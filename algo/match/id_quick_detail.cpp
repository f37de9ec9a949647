// The pieces of the detailed quick family that its description fixes: pair
// ordering, the transform of one base pair, and base pairs from full graphs
// and from singular points without a preload.
#include <cmath>
#include <cstring>
#include <vector>

#include "match/id_internal.h"

namespace {

// Reach limit passed to Q_BuildWholeTopGraph_ID for both the probe and candidate graphs, so both
// are built the same way.
constexpr int kDetailLimit = 65;
constexpr int16_t kFullGraphMode = 4;

}  // namespace

extern "C" {

// Bubble sort into descending score. The strict comparison never swaps equal scores, so ties keep
// their input order. Only the first min(count, kMaxMinutiae) entries are sorted, and a count of
// zero or less leaves the list untouched.
void Q_SortBasePair_ID(BasePair* list, int16_t count) {
    if (list == nullptr) return;
    const int n = count > idm::kMaxMinutiae ? idm::kMaxMinutiae : count;
    for (int pass = 0; pass + 1 < n; ++pass)
        for (int i = 0; i + 1 < n - pass; ++i)
            if (list[i + 1].score > list[i].score) {
                const BasePair tmp = list[i];
                list[i] = list[i + 1];
                list[i + 1] = tmp;
            }
}

// Finds the rotation and shift that carry the candidate minutia onto the probe minutia. Returns 0
// for null arguments or an index of kMaxMinutiae or more, and 1 otherwise. Example: probe angle 10
// and candidate angle 350 give d = -340 + 360 = 20.
int Q_CalBasePara_ID(const TzdStruct_ID* probe, const TzdStruct_ID* cand, const BasePair* pair, TrsPara* out) {
    if (probe == nullptr || cand == nullptr || pair == nullptr || out == nullptr) return 0;
    if (pair->probe >= idm::kMaxMinutiae || pair->candidate >= idm::kMaxMinutiae) return 0;
    const TzdRecord_ID &a = probe->minutiae[pair->probe], &b = cand->minutiae[pair->candidate];
    int d = a.angle - b.angle;
    if (d < 0) d += 360;
    // The same mapping as the rotation vote: probe = shift + R(d) * candidate.
    const float c = CosInt_ID(static_cast<int16_t>(d)), s = SinInt_ID(static_cast<int16_t>(d));
    const float bx = b.x, by = b.y;
    out->angle = static_cast<int16_t>(d);
    // dx = a.x - (bx*c - by*s) and dy = a.y - (bx*s + by*c), so R(d) applied to the candidate
    // point plus (dx, dy) lands on the probe point. The casts truncate toward zero.
    out->dx = static_cast<int16_t>(std::fma(by, s, std::fma(-bx, c, static_cast<float>(a.x))));
    out->dy = static_cast<int16_t>(std::fma(-by, c, std::fma(-bx, s, static_cast<float>(a.y))));
    return 1;
}

// Builds both whole topology graphs in local buffers, compares them in full-graph mode and filters
// the base pairs. The result is written to out and count, and also returned.
int Q_ExtrBasePairTopDetail_ID(TzdStruct_ID* probe, TzdStruct_ID* cand, BasePair* out, int16_t* count) {
    if (probe == nullptr || cand == nullptr || out == nullptr || count == nullptr) return 0;
    *count = 0;
    // The probe graph is stored in the first kGraphCells cells and the candidate graph in the next
    // kGraphCells.
    std::vector<TopCell> graphs(2 * idm::kGraphCells, TopCell{0, 0, 0, 0});
    std::vector<uint8_t> index(std::size_t{idm::kIndexSize} * idm::kMaxMinutiae, 0);
    const int np = probe->count > idm::kMaxMinutiae ? idm::kMaxMinutiae : probe->count;
    TopCell* gp = graphs.data();
    TopCell* gc = graphs.data() + idm::kGraphCells;
    Q_BuildWholeTopGraph_ID(probe, gp, kDetailLimit);
    // Probe rows have a stride of np cells. Only the probe graph is sorted and indexed; the
    // candidate graph is compared in build order.
    for (int i = 0; i < np; ++i) Q_SortTopCell_ID(gp + i * np, np);
    BuildWholeTopIndex_ID(gp, np, index.data());
    Q_BuildWholeTopGraph_ID(cand, gc, kDetailLimit);
    // The comparison runs on copies, so the caller's structs never keep pointers into vectors that
    // are freed on return.
    TzdStruct_ID p = *probe, c = *cand;
    p.topGraph = gp;
    p.wholeTopIndex = index.data();
    c.topGraph = gc;
    uint16_t n = static_cast<uint16_t>(Q_Cmpr2TopGraph_ID(&p, &c, out, kFullGraphMode));
    // The filter can shrink n, so count is set from the filtered value.
    Q_FilterBasePair_ID(out, &n);
    *count = static_cast<int16_t>(n);
    return n;
}

// Returns 0 when either template has no singular points. A probe with a preloaded relation and dis
// index takes the quick path. Otherwise relation rows are built around the matched singular pair i
// and j.
int Q_ExtrBasePairQydDetail_ID(TzdStruct_ID* probe, TzdStruct_ID* cand, BasePair* out, int16_t* count) {
    if (probe == nullptr || cand == nullptr || out == nullptr || count == nullptr) return 0;
    *count = 0;
    if (probe->qydCount == 0 || cand->qydCount == 0) return 0;
    if (probe->relation != nullptr && probe->disIndex != nullptr) return Q_ExtrBasePairQydQuick_ID(probe, cand, out, count);
    int i = 0, j = 0;
    Q_LocateMatchQyd_ID(probe, cand, &i, &j);
    TqrCell probeRow[idm::kMaxMinutiae], candRow[idm::kMaxMinutiae];
    uint8_t index[idm::kIndexSize];
    const int np = probe->count > idm::kMaxMinutiae ? idm::kMaxMinutiae : probe->count;
    Q_BuildRelationGraph_ID(probe, &probe->qyd[i], probeRow);
    // Only the probe row is sorted and distance-indexed; the candidate row is passed unsorted with
    // cand->count.
    Q_SortTQRCell_ID(probeRow, np);
    Q_BuildDisIndexTab_ID(probeRow, np, index);
    Q_BuildRelationGraph_ID(cand, &cand->qyd[j], candRow);
    uint16_t n = static_cast<uint16_t>(
        Q_ExtrBasePairQyd_ID(probeRow, index, np, candRow, cand->count, probe, cand, out));
    Q_FilterBasePair_ID(out, &n);
    *count = static_cast<int16_t>(n);
    return n;
}

}  // extern "C"
