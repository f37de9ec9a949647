// Security levels and score reshaping of the verification road.
#include "api/verify_score.h"

namespace verify {

const int LevelThresholds[5] = {14, 23, 34, 48, 61};

int level_threshold(int level) {
    // For example, level 4 gives 48, while level 0 or 7 falls back to 34.
    return level >= 1 && level <= 5 ? LevelThresholds[level - 1] : LevelThresholds[2];
}

bool accepted(int percent, int level) { return level_threshold(level) < percent; }

float reshape_score(float raw) {
    float x = 5.0f * raw;
    const float percent = x * 100.0f;
    // For example, raw 0.09 gives x=0.45, which rounds to 45 percent; that is above 40, so x
    // becomes 0.9 and finally 0.905.
    if (static_cast<long long>(static_cast<double>(percent) + 0.5) > 40) x = 2.0f * x;
    if (x > 0.0f) x = x + 0.005f;
    return x < 1.0f ? x : 1.0f;
}

int score_percent(float score) {
    const float percent = score * 100.0f;
    // The value is truncated, not rounded, so 0.905 gives 90.
    return static_cast<int>(percent);
}

}  // namespace verify
