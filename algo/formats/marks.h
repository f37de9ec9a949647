// The library's marks on its own templates: a small lowering of the ID-card
// quality byte and an alternating shift of minutiae.  Each is one pair of
// constants, shared by the function that applies it and the one that undoes
// it; nothing else in the system depends on the values.
#ifndef FPALGO_FORMATS_MARKS_H
#define FPALGO_FORMATS_MARKS_H

#include "fpalgo_engine.h"

namespace marks {

// Quality mark: a quality of at least `threshold` is lowered by `amount`
// (one more when the item count is odd); a stored quality of at least
// `threshold` is raised by the same amount.  Qualities below the threshold
// are never changed; those well above it come back exactly.
struct QualityMark {
    int amount;
    int threshold;
};
constexpr QualityMark kQualityMark{2, 20};

inline int quality_mark_amount(int item_count) { return kQualityMark.amount + (item_count & 1); }

// Alternating offset: minutiae of even index move by +shift in x and y and
// turn by -turn degrees, odd ones the opposite way.  `shift` is in half
// pixels (twice as many full pixels on the ID card).
struct AltOffset {
    int shift;
    int turn;
};
constexpr AltOffset kAltOffset{1, 2};

// Applies the offset (sign +1) or undoes it (sign -1) to n minutiae whose
// coordinates are in units of `unit` shifts; a minutia that would leave the
// width x height frame is skipped.
void apply_alternating(TzdMinutia* m, int n, int sign, int unit, int width, int height);

}  // namespace marks

#endif  // FPALGO_FORMATS_MARKS_H
